/*
 * Turns the stored stage layout text into a usable StageLayoutConfig and back. load() reads the
 * preference and hands it to fromJsonString(), which parses it and passes the value through
 * fromJson() to readLayout(), where damage is handled piece by piece. These steps add to one
 * problems list instead of throwing, and load() takes a non-empty list as its signal to back up
 * the raw text. save() goes the other way through toJsonString() and toJson().
 */
#include "orbek/models/stage_layout_config.h"
#include "common/json_parse.h"

#include "common/log_categories.h"
#include "common/prefs.h"

#include <QDebug>

#include <algorithm>

namespace orbek {

namespace {

void note(QStringList* problems, const QString& text)
{
    if (problems)
        problems->append(text);
}

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// A block for a type the stored layout lacks: hidden, at a fixed place rather than its default one,
// so switching it on in the editor shows it where the operator can find it.
StageBlock missingBlock(StageBlockType type)
{
    StageBlock b;
    b.type = stageBlockTypeName(type);
    b.enabled = false;
    return b;
}

// A bare array is taken as the blocks, with the clock at 24 hours; an object can carry both. Null
// gives the default layout without a problem, any other kind gives it with one.
StageLayoutConfig readLayout(const Json& value, QStringList* problems)
{
    const Json* list = nullptr;
    bool use24Hour = true;
    if (value.is_array()) {
        list = &value;
    } else if (value.is_object()) {
        try {
            use24Hour = json::readBool(value, "use24Hour", true);
        } catch (const JsonTypeError& e) {
            // The blocks are still worth reading; the clock falls back to 24 hours.
            note(problems, describe(e));
        }
        try {
            list = json::findArray(value, "blocks");
        } catch (const JsonTypeError& e) {
            note(problems, describe(e));
            // The clock setting read above survives even when the block list is unusable.
            return StageLayoutConfig(StageLayoutConfig::defaultBlocks(), use24Hour);
        }
    } else {
        if (!value.is_null())
            note(problems, QStringLiteral("a stage layout must be a list or an object, not %1")
                               .arg(QString::fromLatin1(value.type_name())));
        return StageLayoutConfig();
    }

    QList<StageBlock> blocks;
    // A null list counts as empty, so no block is read and the loop over kStageBlockTypes below
    // adds a disabled block for each type.
    const std::size_t count = list ? list->size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Only a runtime_error is confined to its own block; another exception leaves
        // readLayout(), and fromJson() then gives up the whole layout for the default one.
        try {
            blocks.append(StageBlock::fromJson((*list)[i]));
        } catch (const std::runtime_error& e) {
            note(problems, QStringLiteral("block %1 left out: %2").arg(i).arg(describe(e)));
        }
    }
    // Stored blocks that all failed would otherwise leave the stage blank.
    if (count > 0 && blocks.isEmpty())
        return StageLayoutConfig(StageLayoutConfig::defaultBlocks(), use24Hour);

    // Runs after the stored blocks are read, so their drawing order is kept: with A and C stored
    // out of the types A, B, C, the result is A, C and then a disabled B.
    for (const StageBlockType type : kStageBlockTypes) {
        const QString name = stageBlockTypeName(type);
        const bool present =
            std::any_of(blocks.cbegin(), blocks.cend(), [&](const StageBlock& b) { return b.type == name; });
        if (!present)
            blocks.append(missingBlock(type));
    }
    return StageLayoutConfig(std::move(blocks), use24Hour);
}

} // namespace

StageLayoutConfig::StageLayoutConfig() : blocks(defaultBlocks()) {}

// Inside the parentheses the names mean the parameters, not the members. The body would see the
// parameters too, with blocks already moved from.
StageLayoutConfig::StageLayoutConfig(QList<StageBlock> blocks, bool use24Hour)
    : blocks(std::move(blocks)), use24Hour(use24Hour)
{
}

QList<StageBlock> StageLayoutConfig::defaultBlocks()
{
    QList<StageBlock> out;
    for (const StageBlockType type : kStageBlockTypes)
        out.append(StageBlock::defaultFor(type));
    return out;
}

StageLayoutConfig StageLayoutConfig::fromJson(const Json& value, QStringList* problems)
{
    try {
        return readLayout(value, problems);
    } catch (const std::exception& e) {
        note(problems, describe(e));
        return StageLayoutConfig();
    }
}

StageLayoutConfig StageLayoutConfig::fromJsonString(const QString& text, QStringList* problems)
{
    Json value;
    try {
        value = json::parse(text);
    } catch (const std::exception& e) {
        note(problems, QStringLiteral("not JSON: %1").arg(describe(e)));
        return StageLayoutConfig();
    }
    return fromJson(value, problems);
}

Json StageLayoutConfig::toJson() const
{
    Json list = Json::array();
    for (const auto& b : blocks)
        list.push_back(b.toJson());
    Json out = Json::object();
    out["blocks"] = std::move(list);
    out["use24Hour"] = use24Hour;
    return out;
}

QString StageLayoutConfig::toJsonString() const
{
    // Indent -1 keeps the text on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    return QString::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<StageBlock> StageLayoutConfig::enabledBlocks() const
{
    QList<StageBlock> out;
    for (const auto& b : blocks) {
        if (b.enabled)
            out.append(b);
    }
    return out;
}

StageLayoutConfig StageLayoutConfig::load(Prefs& prefs)
{
    const QString text = prefs.getString(prefsKey);
    // Returns before parsing, so that having nothing stored yet is not reported as a problem and
    // does not write a backup.
    if (text.isEmpty())
        return StageLayoutConfig();
    QStringList problems;
    StageLayoutConfig config = fromJsonString(text, &problems);
    if (!problems.isEmpty()) {
        for (const QString& p : problems)
            qCWarning(lcStage).noquote() << "[StageLayoutConfig] Error loading stage layout config: " + p;
        // Keeps the raw text rather than the repaired config, because the next save() replaces
        // prefsKey with only what could be read. prefsKey is left alone here, so until then each
        // load repeats the warnings and the backup.
        prefs.setString(prefsBackupKey, text);
        prefs.sync();
    }
    return config;
}

void StageLayoutConfig::save(Prefs& prefs) const
{
    prefs.setString(prefsKey, toJsonString());
    prefs.sync();
}

} // namespace orbek
