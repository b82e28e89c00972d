#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orbek {

// A Bible reference as people type it ("John 3:16", "1 Cor 13:4-7", "Juan 3", "awit 23"), read from
// a normalised query.
struct BibleReference
{
    // Queries longer than this are not searched at all.
    static constexpr qsizetype kMaxQueryLength = 500;

    QString bookPart; // lower case, trimmed; never empty
    QString code;     // the book code it resolves to
    int chapter = 1;
    // Inclusive verse ranges; empty means the whole chapter.
    QList<std::pair<qint64, qint64>> verses;

    // Trimmed, every "." a space, white-space runs one space.
    static QString normalize(const QString& query);

    // The reference in a normalised query, or nothing when the query is no reference (it is then
    // searched as words).
    static std::optional<BibleReference> parse(const QString& normalized);

    bool includesVerse(int verse) const;
};

} // namespace orbek
