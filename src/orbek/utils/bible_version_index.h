#pragma once

#include "orbek/models/bible_model.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

namespace orbek {

// Lookups over one version's verse list, built once after the version is read: its books and
// chapters in order of first appearance, the rows of each chapter in data order, and the verse texts
// in lower case for word search. The version's verse list must not change while the index is used.
class BibleVersionIndex
{
public:
    explicit BibleVersionIndex(const BibleVersion& version);

    // Distinct book codes in order of first appearance.
    const QStringList& books() const { return m_books; }
    // Distinct chapters of the book (exact code), in order of first appearance.
    QList<int> chapters(const QString& book) const;
    // Rows (positions in the version's verse list) of that book and chapter, in data order.
    QList<qsizetype> rows(const QString& book, int chapter) const;
    // Rows whose text in lower case contains lowerNeedle (non-empty, already lower case), in data
    // order, at most limit of them.
    QList<qsizetype> findText(const QString& lowerNeedle, qsizetype limit) const;

    qsizetype verseCount() const { return m_starts.size(); }

private:
    void appendLowered(const QString& text);

    struct Book
    {
        QList<int> chapters;
        QHash<int, QList<qsizetype>> rows;
    };

    QStringList m_books;
    QHash<QString, Book> m_byCode;
    // Every text in lower case as UTF-8, each followed by '\n'; m_starts[i] is where row i begins.
    QByteArray m_text;
    QList<qsizetype> m_starts;
};

} // namespace orbek
