#pragma once

#include "models/setlist.h"
#include "orbek/models/local_setlist.h"

#include <QList>
#include <QString>

namespace orbek {

// The setlist picker's search over both tabs, and the texts of its rows.
namespace setlist_picker {

// Setlists whose name or description contains the query (any case), in order; all for "".
QList<LocalSetlist> filter(const QList<LocalSetlist>& setlists, const QString& query);
QList<models::Setlist> filter(const QList<models::Setlist>& setlists, const QString& query);
// "1 song", "0 songs", "4 songs".
QString songCountText(qsizetype count);
// The empty-list text: none offered at all, or none matching the search.
QString emptyText(bool listEmptyBeforeFilter);

} // namespace setlist_picker

} // namespace orbek
