// Reads JSON text as every cloud record and every plan entry. Documented read errors are normal;
// anything read must come back equal from what it writes (in memory and through text).
#include "common/json_parse.h"
#include "models/album.h"
#include "models/artist.h"
#include "models/branch.h"
#include "models/iso_time.h"
#include "models/organization.h"
#include "models/service.h"
#include "models/service_assignment.h"
#include "models/service_item.h"
#include "models/setlist.h"
#include "models/song.h"
#include "models/user_profile.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/models/roster_item.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using orbek::Json;
using namespace orbek::models;

namespace {

[[noreturn]] void broken(const char* what, const Json& input)
{
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", what, input.dump().c_str());
    std::abort();
}

// Runs one reader; false when the input is rejected with a documented read error.
template <typename F> bool tryRead(F&& read)
{
    try {
        read();
        return true;
    } catch (const orbek::JsonTypeError&) {
    } catch (const orbek::JsonMissingKeyError&) {
    } catch (const DateFormatError&) {
    }
    return false;
}

// Values that JSON text cannot carry (a number beyond a double's range reads as infinity and is
// written as null) are the parser's matter, not the records': such inputs skip the text check.
bool textStable(const Json& input)
{
    try {
        return Json::parse(input.dump()) == input;
    } catch (const Json::exception&) {
        return false;
    }
}

// Written, the record reads back as `expected`, both from the map and from its text.
template <typename T> void checkRoundTrip(const T& record, const T& expected, const Json& input)
{
    const Json written = record.toJson();
    T again;
    if (!tryRead([&] { again = T::fromJson(written); }))
        broken("a written record is rejected", input);
    if (!(again == expected))
        broken("read -> write -> read changed the record", input);
    if (!textStable(input))
        return;
    T fromText;
    if (!tryRead([&] { fromText = T::fromJson(Json::parse(written.dump())); }))
        broken("a written record's text is rejected", input);
    if (!(fromText == expected))
        broken("the written text reads as another record", input);
}

// Records whose writer sends every key.
template <typename T> void fullRecord(const Json& input)
{
    T record;
    if (tryRead([&] { record = T::fromJson(input); }))
        checkRoundTrip(record, record, input);
}

// Album, Artist and Setlist leave out their backend times and an empty id.
template <typename T> void libraryRecord(const Json& input)
{
    T record;
    if (!tryRead([&] { record = T::fromJson(input); }))
        return;
    if (record.id.isEmpty()) {
        if (record.toJson().contains("id"))
            broken("an empty id is written", input);
        return;
    }
    T expected = record;
    expected.createdAt.reset();
    expected.updatedAt.reset();
    checkRoundTrip(record, expected, input);
}

void planEntries(const Json& input)
{
    orbek::ServiceItem item;
    if (tryRead([&] { item = orbek::ServiceItem::fromJson(input, 7); })) {
        orbek::ServiceItem again;
        if (!tryRead([&] { again = orbek::ServiceItem::fromJson(item.toJson(), 7); }) || !(again == item))
            broken("plan item read -> write -> read", input);
    }
    orbek::RosterItem role;
    if (tryRead([&] { role = orbek::RosterItem::fromJson(input); })) {
        orbek::RosterItem again;
        if (!tryRead([&] { again = orbek::RosterItem::fromJson(role.toJson()); }) || !(again == role))
            broken("roster role read -> write -> read", input);
    }
    if (input.is_object()) {
        QList<orbek::ServiceItem> items;
        if (tryRead([&] { items = orbek::ServiceItem::listFromPayload(input); })) {
            Json payload = Json::object();
            payload[orbek::ServiceItem::payloadKey] = orbek::ServiceItem::toJsonList(items);
            QList<orbek::ServiceItem> again;
            if (!tryRead([&] { again = orbek::ServiceItem::listFromPayload(payload); }) || again != items)
                broken("plan list read -> write -> read", input);
        }
        QList<orbek::RosterItem> roster;
        if (tryRead([&] { roster = orbek::RosterItem::listFromPayload(input); })) {
            Json payload = Json::object();
            payload[orbek::RosterItem::payloadKey] = orbek::RosterItem::toJsonList(roster);
            QList<orbek::RosterItem> again;
            if (!tryRead([&] { again = orbek::RosterItem::listFromPayload(payload); }) || again != roster)
                broken("roster list read -> write -> read", input);
        }
    }
}

void isoText(const Json& input)
{
    if (!input.is_string())
        return;
    const auto parsed = parseIsoDateTime(QString::fromStdString(input.get<std::string>()));
    if (!parsed)
        return;
    if (!parsed->isValid())
        broken("a parsed date-time is invalid", input);
    const auto again = parseIsoDateTime(formatIsoDateTime(*parsed));
    if (!again || !sameDateTime(*again, *parsed))
        broken("date-time read -> write -> read", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json input;
    try {
        input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Json::exception&) { // parse errors and numbers beyond a double's range
        return 0;
    }
    fullRecord<Song>(input);
    fullRecord<Service>(input);
    fullRecord<ServiceItem>(input);
    fullRecord<ServiceAssignment>(input);
    fullRecord<Organization>(input);
    fullRecord<Branch>(input);
    fullRecord<UserProfile>(input);
    libraryRecord<Album>(input);
    libraryRecord<Artist>(input);
    libraryRecord<Setlist>(input);
    planEntries(input);
    isoText(input);
    return 0;
}
