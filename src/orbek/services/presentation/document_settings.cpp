/*
 * Moves the theme, schedule, pre-roll and cloud link between their structs and the document's
 * JSON. The theme and metadata readers start from a copy of the current values and lay the stored
 * keys over it, while the cloud link starts empty. They return the result only at the end, so an
 * exception leaves the caller's values as they were; readPreRoll is different and changes its
 * argument in place. The theme is written to two places, and storedPart decides which of them a
 * load uses.
 */
#include "orbek/services/presentation/document_settings.h"

#include "common/json_read.h"
#include "orbek/models/zp_file_data.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orbek {

Json DocumentTheme::toJson() const
{
    Json part = Json::object();
    part["slideColor"] = slideColor;
    part["scriptureColor"] = scriptureColor;
    part["artboardTheme"] = artboardTheme.toJson();
    return part;
}

void DocumentTheme::writeTo(ZpFileData& data) const
{
    // The keys below can be set only on an object, so a config of another kind is replaced, while
    // an existing object keeps its other keys.
    if (!data.config || !data.config->is_object())
        data.config = Json::object();
    Json& config = *data.config;
    config["slideColor"] = slideColor;
    config["scriptureColor"] = scriptureColor;
    config["artboardTheme"] = artboardTheme.toJson();
    data.payload["themeSettings"] = toJson();
}

const Json* DocumentTheme::storedPart(const ZpFileData& data)
{
    // A config object wins even when it is empty; the payload's copy counts only when config is
    // absent or not an object. The pointer leads into data, so it must not outlive data or a
    // change to that part.
    if (data.config && data.config->is_object())
        return &*data.config;
    return json::findObject(data.payload, "themeSettings");
}

DocumentTheme DocumentTheme::read(const Json& part, const DocumentTheme& current)
{
    json::expectObject(part, "config");
    DocumentTheme theme = current;
    theme.slideColor = json::readColor(part, "slideColor", defaultSlideColor);
    theme.scriptureColor = json::readColor(part, "scriptureColor", defaultScriptureColor);
    // A stored null counts as missing and keeps the current theme.
    if (const Json* stored = json::find(part, "artboardTheme"); stored && !stored->is_null())
        theme.artboardTheme = ArtboardTheme::fromJson(*stored);
    return theme;
}

void DocumentMetadata::writeTo(Json& payload, bool notes) const
{
    payload["title"] = json::toStd(title);
    if (!notes) {
        if (scheduledDate)
            payload["scheduledDate"] = json::toStd(scheduledDate->toString(Qt::ISODate));
        payload["scheduledTime"] = json::toStd(formatTime(scheduledTime));
        payload["scheduledEndTime"] = json::toStd(formatTime(scheduledEndTime));
    }
    payload["quickTextScale"] = quickTextScale;
    payload["defaultFont"] = json::toStd(defaultFont);
    payload["preRollAutoplay"] = preRollAutoplay;
    payload["preRollInterval"] = preRollInterval;
    // The list is replaced as a whole, so having no slides writes an empty array, which clears the
    // slides on the next load; a missing key would keep them.
    Json slides = Json::array();
    for (const SlideData& slide : preRollSlides)
        slides.push_back(slide.toPreRollJson());
    payload["preRollSlides"] = std::move(slides);
}

QString DocumentMetadata::formatTime(const QTime& time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QTime DocumentMetadata::parseTime(const QString& text, int fallbackHour, const QTime& current)
{
    // Empty text gives one part and "19:30:00" three, so both keep the current time.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return current;
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts[0].toInt(&hourOk);
    int minute = parts[1].toInt(&minuteOk);
    // Each part falls back by itself: with fallbackHour 19, "x:45" gives 19:45 and "7:x" gives
    // 07:00.
    if (!hourOk)
        hour = fallbackHour;
    if (!minuteOk)
        minute = 0;
    const QTime time(hour, minute);
    // Out-of-range numbers ("25:70") would make an invalid time that writes as "-1:-1".
    return time.isValid() ? time : QTime(fallbackHour, 0);
}

DocumentMetadata DocumentMetadata::read(const Json& payload, const QString& baseName, const DocumentMetadata& current)
{
    DocumentMetadata meta = current;
    const QString stored = json::readString(payload, "title");
    meta.title = baseName.isEmpty() ? stored : baseName;

    if (const auto date = json::readOptionalString(payload, "scheduledDate")) {
        // The date is taken as written, without conversion to local time: "2024-05-01T23:30:00Z"
        // stays 1 May. Text that no attempt can read leaves the current date.
        QDateTime parsed = QDateTime::fromString(*date, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(*date, Qt::ISODate);
        if (parsed.isValid())
            meta.scheduledDate = parsed.date();
        else if (const QDate day = QDate::fromString(*date, Qt::ISODate); day.isValid())
            meta.scheduledDate = day;
    }
    if (const auto start = json::readOptionalString(payload, "scheduledTime"))
        meta.scheduledTime = parseTime(*start, 19, meta.scheduledTime);
    if (const auto end = json::readOptionalString(payload, "scheduledEndTime"))
        meta.scheduledEndTime = parseTime(*end, 20, meta.scheduledEndTime);
    // An out-of-range scale is pulled to the nearest limit, 50 to 100 and 900 to 400, whereas a
    // too small pre-roll interval is dropped.
    if (const auto scale = json::readOptionalDouble(payload, "quickTextScale"))
        meta.quickTextScale = std::clamp(*scale, minQuickTextScale, maxQuickTextScale);
    if (const auto font = json::readOptionalString(payload, "defaultFont"))
        meta.defaultFont = *font;
    readPreRoll(payload, meta);
    return meta;
}

void DocumentMetadata::readPreRoll(const Json& payload, DocumentMetadata& meta)
{
    if (const auto autoplay = json::readOptionalBool(payload, "preRollAutoplay"))
        meta.preRollAutoplay = *autoplay;
    // The loop never runs faster than once a second: a smaller or non-numeric interval is refused.
    if (const auto interval = json::readOptionalDouble(payload, "preRollInterval");
        interval && std::isfinite(*interval) && *interval >= minPreRollInterval)
        meta.preRollInterval = *interval;
    if (const Json* slides = json::findArray(payload, "preRollSlides")) {
        // Slides gather in a separate list, so an exception halfway leaves the old slides whole,
        // though autoplay and interval may already have changed.
        std::vector<SlideData> read;
        for (const Json& slide : *slides)
            read.push_back(SlideData::fromPreRollJson(slide));
        meta.preRollSlides = std::move(read);
    }
}

CloudLink CloudLink::read(const Json& payload)
{
    // Starting empty keeps the link of a previously loaded document from carrying over.
    CloudLink link;
    link.cloudProgramId = json::readOptionalString(payload, "cloudProgramId");
    if (const Json* destinations = json::findArray(payload, "cloudSavedDestinations")) {
        for (const Json& entry : *destinations) {
            json::expectObject(entry, "cloudSavedDestinations[]");
            // An entry without either id still becomes a destination, and isLinked() is then true.
            link.destinations.push_back(
                {json::readOptionalString(entry, "orgId"), json::readOptionalString(entry, "branchId")});
        }
    }
    if (const Json* ids = json::findObject(payload, "cloudProgramIds")) {
        for (const auto& [key, value] : ids->items()) {
            // One value that is not a string rejects the whole link instead of being skipped; the
            // error names the key it was found under.
            if (!value.is_string())
                throw JsonTypeError("cloudProgramIds." + key, "a string", value);
            link.programIds[json::toQString(key)] = json::toQString(value.get<std::string>());
        }
    }
    return link;
}

} // namespace orbek
