#pragma once

#include "orbek/models/stage_block.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

class Prefs;

// The stage display's layout: its blocks in drawing order (a later block is drawn over an earlier
// one) and the clock format. A plain value: copies share nothing.
struct StageLayoutConfig
{
    static constexpr const char* prefsKey = "stage_layout_config";
    // Where an unreadable stored text is kept before anything is written over it.
    static constexpr const char* prefsBackupKey = "stage_layout_config_backup";

    QList<StageBlock> blocks;
    bool use24Hour = true;

    // The default layout: the seven default blocks and the 24-hour clock.
    StageLayoutConfig();
    StageLayoutConfig(QList<StageBlock> blocks, bool use24Hour);

    bool operator==(const StageLayoutConfig&) const = default;

    // Seven new default blocks in the fixed type order.
    static QList<StageBlock> defaultBlocks();

    // The layout stored as text. Never fails: text that can't be read gives the default layout; a
    // block that can't be read is left out and the others load. Every type missing from the result
    // is then appended as a disabled block at 0, 0 sized 0.5 x 0.5. What was left out or replaced is
    // described in problems (when given); empty problems mean the text was read whole.
    static StageLayoutConfig fromJsonString(const QString& text, QStringList* problems = nullptr);
    static StageLayoutConfig fromJson(const Json& value, QStringList* problems = nullptr);

    // {"blocks":[...],"use24Hour":...} without spaces or line breaks.
    QString toJsonString() const;
    Json toJson() const;

    // A deep copy for the layout editor.
    StageLayoutConfig copy() const { return *this; }

    QList<StageBlock> enabledBlocks() const;

    // The preference "stage_layout_config": missing or empty is the default layout. A stored text with
    // problems is logged and kept under prefsBackupKey before anything can overwrite it.
    static StageLayoutConfig load(Prefs& prefs);
    void save(Prefs& prefs) const;
};

} // namespace orbek
