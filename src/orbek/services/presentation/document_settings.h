#pragma once

#include "orbek/models/artboard_theme.h"
#include "orbek/models/slide_data.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <map>
#include <optional>
#include <vector>

namespace orbek {

class ZpFileData;

// The look a service document keeps in its config part (and, for older readers, in the payload's
// "themeSettings").
struct DocumentTheme
{
    static constexpr quint32 defaultSlideColor = 0xFF0D47A1;
    static constexpr quint32 defaultScriptureColor = 0xFF9C27B0;

    quint32 slideColor = defaultSlideColor;
    quint32 scriptureColor = defaultScriptureColor;
    ArtboardTheme artboardTheme;

    bool operator==(const DocumentTheme&) const = default;

    // {"slideColor", "scriptureColor", "artboardTheme"}.
    Json toJson() const;
    // Sets the config part's three keys (other keys of the part stay) and the payload's
    // "themeSettings"; attaches an empty config part first when the document has none.
    void writeTo(ZpFileData& data) const;

    // The part a load takes the theme from: the config part, else the payload's "themeSettings";
    // nullptr when there is neither.
    static const Json* storedPart(const ZpFileData& data);
    // Applies a stored part over `current`: missing colours take their defaults, a missing
    // "artboardTheme" keeps the current theme. Throws JsonTypeError on a wrong type.
    static DocumentTheme read(const Json& part, const DocumentTheme& current);
};

// The payload keys a service document keeps beside its keynotes.
struct DocumentMetadata
{
    QString title; // as typed, not trimmed
    std::optional<QDate> scheduledDate;
    QTime scheduledTime{19, 0};
    QTime scheduledEndTime{20, 0};
    double quickTextScale = 160.0;
    QString defaultFont;
    bool preRollAutoplay = false;
    double preRollInterval = 5.0;
    std::vector<SlideData> preRollSlides;

    bool operator==(const DocumentMetadata&) const = default;

    static constexpr double minQuickTextScale = 100.0;
    static constexpr double maxQuickTextScale = 400.0;

    static constexpr double minPreRollInterval = 1.0;

    // Writes title, then (unless notes) scheduledDate (when set), scheduledTime, scheduledEndTime,
    // then quickTextScale, defaultFont, preRollAutoplay, preRollInterval and preRollSlides. A notes
    // tab never reads the schedule keys of its document, so it leaves them as stored instead of
    // resetting them to its defaults.
    void writeTo(Json& payload, bool notes) const;

    // Applies the stored keys over `current` as a load does: the title is the file's base name
    // (the stored title when the base name is empty); a schedule time is replaced only when it
    // has exactly two ":"-separated parts; quickTextScale is clamped. Throws JsonTypeError on a
    // value of the wrong type.
    static DocumentMetadata read(const Json& payload, const QString& baseName, const DocumentMetadata& current);
    // The pre-roll keys alone (notes documents read only these besides the title). An interval that
    // is not a number of at least one second is refused and the current one kept.
    static void readPreRoll(const Json& payload, DocumentMetadata& meta);

    // "HH:mm".
    static QString formatTime(const QTime& time);
    // "9:5" gives 09:05; parts that are not whole numbers give fallbackHour and minute 0; anything
    // other than two parts keeps `current`.
    static QTime parseTime(const QString& text, int fallbackHour, const QTime& current);
};

// Where a document was saved in the cloud.
struct CloudDestination
{
    std::optional<QString> orgId;
    std::optional<QString> branchId; // none: the organisation as a whole

    bool operator==(const CloudDestination&) const = default;
};

struct CloudLink
{
    std::optional<QString> cloudProgramId;
    std::vector<CloudDestination> destinations;
    std::map<QString, QString> programIds; // "orgId:branchId" or "orgId:__org__" -> cloud program id

    bool isLinked() const { return !destinations.empty() || cloudProgramId.has_value(); }
    bool operator==(const CloudLink&) const = default;

    // cloudProgramId, cloudSavedDestinations, cloudProgramIds of a payload; missing keys give the
    // empty values. Throws JsonTypeError on a wrong type.
    static CloudLink read(const Json& payload);
};

} // namespace orbek
