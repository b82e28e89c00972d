/*
 * Converts service plan items between their in-memory form and the JSON of a plan payload, and
 * maps item kinds to stored names, labels and cloud words. One table supplies the names and
 * labels, so writing and reading a kind use the same spelling. listFromPayload feeds each array
 * entry and its position to fromJson, which reads minutes and assignees through the local helpers;
 * toJsonList is the way back. Position in the array is what carries the order between the two.
 */
#include "orbek/models/plan_service_item.h"

#include "common/unique_id.h"

#include <cmath>
#include <limits>

namespace orbek {

namespace {

struct TypeInfo
{
    ServiceItemType type;
    const char* name;
    const char* label;
};

// Rows must stand in the order of the enum, because info() uses the member's value as the row
// number without searching. A new kind needs its row at the same position and a larger array size.
constexpr std::array<TypeInfo, 10> typeInfos{{
    {ServiceItemType::worship, "worship", "Worship"},
    {ServiceItemType::scripture, "scripture", "Scripture"},
    {ServiceItemType::prayer, "prayer", "Prayer"},
    {ServiceItemType::sermon, "sermon", "Sermon"},
    {ServiceItemType::announcement, "announcement", "Announcement"},
    {ServiceItemType::offering, "offering", "Offering"},
    {ServiceItemType::specialNumber, "specialNumber", "Special Number"},
    {ServiceItemType::header, "header", "Header"},
    {ServiceItemType::other, "other", "Other"},
    {ServiceItemType::roster, "roster", "Roster Placeholder"},
}};

// A value outside the enum, such as 12 from a cast, yields the row of `other` instead of reading
// past the table.
const TypeInfo& info(ServiceItemType type)
{
    const auto index = std::size_t(type);
    return index < typeInfos.size() ? typeInfos[index] : typeInfos[std::size_t(ServiceItemType::other)];
}

// The limits are compared as doubles before the cast, since converting a double that does not fit
// an int is undefined behaviour.
int clampToInt(double minutes)
{
    if (minutes >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (minutes <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(minutes);
}

int clampToInt(qint64 minutes)
{
    if (minutes > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (minutes < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(minutes);
}

// Seconds to whole minutes, halves away from zero (90 gives 2, 89 gives 1, -90 gives -2). Integers
// are divided exactly; minutes beyond the int range are clamped to it.
std::optional<int> readMinutes(const Json& map, const char* key)
{
    const Json* v = json::find(map, key);
    if (!v)
        return std::nullopt;
    // This test must precede the signed read: is_number_integer() is also true for unsigned
    // values, and one above the qint64 range would turn negative there.
    if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<int>::max();
    if (v->is_number_integer()) {
        const qint64 seconds = v->get<qint64>();
        // Division truncates toward zero and the remainder keeps the sign of the seconds, hence
        // the two mirrored tests. For -100 the quotient is -1 and the rest -40, giving -2. Adding
        // 30 before dividing could overflow near the qint64 limits.
        qint64 minutes = seconds / 60;
        const qint64 rest = seconds % 60;
        if (rest >= 30)
            ++minutes;
        else if (rest <= -30)
            --minutes;
        return clampToInt(minutes);
    }
    // std::round also takes halves away from zero, so 150.0 gives 3 just as the integer 150 does.
    if (v->is_number_float())
        return clampToInt(std::round(v->get<double>() / 60.0));
    throw JsonTypeError(key, "a number of seconds", *v);
}

QStringList readStringList(const Json& map, const char* key)
{
    QStringList list;
    if (const Json* array = json::findArray(map, key)) {
        for (const Json& entry : *array) {
            // A single entry that is not text rejects the whole list; no shortened list is
            // returned.
            if (!entry.is_string())
                throw JsonTypeError(key, "a list of text", entry);
            list << json::toQString(entry.get_ref<const std::string&>());
        }
    }
    return list;
}

Json stringList(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& s : list)
        array.push_back(json::toStd(s));
    return array;
}

} // namespace

const std::array<ServiceItemType, 10>& allServiceItemTypes()
{
    // Built from the table on the first call and kept for the life of the process, so the returned
    // reference stays valid.
    static const std::array<ServiceItemType, 10> all = [] {
        std::array<ServiceItemType, 10> types{};
        for (std::size_t i = 0; i < typeInfos.size(); ++i)
            types[i] = typeInfos[i].type;
        return types;
    }();
    return all;
}

QString serviceItemTypeName(ServiceItemType type)
{
    return QString::fromLatin1(info(type).name);
}

QString serviceItemTypeText(ServiceItemType type)
{
    return QStringLiteral("ServiceItemType.") + serviceItemTypeName(type);
}

QString serviceItemTypeLabel(ServiceItemType type)
{
    return QString::fromLatin1(info(type).label);
}

ServiceItemType serviceItemTypeFromName(const QString& name)
{
    for (const TypeInfo& t : typeInfos) {
        if (name == QLatin1String(t.name))
            return t.type;
    }
    return ServiceItemType::other;
}

// Several kinds share "generic", so the trip through the cloud word loses them: announcement
// becomes "generic" and comes back as `other`.
QString serviceItemTypeCloudWord(ServiceItemType type)
{
    switch (type) {
    case ServiceItemType::worship:
        return QStringLiteral("song");
    case ServiceItemType::scripture:
        return QStringLiteral("reading");
    case ServiceItemType::prayer:
        return QStringLiteral("prayer");
    case ServiceItemType::sermon:
        return QStringLiteral("sermon");
    case ServiceItemType::roster:
        return QStringLiteral("roster");
    default:
        return QStringLiteral("generic");
    }
}

ServiceItemType serviceItemTypeFromCloudWord(const QString& word)
{
    if (word == QLatin1String("song"))
        return ServiceItemType::worship;
    if (word == QLatin1String("reading"))
        return ServiceItemType::scripture;
    if (word == QLatin1String("prayer"))
        return ServiceItemType::prayer;
    if (word == QLatin1String("sermon"))
        return ServiceItemType::sermon;
    if (word == QLatin1String("roster"))
        return ServiceItemType::roster;
    return ServiceItemType::other;
}

ServiceItem ServiceItem::copyWith(const Changes& changes) const
{
    // Starting from a full copy is what carries over the fields that Changes does not list.
    ServiceItem copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.type)
        copy.type = *changes.type;
    if (changes.assigneeIds)
        copy.assigneeIds = *changes.assigneeIds;
    if (changes.order)
        copy.order = *changes.order;
    if (changes.duration)
        copy.duration = changes.duration;
    return copy;
}

Json ServiceItem::toJson() const
{
    Json j = Json::object();
    j["id"] = json::toStd(id);
    j["title"] = json::toStd(title);
    j["type"] = json::toStd(serviceItemTypeName(type));
    j["assigneeIds"] = stringList(assigneeIds);
    // Widening to qint64 before multiplying keeps large durations exact: 40000000 minutes are
    // 2400000000 seconds, too many for a 32-bit int. An item without a duration is written as 300
    // and therefore reads back with 5 minutes, not with none.
    j["duration_seconds"] = qint64(duration.value_or(5)) * 60;
    j["description"] = json::nullable(description);
    j["key"] = json::nullable(key);
    j["sequence"] = json::nullable(sequence);
    j["songId"] = json::nullable(songId);
    return j;
}

ServiceItem ServiceItem::fromJson(const Json& map, int index)
{
    json::expectObject(map, "plan item");
    ServiceItem item;
    // Readers only meet the member names toJson writes; anything else, text or not, is `other`.
    const Json* type = json::find(map, "type");
    item.type = (type && type->is_string())
                    ? serviceItemTypeFromName(json::toQString(type->get_ref<const std::string&>()))
                    : ServiceItemType::other;
    // The substitute id depends on position alone: the third entry becomes "item_2", and would get
    // another id if it were read from a different place.
    item.id = json::readOptionalString(map, "id").value_or(QStringLiteral("item_") + QString::number(index));
    item.title = json::readString(map, "title");
    item.assigneeIds = readStringList(map, "assigneeIds");
    item.duration = readMinutes(map, "duration_seconds").value_or(5);
    item.description = json::readOptionalString(map, "description");
    item.key = json::readOptionalString(map, "key");
    item.sequence = json::readOptionalString(map, "sequence");
    item.songId = json::readOptionalString(map, "songId");
    item.order = index;
    return item;
}

// Entries are numbered from 0 in array order. An exception from one entry leaves the function, so
// a plan is returned whole or not at all.
QList<ServiceItem> ServiceItem::listFromPayload(const Json& payload)
{
    QList<ServiceItem> items;
    if (const Json* array = json::findArray(payload, payloadKey)) {
        int index = 0;
        for (const Json& entry : *array)
            items << fromJson(entry, index++);
    }
    return items;
}

// Writes the items as the list holds them without looking at their `order` values. The list must
// already be in plan order, because reading assigns `order` from the position.
Json ServiceItem::toJsonList(const QList<ServiceItem>& items)
{
    Json array = Json::array();
    for (const ServiceItem& item : items)
        array.push_back(item.toJson());
    return array;
}

QString ServiceItem::makeId()
{
    return UniqueId::make(QStringLiteral("item_"));
}

QString ServiceItem::makeSongId()
{
    return UniqueId::make(QStringLiteral("item_song_"));
}

} // namespace orbek
