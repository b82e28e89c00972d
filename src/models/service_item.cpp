/*
 * Converts one entry of a service's running order between its JSON row and a struct, and hashes
 * it. Numbers are read leniently, with fractions cut off, whereas the list of extra assignees is
 * strict and one wrong element rejects the whole row. On writing, absent optionals become null but
 * the assignee list is always an array.
 */
#include "models/service_item.h"

#include "models/row_fields.h"

namespace orbek::models {

ServiceItem ServiceItem::fromJson(const Json& row)
{
    json::expectObject(row, "service item");
    ServiceItem item;
    item.id = json::requireString(row, "id");
    item.serviceId = json::requireString(row, "service_id");
    item.title = json::requireString(row, "title");
    item.type = json::readString(row, "type", QStringLiteral("generic"));
    item.description = json::readOptionalString(row, "description");
    // A duration of 90.7 is read as 90; a missing one stays empty, which is not the same as 0.
    item.durationSeconds = fields::readOptionalTruncatedInt(row, "duration_seconds");
    // Unlike the duration, a missing index becomes 0, so after reading it cannot be told from a
    // real 0.
    item.orderIndex = fields::readOptionalTruncatedInt(row, "order_index").value_or(0);
    item.songId = json::readOptionalString(row, "song_id");
    item.assignedTo = json::readOptionalString(row, "assigned_to");
    if (const Json* extra = json::findArray(row, "extra_assignees")) {
        for (const Json& member : *extra) {
            // The error is given the whole list rather than the one bad element, since the list is
            // what the key names.
            if (!member.is_string())
                throw JsonTypeError("extra_assignees", "a list of strings", *extra);
            item.extraAssignees << json::toQString(member.get<std::string>());
        }
    }
    item.key = json::readOptionalString(row, "key");
    item.sequence = json::readOptionalString(row, "sequence");
    return item;
}

Json ServiceItem::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["service_id"] = value(serviceId);
    j["title"] = value(title);
    j["type"] = value(type);
    j["description"] = value(description);
    j["duration_seconds"] = value(durationSeconds);
    j["order_index"] = orderIndex;
    j["song_id"] = value(songId);
    j["assigned_to"] = value(assignedTo);
    // An empty list is written as [], not null, and order is kept because the position of an
    // assignee carries meaning.
    Json extra = Json::array();
    for (const QString& member : extraAssignees)
        extra.push_back(json::toStd(member));
    j["extra_assignees"] = std::move(extra);
    j["key"] = value(key);
    j["sequence"] = value(sequence);
    return j;
}

// The assignees are joined into one text for hashing, so the lists "a,b" and "a", "b" collide.
// That is harmless, because operator== compares the lists themselves.
size_t qHash(const ServiceItem& i, size_t seed)
{
    return fields::Hasher(seed)
        .add(i.id)
        .add(i.serviceId)
        .add(i.title)
        .add(i.type)
        .add(i.description)
        .add(i.durationSeconds)
        .add(i.orderIndex)
        .add(i.songId)
        .add(i.assignedTo)
        .add(i.extraAssignees.join(QLatin1Char(',')))
        .add(i.key)
        .add(i.sequence)
        .result();
}

} // namespace orbek::models
