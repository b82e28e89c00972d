#include "orbek/services/arrangement_service.h"

#include "common/json_read.h"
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
        value = Json::parse(text.toStdString());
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
    if (!m_prefs.contains(kColorsKey))
        return;
    const QString raw = m_prefs.getString(kColorsKey);
    QString error;
    const std::optional<Json> stored = parseObject(raw, error);
    if (!stored) {
        qWarning().noquote() << "Error loading arrangement colors: " + error;
        m_colorsBackup = raw;
        return;
    }

    // The stored table replaces the defaults whole (a default missing from it stays missing), in the
    // stored order.
    QList<SectionColors::Entry> entries;
    bool skipped = false;
    for (const auto& [name, value] : stored->items()) {
        if (value.is_number_unsigned()) {
            entries.append({json::toQString(name), quint32(value.get<quint64>())});
        } else if (value.is_number_integer()) {
            entries.append({json::toQString(name), quint32(value.get<qint64>())});
        } else {
            qWarning().noquote() << QStringLiteral("Error loading arrangement colors: \"%1\" is a %2, not an integer")
                                        .arg(json::toQString(name), QString::fromUtf8(value.type_name()));
            skipped = true;
        }
    }
    if (skipped)
        m_colorsBackup = raw;
    // When not one entry could be read, the table keeps its colours rather than turning all grey.
    if (entries.isEmpty() && skipped)
        return;
    m_colors = SectionColors(std::move(entries));
}

void ArrangementService::loadShortcuts()
{
    if (!m_prefs.contains(kShortcutsKey))
        return;
    const QString raw = m_prefs.getString(kShortcutsKey);
    QString error;
    const std::optional<Json> stored = parseObject(raw, error);
    if (!stored) {
        qWarning().noquote() << "Error loading arrangement shortcuts: " + error;
        m_shortcutsBackup = raw;
        return;
    }

    ShortcutTable table;
    bool skipped = false;
    for (const auto& [name, value] : stored->items()) {
        if (value.is_string()) {
            table.append({json::toQString(name), json::toQString(value.get<std::string>())});
        } else if (value.is_number()) {
            // A digit key written as a number by hand still means that digit.
            table.append({json::toQString(name), json::toQString(value.dump())});
        } else {
            qWarning().noquote() << QStringLiteral("Error loading arrangement shortcuts: \"%1\" is a %2, not a key")
                                        .arg(json::toQString(name), QString::fromUtf8(value.type_name()));
            skipped = true;
        }
    }
    if (skipped)
        m_shortcutsBackup = raw;
    if (table.isEmpty() && skipped)
        return;
    m_shortcuts = std::move(table);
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
