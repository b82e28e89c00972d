/*
 * Converts between the fields edited in a planning tab and the JSON payload of a service document.
 * readPayload fills the fields and writeKeys puts them back, while snapshot builds a separate text
 * meant for comparison. The title is written but not read back: readPayload leaves it to the
 * caller, and titleFromPath can supply it from the file name.
 */
#include "orbek/services/planning/plan_fields.h"

#include "common/json_read.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace orbek {

PlanFields PlanFields::defaults(const QDateTime& now)
{
    PlanFields fields;
    fields.scheduledDate = now;
    fields.startTime = PlanTime(now.time());
    // The hours run on past midnight: a plan made at 22:30 ends at 24:30.
    fields.endTime = fields.startTime.plusHours(2);
    return fields;
}

namespace plan_document {

QString titleFromPath(const QString& path)
{
    // Both separators: a document path may come from another system.
    QString name = path;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, and a leading dot is not taken for one: "a/Easter.v2.zp" gives
    // "Easter.v2", ".zp" stays ".zp".
    return dot > 0 ? name.left(dot) : name;
}

namespace {

// None lets the caller keep the time it has; a value that is not a string throws.
std::optional<PlanTime> timeUnder(const Json& payload, const char* key)
{
    const Json* value = json::find(payload, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw JsonTypeError(key, "a string", *value);
    return PlanTime::parse(json::toQString(value->get<std::string>()));
}

} // namespace

void readPayload(const Json& payload, PlanFields& fields)
{
    if (!payload.is_object())
        throw std::invalid_argument("the document's payload is not a JSON object");
    // Emptied first so that the entries replace the old ones; without the array the plan has no
    // items.
    fields.items.clear();
    if (const Json* items = json::findArray(payload, ServiceItem::payloadKey)) {
        int index = 0;
        for (const Json& entry : *items)
            fields.items.append(ServiceItem::fromJson(entry, index++));
    }
    fields.roster.clear();
    if (const Json* roster = json::findArray(payload, RosterItem::payloadKey)) {
        for (const Json& entry : *roster)
            fields.roster.append(RosterItem::fromJson(entry));
    }
    // A missing date keeps the one in fields, but a value that is no string or does not parse
    // clears it.
    if (const Json* date = json::find(payload, "scheduledDate")) {
        fields.scheduledDate =
            date->is_string() ? parseScheduledDate(json::toQString(date->get<std::string>())) : std::nullopt;
    }
    if (const std::optional<PlanTime> start = timeUnder(payload, "scheduledTime"))
        fields.startTime = *start;
    if (const std::optional<PlanTime> end = timeUnder(payload, "scheduledEndTime"))
        fields.endTime = *end;
}

QString scheduledDateText(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseScheduledDate(const QString& text)
{
    QString trimmed = text.trimmed();
    // Fractions finer than milliseconds (Dart writes microseconds) are cut to milliseconds.
    static const QRegularExpression fine(QStringLiteral("(\\.\\d{3})\\d+"));
    trimmed.replace(fine, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // startOfDay is used because a clock change can skip midnight in some time zones.
        parsed = day.startOfDay();
    }
    return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
}

namespace {

// An absent or invalid date becomes null, so an older date in the payload does not survive the
// write.
Json dateValue(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? Json(json::toStd(scheduledDateText(*date))) : Json(nullptr);
}

} // namespace

void writeKeys(Json& payload, const PlanFields& fields)
{
    // Setting a key on a JSON array or number would throw, so a payload of another type is
    // replaced by an empty object.
    if (!payload.is_object())
        payload = Json::object();
    payload["title"] = json::toStd(fields.title);
    payload[ServiceItem::payloadKey] = ServiceItem::toJsonList(fields.items);
    payload[RosterItem::payloadKey] = RosterItem::toJsonList(fields.roster);
    payload["scheduledDate"] = dateValue(fields.scheduledDate);
    payload["scheduledTime"] = json::toStd(fields.startTime.text());
    payload["scheduledEndTime"] = json::toStd(fields.endTime.text());
}

// Times are unpadded here but not in writeKeys, so compare a snapshot only with another snapshot.
QString snapshot(const PlanFields& fields)
{
    Json state = Json::object();
    state["title"] = json::toStd(fields.title);
    state["items"] = ServiceItem::toJsonList(fields.items);
    state["roster"] = RosterItem::toJsonList(fields.roster);
    state["scheduledDate"] = dateValue(fields.scheduledDate);
    state["scheduledTime"] = json::toStd(fields.startTime.unpaddedText());
    state["scheduledEndTime"] = json::toStd(fields.endTime.unpaddedText());
    return QString::fromStdString(state.dump());
}

} // namespace plan_document

} // namespace orbek
