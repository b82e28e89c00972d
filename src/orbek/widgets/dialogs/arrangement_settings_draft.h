#pragma once

#include "orbek/services/arrangement_service.h"
#include "orbek/utils/section_colors.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

class CustomFontService;

// The working copies the arrangement settings dialog edits: section colours in their order, the
// shortcut keys and the default font. Nothing reaches the services before save().
class ArrangementSettingsDraft
{
public:
    static constexpr quint32 newSectionColor = 0xFF3B82F6;

    // The 18 colours of the picker, in order.
    static const QList<quint32>& palette();
    // The built-in families the font list offers after the custom ones.
    static const QStringList& builtInFonts();

    // Copies the services' values; each given section without a colour entry of exactly its name
    // gets one in the colour the service would give it ("Verse 2" takes the colour of "Verse").
    ArrangementSettingsDraft(const ArrangementService& arrangements, const CustomFontService& fonts,
                             const QStringList& sections = {});

    const SectionColors& colors() const { return m_colors; }
    const ArrangementService::ShortcutTable& shortcuts() const { return m_shortcuts; }
    const QString& selectedFont() const { return m_selectedFont; }

    // Adds the trimmed name in the new-section colour; false (nothing added) for a blank or listed name.
    bool addSection(const QString& typed);
    void setColor(const QString& section, quint32 color);
    // A blank text removes the section's key; anything else is stored in lower case.
    void setShortcutText(const QString& section, const QString& text);
    // The key as shown: upper case, empty when none.
    QString shortcutShown(const QString& section) const;
    void setSelectedFont(const QString& family) { m_selectedFont = family; }

    // Writes every colour, every key, removes keys the draft no longer has, then the default font.
    void save(ArrangementService& arrangements, CustomFontService& fonts) const;

private:
    SectionColors m_colors;
    ArrangementService::ShortcutTable m_shortcuts;
    QString m_selectedFont;
};

} // namespace orbek
