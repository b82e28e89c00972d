#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orbek {

// The ordered table of section colours (section name -> ARGB). The order matters: a name that is
// not in the table takes the colour of the first entry it starts with. ArrangementService owns the
// program's table; the lyrics parser and the other pure code take one as an argument, so nothing
// below the services needs the service itself.
class SectionColors
{
public:
    using Entry = std::pair<QString, quint32>;

    static constexpr quint32 kFallback = 0xFF9E9E9E;

    // An empty table: every name is grey.
    SectionColors() = default;
    explicit SectionColors(QList<Entry> entries) : m_entries(std::move(entries)) {}

    // Verse, Chorus, Bridge, Pre-Chorus, Intro, Outro, Instrumental, Ending.
    static const SectionColors& defaults();

    // Exact name, else the first entry (in table order) the name starts with, else grey.
    // Case-sensitive throughout.
    quint32 colorFor(const QString& name) const;

    std::optional<quint32> find(const QString& name) const;
    // Replaces the colour of an existing name in place; a new name goes to the end.
    void set(const QString& name, quint32 color);

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const SectionColors&) const = default;

private:
    QList<Entry> m_entries;
};

} // namespace orbek
