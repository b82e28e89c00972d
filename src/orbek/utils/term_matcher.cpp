/*
 * Lower-cases and splits the query once, at construction, so that testing a text costs one
 * lower-casing and a substring search per piece.
 */
#include "orbek/utils/term_matcher.h"

#include <QRegularExpression>

#include <algorithm>

namespace orbek {

TermMatcher::TermMatcher(const QString& query) : m_query(query.toLower())
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    m_terms = m_query.split(whiteSpace, Qt::SkipEmptyParts);
}

bool TermMatcher::matches(const QString& text) const
{
    if (m_terms.isEmpty())
        return true;
    const QString lower = text.toLower();
    return std::all_of(m_terms.cbegin(), m_terms.cend(), [&](const QString& term) { return lower.contains(term); });
}

bool TermMatcher::matches(const QString& title, const QString& artist) const
{
    // The joining space keeps a piece from matching across the border: "ab" does not match title
    // "a" with artist "b".
    return matches(title + QLatin1Char(' ') + artist);
}

bool TermMatcher::containsPhrase(const QString& text, const QString& query)
{
    return query.isEmpty() || text.toLower().contains(query.toLower());
}

} // namespace orbek
