/*
 * Narrows the setlist picker's local and cloud lists with one shared matching rule, so both tabs
 * answer a query alike. Both overloads build a new list in input order and leave the input
 * unchanged.
 */
#include "orbek/services/planning/setlist_picker_filter.h"

#include "orbek/utils/plural_text.h"
#include "orbek/utils/term_matcher.h"

namespace orbek::setlist_picker {

namespace {

bool matches(const QString& name, const std::optional<QString>& description, const QString& query)
{
    // Each field is tested on its own, so a phrase that begins in the name and ends in the
    // description does not match. A missing description is searched as empty text.
    return TermMatcher::containsPhrase(name, query) ||
           TermMatcher::containsPhrase(description.value_or(QString()), query);
}

} // namespace

QList<LocalSetlist> filter(const QList<LocalSetlist>& setlists, const QString& query)
{
    if (query.isEmpty())
        return setlists;
    QList<LocalSetlist> out;
    for (const LocalSetlist& setlist : setlists) {
        if (matches(setlist.name, setlist.description, query))
            out.append(setlist);
    }
    return out;
}

QList<models::Setlist> filter(const QList<models::Setlist>& setlists, const QString& query)
{
    if (query.isEmpty())
        return setlists;
    QList<models::Setlist> out;
    for (const models::Setlist& setlist : setlists) {
        if (matches(setlist.name, setlist.description, query))
            out.append(setlist);
    }
    return out;
}

QString songCountText(qsizetype count)
{
    return plural_text::countWithNoun(count, QStringLiteral("song"));
}

QString emptyText(bool listEmptyBeforeFilter)
{
    // The flag describes the list before filtering; passing the filtered list's emptiness would
    // show the create hint after a failed search.
    return listEmptyBeforeFilter
               ? QString::fromUtf8("No setlists available.\nCreate one in Songs Library \xE2\x86\x92 Setlists.")
               : QStringLiteral("No matching setlists");
}

} // namespace orbek::setlist_picker
