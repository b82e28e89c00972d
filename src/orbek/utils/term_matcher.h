#pragma once

#include <QString>
#include <QStringList>

namespace orbek {

// The library searches' query rule: the query, lower-cased and split at runs of white space (empty
// pieces dropped), matches a text when every piece occurs somewhere in the lower-cased text. A query
// without pieces matches everything.
class TermMatcher
{
public:
    explicit TermMatcher(const QString& query = {});

    const QString& query() const { return m_query; } // lower-cased, as typed otherwise
    const QStringList& terms() const { return m_terms; }
    bool hasTerms() const { return !m_terms.isEmpty(); }

    bool matches(const QString& text) const;
    // Title and artist joined by one space, the songs' searchable text.
    bool matches(const QString& title, const QString& artist) const;

    // The album and artist lists' rule: the whole lower-cased query as one piece; an empty query
    // matches everything.
    static bool containsPhrase(const QString& text, const QString& query);

private:
    QString m_query;
    QStringList m_terms;
};

} // namespace orbek
