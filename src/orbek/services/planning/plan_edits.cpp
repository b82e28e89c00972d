/*
 * Edits lists of service items and roster roles, either in place or by returning changed copies,
 * and keeps no state between calls. Items are found by id and the first match wins, so
 * makeIdsUnique has to run on a loaded list before the edits can be sure to reach the intended
 * item. The two columns are filtered views of one list, split by isLineupItem. Inserting, moving
 * or removing an item ends in renumber, which keeps order equal to the index. False from a move,
 * duplicate, removal or replacement means that the list was left as it was.
 */
#include "orbek/services/planning/plan_edits.h"

#include "orbek/utils/list_reorder.h"

#include <QCryptographicHash>
#include <QSet>

namespace orbek::plan_edits {

// The title match is exact, case included: a worship item titled "Praise and Worship" counts as a
// lineup song. Renaming an item can therefore move it to the other column.
bool isLineupItem(const ServiceItem& item)
{
    return item.type == ServiceItemType::worship && item.title != kPraiseAndWorship;
}

QList<ServiceItem> plansColumn(const QList<ServiceItem>& items)
{
    QList<ServiceItem> out;
    for (const ServiceItem& item : items) {
        if (!isLineupItem(item))
            out.append(item);
    }
    return out;
}

QList<ServiceItem> lineupColumn(const QList<ServiceItem>& items)
{
    QList<ServiceItem> out;
    for (const ServiceItem& item : items) {
        if (isLineupItem(item))
            out.append(item);
    }
    return out;
}

void renumber(QList<ServiceItem>& items)
{
    for (int i = 0; i < items.size(); ++i)
        items[i].order = i;
}

namespace {

qsizetype indexOfId(const QList<ServiceItem>& items, const QString& id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

// Works out the move on the filtered column, then repeats it in the full list beside a neighbour
// from the same column. With P1, S1, P2, S2 (S being songs), moving lineup index 0 to 2 leaves S2
// as the column and a target of 1. That is past its end, so S1 goes in after S2: P1, P2, S2, S1.
bool moveInColumn(QList<ServiceItem>& items, bool lineup, int oldIndex, int newIndex)
{
    QList<ServiceItem> shown = lineup ? lineupColumn(items) : plansColumn(items);
    // newIndex may equal the column's size, which means the place after its last item; oldIndex
    // may not, as it must name an item.
    if (oldIndex < 0 || oldIndex >= shown.size() || newIndex < 0 || newIndex > shown.size())
        return false;
    const int target = int(list_reorder::targetIndex(oldIndex, newIndex));
    if (target == oldIndex)
        return false;
    const ServiceItem moved = shown.takeAt(oldIndex);
    items.removeAt(indexOfId(items, moved.id));
    if (target < shown.size())
        items.insert(indexOfId(items, shown.at(target).id), moved);
    else if (!shown.isEmpty())
        items.insert(indexOfId(items, shown.back().id) + 1, moved);
    else
        items.append(moved);
    renumber(items);
    return true;
}

bool duplicate(QList<ServiceItem>& items, const QString& id, const QString& newId)
{
    const qsizetype at = indexOfId(items, id);
    if (at < 0)
        return false;
    // newId is not compared with the ids in the list, so the caller has to pass an unused one.
    items.insert(at + 1, items.at(at).copyWith({.id = newId}));
    renumber(items);
    return true;
}

bool remove(QList<ServiceItem>& items, const QString& id)
{
    const qsizetype at = indexOfId(items, id);
    if (at < 0)
        return false;
    items.removeAt(at);
    renumber(items);
    return true;
}

bool replace(QList<ServiceItem>& items, const ServiceItem& item)
{
    const qsizetype at = indexOfId(items, item.id);
    if (at < 0)
        return false;
    // The whole item is taken over, its order included, and no renumbering follows, so the given
    // item should carry its current order.
    items[at] = item;
    return true;
}

// The first holder of an id keeps it. For the ids "a", "a" and "" the second and third items get
// fresh ids and the result is 2.
int makeIdsUnique(QList<ServiceItem>& items)
{
    QSet<QString> seen;
    int renamed = 0;
    for (ServiceItem& item : items) {
        if (item.id.isEmpty() || seen.contains(item.id)) {
            item = item.copyWith({.id = ServiceItem::makeId()});
            ++renamed;
        }
        seen.insert(item.id);
    }
    return renamed;
}

ServiceItem newItem(const QList<ServiceItem>& items)
{
    ServiceItem item;
    item.id = ServiceItem::makeId();
    // This is the index the item gets once the caller appends it: with three items present, the
    // order is 3.
    item.order = int(items.size());
    item.title = QStringLiteral("New Item");
    item.type = ServiceItemType::other;
    return item;
}

QStringList typeSuggestions(const QString& text)
{
    QStringList out;
    // Each label contains the empty string, so without this check an empty field would suggest all
    // types.
    if (text.isEmpty())
        return out;
    const QString needle = text.toLower();
    for (ServiceItemType type : allServiceItemTypes()) {
        const QString label = serviceItemTypeLabel(type);
        if (label.toLower().contains(needle))
            out << label;
    }
    return out;
}

ServiceItemType typeForLabel(const QString& label)
{
    for (ServiceItemType type : allServiceItemTypes()) {
        if (serviceItemTypeLabel(type) == label)
            return type;
    }
    return ServiceItemType::other;
}

std::optional<int> minutesFromText(const QString& text)
{
    bool ok = false;
    const int minutes = text.toInt(&ok);
    // A negative number is treated like unreadable text, while zero is a valid duration: "-5"
    // gives none, "0" gives 0.
    if (!ok || minutes < 0)
        return std::nullopt;
    return minutes;
}

ServiceItem withMinutes(const ServiceItem& item, std::optional<int> minutes)
{
    ServiceItem out = item;
    out.duration = minutes;
    return out;
}

const QStringList& roleSuggestionList()
{
    static const QStringList roles{"Worship Leader", "Backup Singer",   "Guitarist", "Drummer",
                                   "Keyboardist",    "Bassist",         "Usher",     "Multimedia",
                                   "Sound Engineer", "Camera Operator", "Lighting"};
    return roles;
}

const QStringList& teamSuggestionList()
{
    static const QStringList teams{"Praise & Worship", "Media", "Tech", "Ushering", "Hospitality", "General"};
    return teams;
}

QStringList roleSuggestions(const QString& text)
{
    QStringList out;
    // Trimming first lets " cam " find "Camera Operator".
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty())
        return out;
    for (const QString& role : roleSuggestionList()) {
        if (role.toLower().contains(needle))
            out << role;
    }
    return out;
}

std::optional<ServiceItem> withAssignee(const ServiceItem& item, const QString& userId)
{
    // An empty id is refused as well, since it would take one of the three places without naming
    // anyone.
    if (userId.isEmpty() || item.assigneeIds.contains(userId) || item.assigneeIds.size() >= kMaxAssignees)
        return std::nullopt;
    return item.copyWith({.assigneeIds = item.assigneeIds + QStringList{userId}});
}

std::optional<RosterItem> withAssignee(const RosterItem& role, const QString& userId)
{
    if (userId.isEmpty() || role.assigneeIds.contains(userId) || role.assigneeIds.size() >= kMaxAssignees)
        return std::nullopt;
    return role.copyWith({.assigneeIds = role.assigneeIds + QStringList{userId}});
}

ServiceItem withoutAssignee(const ServiceItem& item, const QString& userId)
{
    QStringList ids = item.assigneeIds;
    // Drops repeats of the id too; a user who was not assigned leaves the list unchanged.
    ids.removeAll(userId);
    return item.copyWith({.assigneeIds = ids});
}

RosterItem withoutAssignee(const RosterItem& role, const QString& userId)
{
    QStringList ids = role.assigneeIds;
    ids.removeAll(userId);
    return role.copyWith({.assigneeIds = ids});
}

RosterItem toggledWorshipLeader(const RosterItem& role)
{
    if (role.isWorshipLeader)
        return role.copyWith({.isWorshipLeader = false});
    return role.copyWith({.role = QStringLiteral("Worship Leader"),
                          .teamName = QStringLiteral("Praise and Worship"),
                          .isWorshipLeader = true});
}

RosterItem newRole()
{
    RosterItem role;
    role.id = RosterItem::makeId();
    role.role = QStringLiteral("New Role");
    return role;
}

bool moveRole(QList<RosterItem>& roster, int oldIndex, int newIndex)
{
    return list_reorder::apply(roster, oldIndex, newIndex);
}

// Goes by roster order and passes over starred roles without assignees, so moving roles can change
// who is returned.
std::optional<QString> worshipLeaderUserId(const QList<RosterItem>& roster)
{
    for (const RosterItem& role : roster) {
        if (role.isWorshipLeader && !role.assigneeIds.isEmpty())
            return role.assigneeIds.front();
    }
    return std::nullopt;
}

ServiceItem songItem(const QString& id, const QString& title, const QString& artist, int order,
                     const std::optional<QString>& key, const std::optional<QString>& sequence, const QString& songId,
                     const std::optional<QString>& assignee)
{
    ServiceItem item;
    item.id = id;
    item.title = title;
    // This type is what puts the item into the lineup column, see isLineupItem.
    item.type = ServiceItemType::worship;
    item.description = artist;
    item.order = order;
    item.duration = 5;
    item.key = key;
    item.sequence = sequence;
    item.songId = songId;
    if (assignee)
        item.assigneeIds = QStringList{*assignee};
    return item;
}

// The result depends on the two arguments alone, so the same song added twice in one millisecond
// gets the same id and the caller has to tell the two apart.
QString setlistSongItemId(qint64 ms, const QString& songId)
{
    // A stable hash: the first 8 hex digits of the id's SHA-1 (Qt's qHash is seeded per process).
    const QByteArray digest = QCryptographicHash::hash(songId.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QStringLiteral("item_song_") + QString::number(ms) + QLatin1Char('_') + QString::fromLatin1(digest);
}

} // namespace orbek::plan_edits
