/*
 * Looks colours up by linear scans over one ordered list. colorFor goes through find first and
 * tries prefixes only when that fails, while set keeps an existing entry's position, so
 * recolouring a section does not change which prefix wins.
 */
#include "orbek/utils/section_colors.h"

namespace orbek {

const SectionColors& SectionColors::defaults()
{
    static const SectionColors table({
        {QStringLiteral("Verse"), 0xFF2196F3},
        {QStringLiteral("Chorus"), 0xFFE91E8A},
        {QStringLiteral("Bridge"), 0xFF9C27B0},
        {QStringLiteral("Pre-Chorus"), 0xFFFF6D00},
        {QStringLiteral("Intro"), 0xFF4CAF50},
        {QStringLiteral("Outro"), 0xFF8B8B00},
        {QStringLiteral("Instrumental"), 0xFF009688},
        {QStringLiteral("Ending"), 0xFF9E9E9E},
    });
    return table;
}

quint32 SectionColors::colorFor(const QString& name) const
{
    // The exact pass has to come first: with "Verse" listed before "Verse 2", a prefix scan alone
    // would give "Verse 2" the colour of "Verse".
    if (const auto exact = find(name))
        return *exact;
    for (const Entry& entry : m_entries) {
        if (name.startsWith(entry.first))
            return entry.second;
    }
    return kFallback;
}

std::optional<quint32> SectionColors::find(const QString& name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

void SectionColors::set(const QString& name, quint32 color)
{
    for (Entry& entry : m_entries) {
        if (entry.first == name) {
            entry.second = color;
            return;
        }
    }
    m_entries.append({name, color});
}

} // namespace orbek
