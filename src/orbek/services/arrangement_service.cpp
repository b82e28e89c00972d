#include "orbek/services/arrangement_service.h"
#include "common/json_parse.h"

#include "common/json_read.h"
#include "common/log_categories.h"
#include "common/prefs.h"

#include <QDebug>

#include <algorithm>

namespace orbek {

namespace {

QString backupKey(const QString& key)
{
    return key + QStringLiteral("_backup");
}

// The stored text as a JSON object, or an error message.
std::optional<Json> parseObject(const QString& text, QString& error)
{
    Json value;
    try {
        value = json::parse(text);
    } catch (const Json::exception& e) {
        error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (!value.is_object()) {
        error = QStringLiteral("expected a JSON object, got %1").arg(QString::fromUtf8(value.type_name()));
        return std::nullopt;
    }
    return value;
}

// Reads the table stored under key entry by entry: an entry that read refuses (a value that is not
// `expected`) is skipped and logged, and the stored text is kept in backup. Nullopt leaves the table
// as it is: nothing stored, no JSON object, or not one readable entry (bad entries never empty it).
template <typename Entry, typename Read>
std::optional<QList<Entry>> loadTable(const Prefs& prefs, const QString& key, const QString& what,
                                      const QString& expected, std::optional<QString>& backup, Read read)
{
    if (!prefs.contains(key))
        return std::nullopt;
    const QString raw = prefs.getString(key);
    QString error;
    const std::optional<Json> stored = parseObject(raw, error);
    if (!stored) {
        qCWarning(lcLocalStore).noquote() << "[ArrangementService] Error loading arrangement " + what + ": " + error;
        backup = raw;
        return std::nullopt;
    }

    QList<Entry> entries;
    bool skipped = false;
    for (const auto& [name, value] : stored->items()) {
        if (std::optional<Entry> entry = read(json::toQString(name), value)) {
            entries.append(std::move(*entry));
        } else {
            qCWarning(lcLocalStore).noquote()
                << QStringLiteral("[ArrangementService] Error loading arrangement %1: \"%2\" is a %3, not %4")
                       .arg(what, json::toQString(name), QString::fromUtf8(value.type_name()), expected);
            skipped = true;
        }
    }
    if (skipped)
        backup = raw;
    if (entries.isEmpty() && skipped)
        return std::nullopt;
    return entries;
}

} // namespace

ArrangementService::ArrangementService(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs) {}

ArrangementService& ArrangementService::instance()
{
    static ArrangementService service(Prefs::instance());
    return service;
}

void ArrangementService::init()
{
    loadColors();
    loadShortcuts();
}

void ArrangementService::loadColors()
{
    std::optional<QList<SectionColors::Entry>> entries = loadTable<SectionColors::Entry>(
        m_prefs, kColorsKey, QStringLiteral("colors"), QStringLiteral("an integer"), m_colorsBackup,
        [](const QString& name, const Json& value) -> std::optional<SectionColors::Entry> {
            if (value.is_number_unsigned())
                return SectionColors::Entry{name, quint32(value.get<quint64>())};
            if (value.is_number_integer())
                return SectionColors::Entry{name, quint32(value.get<qint64>())};
            return std::nullopt;
        });
    // The stored table replaces the defaults whole (a default missing from it stays missing), in the
    // stored order.
    if (entries)
        m_colors = SectionColors(std::move(*entries));
}

void ArrangementService::loadShortcuts()
{
    std::optional<ShortcutTable> table = loadTable<ShortcutTable::value_type>(
        m_prefs, kShortcutsKey, QStringLiteral("shortcuts"), QStringLiteral("a key"), m_shortcutsBackup,
        [](const QString& name, const Json& value) -> std::optional<ShortcutTable::value_type> {
            if (value.is_string())
                return ShortcutTable::value_type{name, json::toQString(value.get<std::string>())};
            // A digit key written as a number by hand still means that digit.
            if (value.is_number())
                return ShortcutTable::value_type{name, json::toQString(value.dump())};
            return std::nullopt;
        });
    if (table)
        m_shortcuts = std::move(*table);
}

std::optional<QString> ArrangementService::sectionForShortcut(const QString& key) const
{
    const QString lower = key.toLower();
    for (const auto& [name, shortcut] : m_shortcuts) {
        if (shortcut == lower)
            return name;
    }
    return std::nullopt;
}

void ArrangementService::setColor(const QString& name, quint32 color)
{
    m_colors.set(name, color);
    emit changed();
    save();
}

void ArrangementService::setShortcut(const QString& name, const QString& key)
{
    const auto it =
        std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](const auto& entry) { return entry.first == name; });
    if (key.isEmpty()) {
        if (it != m_shortcuts.end())
            m_shortcuts.erase(it);
    } else if (it != m_shortcuts.end()) {
        it->second = key.toLower();
    } else {
        m_shortcuts.append({name, key.toLower()});
    }
    emit changed();
    save();
}

void ArrangementService::save()
{
    // What could not be read is kept beside the key before the readable part is written over it.
    if (m_colorsBackup) {
        m_prefs.setString(backupKey(kColorsKey), *m_colorsBackup);
        m_colorsBackup.reset();
    }
    if (m_shortcutsBackup) {
        m_prefs.setString(backupKey(kShortcutsKey), *m_shortcutsBackup);
        m_shortcutsBackup.reset();
    }

    Json colors = Json::object();
    for (const auto& [name, color] : m_colors.entries())
        colors[json::toStd(name)] = quint64(color);
    Json shortcuts = Json::object();
    for (const auto& [name, key] : m_shortcuts)
        shortcuts[json::toStd(name)] = json::toStd(key);

    m_prefs.setString(kColorsKey, QString::fromStdString(colors.dump()));
    m_prefs.setString(kShortcutsKey, QString::fromStdString(shortcuts.dump()));
    m_prefs.sync();
}

} // namespace orbek
