#pragma once

#include "common/json_read.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace orbek {

class Prefs;

// One configured projector output. id, label, targetDisplayIndex and enabled are stored (preference
// "output_screens"); controller and isOpen describe its window in this run only.
struct OutputScreen
{
    static constexpr const char* prefsKey = "output_screens";
    // Where the stored text is kept when some of it could not be read.
    static constexpr const char* prefsBackupKey = "output_screens_backup";
    static constexpr int automaticDisplay = -1;

    QString id;
    QString label = QStringLiteral("Screen");
    int targetDisplayIndex = automaticDisplay; // index into the displays; -1: automatic placement
    bool enabled = true;                       // opened when all projector windows open together
    QPointer<QObject> controller;              // its projector window (a SubWindow) while one exists
    bool isOpen = false;

    // The output of a fresh installation: "output_1", "Main", automatic, enabled.
    static OutputScreen defaultOutput();
    // A new output: "output_" and the milliseconds since the epoch (unique within the run), "Screen".
    static OutputScreen makeNew();

    // Equal in the stored fields and the window state.
    bool operator==(const OutputScreen& o) const
    {
        return id == o.id && label == o.label && targetDisplayIndex == o.targetDisplayIndex && enabled == o.enabled &&
               controller == o.controller && isOpen == o.isOpen;
    }

    // {"id","label","targetDisplayIndex","enabled"}.
    Json toJson() const;
    // "id" is required text; label missing -> "Screen", targetDisplayIndex missing -> -1, enabled missing ->
    // true. Throws JsonMissingKeyError / JsonTypeError (also for a value that is not an object).
    static OutputScreen fromJson(const Json& value);

    // Decodes the stored list entry by entry: an unreadable entry is skipped and described in
    // problems; a text that is not a JSON array gives no outputs and one problem. Missing, empty or
    // fully unreadable text is not replaced here (see load()).
    static QList<OutputScreen> listFromJsonString(const QString& text, QStringList* problems = nullptr);
    static QString listToJsonString(const QList<OutputScreen>& outputs);

    // The preference: the readable entries, or the single default output when there are none. When
    // something could not be read, each problem is logged and the raw text is kept under
    // prefsBackupKey before anything can be written over it.
    static QList<OutputScreen> load(Prefs& prefs);
    static void save(Prefs& prefs, const QList<OutputScreen>& outputs);
};

} // namespace orbek
