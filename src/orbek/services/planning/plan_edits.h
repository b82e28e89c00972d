#pragma once

#include "orbek/models/plan_service_item.h"
#include "orbek/models/roster_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// The edits of a plan's items and roster, on plain lists: what the planning tab's columns and
// cards do when a user adds, moves, assigns or deletes.
namespace plan_edits {

// An item or role takes at most this many assignees.
constexpr int kMaxAssignees = 3;

// The entry of the order of service that stands for the worship part; it stays in "Plans".
inline const QString kPraiseAndWorship = QStringLiteral("Praise And Worship");

// Worship items other than "Praise And Worship" are songs of the "Lineup" column.
bool isLineupItem(const ServiceItem& item);
QList<ServiceItem> plansColumn(const QList<ServiceItem>& items);
QList<ServiceItem> lineupColumn(const QList<ServiceItem>& items);

// Every item's order becomes its index.
void renumber(QList<ServiceItem>& items);
// A move inside one column, reported as (old, new) with the new index counted before the removal.
// The other column's items keep their places. False when nothing moved.
bool moveInColumn(QList<ServiceItem>& items, bool lineup, int oldIndex, int newIndex);
// Inserts a copy with newId right after the item with that id. False when no item has the id.
bool duplicate(QList<ServiceItem>& items, const QString& id, const QString& newId);
// Removes the first item with that id and renumbers; one deletion never takes another item.
bool remove(QList<ServiceItem>& items, const QString& id);
// Replaces the item with the same id. False when there is none.
bool replace(QList<ServiceItem>& items, const ServiceItem& item);

// Gives a fresh id to every item whose id is empty or repeats an earlier one (documents written
// elsewhere may hold such ids), so edits by id reach exactly one item. Returns how many changed.
int makeIdsUnique(QList<ServiceItem>& items);

// A new "Add Item" entry at the end.
ServiceItem newItem(const QList<ServiceItem>& items);

// The labels of the item types containing the text (any case), in type order; none for "".
QStringList typeSuggestions(const QString& text);
// The type whose label equals the text exactly; `other` when none does.
ServiceItemType typeForLabel(const QString& label);
// The minutes field: a whole number, or none (the item keeps its duration) for an empty or
// unreadable text.
std::optional<int> minutesFromText(const QString& text);

// The item with these minutes; none clears them (copyWith cannot).
ServiceItem withMinutes(const ServiceItem& item, std::optional<int> minutes);

// The roster's role and team suggestions.
const QStringList& roleSuggestionList();
const QStringList& teamSuggestionList();
// The roles containing the trimmed text (any case), in list order; none for a blank text.
QStringList roleSuggestions(const QString& text);

// An assignee added, or none when refused (already assigned, or full).
std::optional<ServiceItem> withAssignee(const ServiceItem& item, const QString& userId);
std::optional<RosterItem> withAssignee(const RosterItem& role, const QString& userId);
ServiceItem withoutAssignee(const ServiceItem& item, const QString& userId);
RosterItem withoutAssignee(const RosterItem& role, const QString& userId);
// Starring makes the role "Worship Leader" of "Praise and Worship"; un-starring keeps its texts.
RosterItem toggledWorshipLeader(const RosterItem& role);
// A new "Add Item" role.
RosterItem newRole();
// The roster move of a reorderable list. False when nothing moved.
bool moveRole(QList<RosterItem>& roster, int oldIndex, int newIndex);

// The first assignee of the first worship-leader role that has one.
std::optional<QString> worshipLeaderUserId(const QList<RosterItem>& roster);

// The lineup item of a song picked for the plan.
ServiceItem songItem(const QString& id, const QString& title, const QString& artist, int order,
                     const std::optional<QString>& key, const std::optional<QString>& sequence, const QString& songId,
                     const std::optional<QString>& assignee);
// "item_song_<ms>_<hash of the song id>": songs of one setlist added in the same millisecond differ.
QString setlistSongItemId(qint64 ms, const QString& songId);

} // namespace plan_edits

} // namespace orbek
