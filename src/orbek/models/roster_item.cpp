/*
 * Copies roster roles with changes and converts them to and from JSON, singly or as the list in a
 * service payload. The list functions call the single-role ones for each entry, so the key names
 * and defaults live in one place.
 */
#include "orbek/models/roster_item.h"

#include "common/unique_id.h"

namespace orbek {

RosterItem RosterItem::copyWith(const Changes& changes) const
{
    // Starts from a full copy, so the id and the fields left out of changes carry over. The tests
    // below ask whether a field is set, not what it holds: an empty assigneeIds list clears the
    // members, and false removes the leader mark.
    RosterItem copy = *this;
    if (changes.role)
        copy.role = *changes.role;
    if (changes.teamName)
        copy.teamName = *changes.teamName;
    if (changes.isWorshipLeader)
        copy.isWorshipLeader = *changes.isWorshipLeader;
    if (changes.assigneeIds)
        copy.assigneeIds = *changes.assigneeIds;
    return copy;
}

Json RosterItem::toJson() const
{
    Json assignees = Json::array();
    for (const QString& s : assigneeIds)
        assignees.push_back(json::toStd(s));
    Json j = Json::object();
    j["id"] = json::toStd(id);
    j["role"] = json::toStd(role);
    j["teamName"] = json::toStd(teamName);
    j["isWorshipLeader"] = isWorshipLeader;
    j["assigneeIds"] = std::move(assignees);
    return j;
}

RosterItem RosterItem::fromJson(const Json& map)
{
    json::expectObject(map, "roster role");
    RosterItem item;
    item.id = json::readString(map, "id");
    item.role = json::readString(map, "role");
    item.teamName = json::readString(map, "teamName", QStringLiteral("General"));
    item.isWorshipLeader = json::readBool(map, "isWorshipLeader", false);
    if (const Json* array = json::findArray(map, "assigneeIds")) {
        for (const Json& entry : *array) {
            // One entry that is not text rejects the whole role, and through listFromPayload the
            // whole roster, rather than dropping a member silently.
            if (!entry.is_string())
                throw JsonTypeError("assigneeIds", "a list of text", entry);
            item.assigneeIds << json::toQString(entry.get_ref<const std::string&>());
        }
    }
    return item;
}

QList<RosterItem> RosterItem::listFromPayload(const Json& payload)
{
    QList<RosterItem> roster;
    if (const Json* array = json::findArray(payload, payloadKey)) {
        for (const Json& entry : *array)
            roster << fromJson(entry);
    }
    return roster;
}

Json RosterItem::toJsonList(const QList<RosterItem>& roster)
{
    // An empty roster is written as [] and not as null.
    Json array = Json::array();
    for (const RosterItem& item : roster)
        array.push_back(item.toJson());
    return array;
}

QString RosterItem::makeId()
{
    return UniqueId::make(QStringLiteral("roster_"));
}

} // namespace orbek
