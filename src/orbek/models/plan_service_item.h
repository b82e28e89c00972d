#pragma once

// The planning view's item (orbek::ServiceItem) and its kinds. The backend's row of
// "service_items" is the different class orbek::models::ServiceItem.

#include "common/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orbek {

// The order is significant: it is each member's index.
enum class ServiceItemType
{
    worship,
    scripture,
    prayer,
    sermon,
    announcement,
    offering,
    specialNumber,
    header,
    other,
    roster,
};

// Every member, in index order.
const std::array<ServiceItemType, 10>& allServiceItemTypes();
// The stored form: the bare member name ("specialNumber").
QString serviceItemTypeName(ServiceItemType type);
// "ServiceItemType." followed by the member name.
QString serviceItemTypeText(ServiceItemType type);
// The text that names the kind to the user ("Special Number").
QString serviceItemTypeLabel(ServiceItemType type);
// The member whose name equals the text exactly; `other` for any other text.
ServiceItemType serviceItemTypeFromName(const QString& name);
// The "type" word of a cloud item row: worship "song", scripture "reading", prayer "prayer",
// sermon "sermon", roster "roster"; every other kind "generic".
QString serviceItemTypeCloudWord(ServiceItemType type);
// The inverse of serviceItemTypeCloudWord; any other word (including "generic") gives `other`.
ServiceItemType serviceItemTypeFromCloudWord(const QString& word);

// One item of a service plan. Never changed in place: a change builds a new item (copyWith).
struct ServiceItem
{
    QString id{};    // "item_" + milliseconds for a new item, "item_song_" + milliseconds for a song
    QString title{}; // for a song item, the song title
    ServiceItemType type = ServiceItemType::other;
    QStringList assigneeIds{};            // user ids of the members assigned to the item
    std::optional<QString> description{}; // for a song item, the song's artist
    int order = 0;                        // position in the plan, from 0
    std::optional<int> duration{};        // minutes; written as 5 when none
    std::optional<QString> songId{};      // a cloud song id, or "local_" + a local song's id
    std::optional<QString> key{};
    std::optional<QString> sequence{};

    // The fields copyWith may replace; a field left empty keeps the old value, so a copy never
    // clears `duration`. description, songId, key and sequence are always taken over.
    struct Changes
    {
        std::optional<QString> id{};
        std::optional<QString> title{};
        std::optional<ServiceItemType> type{};
        std::optional<QStringList> assigneeIds{};
        std::optional<int> order{};
        std::optional<int> duration{};
    };
    // item.copyWith({.title = "Offering", .duration = 10})
    ServiceItem copyWith(const Changes& changes) const;

    // Keys "id", "title", "type" (member name), "assigneeIds", "duration_seconds" (minutes × 60, 300
    // without a duration), "description", "key", "sequence", "songId". The order is not written: a
    // stored list's positions stand for it.
    Json toJson() const;
    // Reads one entry of a stored list at position `index`: a missing id becomes "item_" + index, a
    // missing title "", a missing or unknown type (or one that is not text) `other`, seconds are
    // rounded to whole minutes (halves away from zero; 5 when missing), order = index.
    // Throws JsonTypeError for an entry that is no object or a key of the wrong type.
    static ServiceItem fromJson(const Json& map, int index);

    // The key of the plan in a service document's payload.
    static constexpr const char* payloadKey = "items";
    // The plan stored in a payload; a missing or null key is an empty plan.
    static QList<ServiceItem> listFromPayload(const Json& payload);
    static Json toJsonList(const QList<ServiceItem>& items);

    // Fresh ids, unique within the process.
    static QString makeId();     // "item_" + milliseconds
    static QString makeSongId(); // "item_song_" + milliseconds

    bool operator==(const ServiceItem&) const = default;
};

} // namespace orbek
