/*
 * Holds copies of the section colours, shortcut keys and default font taken from two services, so
 * that edits touch only the copies until save() writes them back. The constructor fills the
 * copies, the setters change them, and a draft that is dropped without save() leaves the services
 * as they were.
 */
#include "orbek/widgets/dialogs/arrangement_settings_draft.h"

#include "orbek/services/custom_font_service.h"

#include <algorithm>

namespace orbek {

const QList<quint32>& ArrangementSettingsDraft::palette()
{
    static const QList<quint32> colours = {0xFF2196F3, 0xFF1565C0, 0xFF4CAF50, 0xFF2E7D32, 0xFFE91E8A, 0xFFE91E63,
                                           0xFF9C27B0, 0xFF7B1FA2, 0xFFFF6D00, 0xFFFF9800, 0xFFFF5252, 0xFFD32F2F,
                                           0xFF00BCD4, 0xFF009688, 0xFF8B8B00, 0xFF795548, 0xFF607D8B, 0xFF9E9E9E};
    return colours;
}

const QStringList& ArrangementSettingsDraft::builtInFonts()
{
    static const QStringList families = {"Segoe UI", "Arial",  "Times New Roman", "Georgia", "Courier New",
                                         "Verdana",  "Impact", "Tahoma",          "Calibri"};
    return families;
}

ArrangementSettingsDraft::ArrangementSettingsDraft(const ArrangementService& arrangements,
                                                   const CustomFontService& fonts, const QStringList& sections)
    : m_colors(arrangements.sectionColors()), m_shortcuts(arrangements.shortcuts()),
      m_selectedFont(fonts.defaultFontFamily())
{
    // A name listed twice is added once, since the second pass finds the entry made by the first.
    for (const QString& name : sections) {
        if (!m_colors.find(name))
            m_colors.set(name, arrangements.getColorForSection(name));
    }
}

bool ArrangementSettingsDraft::addSection(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || m_colors.find(name))
        return false;
    m_colors.set(name, newSectionColor);
    return true;
}

void ArrangementSettingsDraft::setColor(const QString& section, quint32 color)
{
    m_colors.set(section, color);
}

// Changing a key keeps the section's place in the table, while a new one goes to the end. For
// example, " V " is stored as "v" and shortcutShown() gives "V"; "  " trims to empty and removes
// the entry.
void ArrangementSettingsDraft::setShortcutText(const QString& section, const QString& text)
{
    const QString key = text.trimmed().toLower();
    for (qsizetype i = 0; i < m_shortcuts.size(); ++i) {
        if (m_shortcuts.at(i).first != section)
            continue;
        if (key.isEmpty())
            m_shortcuts.removeAt(i);
        else
            m_shortcuts[i].second = key;
        return;
    }
    if (!key.isEmpty())
        m_shortcuts.append({section, key});
}

QString ArrangementSettingsDraft::shortcutShown(const QString& section) const
{
    for (const auto& [name, key] : m_shortcuts) {
        if (name == section)
            return key.toUpper();
    }
    return {};
}

void ArrangementSettingsDraft::save(ArrangementService& arrangements, CustomFontService& fonts) const
{
    for (const auto& [name, color] : m_colors.entries())
        arrangements.setColor(name, color);
    for (const auto& [name, key] : m_shortcuts)
        arrangements.setShortcut(name, key);
    // Setting the draft's keys does not clear those the user removed, so the service's table is
    // compared with the draft afterwards. It is held as a copy because setShortcut() is called
    // while the loop walks it.
    const ArrangementService::ShortcutTable stored = arrangements.shortcuts();
    for (const auto& entry : stored) {
        // A named copy: clang before 16 cannot capture a structured binding.
        const QString& name = entry.first;
        const bool kept = std::any_of(m_shortcuts.begin(), m_shortcuts.end(),
                                      [&name](const auto& entry) { return entry.first == name; });
        // An empty key is how a removal is passed to the service.
        if (!kept)
            arrangements.setShortcut(name, QString());
    }
    fonts.setDefaultFont(m_selectedFont);
}

} // namespace orbek
