#pragma once

#include "common/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

class Prefs;

// One NDI output (sender) of a manager. id, name, width, height, fps and enabled are stored; handle
// is the host's sender handle in this run (0 while stopped, 1 or more while running).
struct NdiOutputConfig
{
    // The program feeds and the stage feeds, each a JSON array of these objects. Read only.
    static constexpr const char* programPrefsKey = "ndi_outputs";
    static constexpr const char* stagePrefsKey = "stage_ndi_outputs";
    static constexpr const char* defaultName = "Orbek NDI";

    // What a sender may be: larger frames than 8K or rates beyond these are refused when read.
    static constexpr int minSide = 16;
    static constexpr int maxWidth = 7680;
    static constexpr int maxHeight = 4320;
    static constexpr int maxFps = 240;

    QString id;
    QString name = QString::fromLatin1(defaultName);
    int width = 1920;
    int height = 1080;
    int fps = 30;
    bool enabled = true; // carried and stored; nothing acts on it
    int handle = 0;

    bool isRunning() const { return handle >= 1; }

    // A new stopped output: id "ndi_" and the milliseconds since the epoch (unique within the run),
    // sizes and rate clamped into the ranges above.
    static NdiOutputConfig makeNew(const QString& name = QString::fromLatin1(defaultName), int width = 1920,
                                   int height = 1080, int fps = 30);

    // Equal in the stored fields and the handle.
    bool operator==(const NdiOutputConfig&) const = default;

    // {"id","name","width","height","fps","enabled"} in this order.
    Json toJson() const;
    // "id" required text; name missing -> "Orbek NDI", width 1920, height 1080, fps 30, enabled true;
    // width, height and fps must be integers within the ranges above. handle starts at 0. Throws
    // JsonMissingKeyError / JsonTypeError / std::invalid_argument (also for a value that is no object).
    static NdiOutputConfig fromJson(const Json& value);

    // Decodes a stored list entry by entry: an unreadable entry is skipped and described in problems,
    // the others load. An id already taken by an earlier entry is replaced by a new "ndi_" id (every
    // manager operation finds outputs by id). Text that is not a JSON array gives nothing and one problem.
    static QList<NdiOutputConfig> listFromJsonString(const QString& text, QStringList* problems = nullptr);
    static QString listToJsonString(const QList<NdiOutputConfig>& outputs);

    // The list stored under key (empty when missing or blank). Problems are logged with logPrefix and
    // the raw text is kept under key + "_backup"; the key itself is never written.
    static QList<NdiOutputConfig> load(Prefs& prefs, const QString& key, const QString& logPrefix);
};

} // namespace orbek
