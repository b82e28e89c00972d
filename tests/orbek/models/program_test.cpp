/*
 * Pins down how the parts of a stored service plan are read from JSON, changed by copies and
 * written back. Each entry passes through fromJson, which fills gaps with defaults and throws
 * JsonTypeError for most values of the wrong kind; toJson then writes the stored form, which must
 * read back as the same item. The list functions do this for a whole payload, where an item's
 * place in the array supplies its order and, if need be, its id. The last test builds a Program
 * from those lists and checks that its copy changes the keynotes alone.
 */
#include "orbek/models/plan_service_item.h"
#include "orbek/models/program.h"
#include "orbek/models/roster_item.h"

#include <gtest/gtest.h>

#include <limits>

namespace orbek {
namespace {

// The plan part of a service document's payload, as the planning tab stores it, beside keys that
// belong to other parts of the program.
const char* const servicePayload = R"json({
  "title": "Sunday Morning Service",
  "scheduledDate": "2024-03-10",
  "items": [
    {"id": "item_song_1710000000000", "title": "Great Is Thy Faithfulness", "type": "worship",
     "assigneeIds": ["user-maria"], "duration_seconds": 300, "description": "Thomas Chisholm",
     "key": "Eb", "sequence": "V1 C V2 C", "songId": "local_4b1f9d2e-0c3a-4e5f-8a7b-9c0d1e2f3a4b"},
    {"id": "item_1710000000500", "title": "Offering", "type": "offering", "assigneeIds": [],
     "duration_seconds": 420, "description": null, "key": null, "sequence": null, "songId": null},
    {"title": "Message", "type": "sermon", "duration_seconds": 2400}
  ],
  "roster": [
    {"id": "roster_1710000001000", "role": "Worship Leader", "teamName": "Worship", "isWorshipLeader": true,
     "assigneeIds": ["user-maria"]},
    {"id": "roster_1710000002000", "role": "Sound", "teamName": "Tech", "isWorshipLeader": false,
     "assigneeIds": ["user-jon", "user-ana"]}
  ],
  "keynotes": []
})json";

// Checks every type against one table row, so a new type needs a row here with its name, label,
// cloud word and the type that word reads back as.
TEST(ServiceItemTypeTest, NamesLabelsAndCloudWords)
{
    struct Row
    {
        ServiceItemType type;
        const char* name;
        const char* label;
        const char* cloudWord;
        // What the cloud word turns into when read again. It can differ from the type, because
        // five types share the word "generic".
        ServiceItemType fromCloud;
    };
    // The rows stand in enum order: the loop compares each row's index with both the enum's
    // integer value and the position in allServiceItemTypes().
    const Row rows[] = {
        {ServiceItemType::worship, "worship", "Worship", "song", ServiceItemType::worship},
        {ServiceItemType::scripture, "scripture", "Scripture", "reading", ServiceItemType::scripture},
        {ServiceItemType::prayer, "prayer", "Prayer", "prayer", ServiceItemType::prayer},
        {ServiceItemType::sermon, "sermon", "Sermon", "sermon", ServiceItemType::sermon},
        {ServiceItemType::announcement, "announcement", "Announcement", "generic", ServiceItemType::other},
        {ServiceItemType::offering, "offering", "Offering", "generic", ServiceItemType::other},
        {ServiceItemType::specialNumber, "specialNumber", "Special Number", "generic", ServiceItemType::other},
        {ServiceItemType::header, "header", "Header", "generic", ServiceItemType::other},
        {ServiceItemType::other, "other", "Other", "generic", ServiceItemType::other},
        {ServiceItemType::roster, "roster", "Roster Placeholder", "roster", ServiceItemType::roster},
    };
    // Fatal on purpose, since the loop indexes allServiceItemTypes() by row number and would run
    // past its end if the list were shorter than the table.
    ASSERT_EQ(allServiceItemTypes().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(allServiceItemTypes()[i], row.type);
        // Fixes the integer values too, so inserting or reordering types fails here even when the
        // table and the list still agree with each other.
        EXPECT_EQ(int(row.type), int(i));
        EXPECT_EQ(serviceItemTypeName(row.type), row.name);
        EXPECT_EQ(serviceItemTypeText(row.type), QString("ServiceItemType.") + row.name);
        EXPECT_EQ(serviceItemTypeLabel(row.type), row.label);
        EXPECT_EQ(serviceItemTypeFromName(row.name), row.type);
        EXPECT_EQ(serviceItemTypeCloudWord(row.type), row.cloudWord);
        // Going through the cloud word can lose the type: worship becomes "song" and comes back as
        // worship, while offering becomes "generic" and comes back as other.
        EXPECT_EQ(serviceItemTypeFromCloudWord(serviceItemTypeCloudWord(row.type)), row.fromCloud);
    }
    // Matching is exact and case-sensitive, and a word that is not known falls back to other
    // instead of failing.
    for (const char* word : {"generic", "Song", "hymn", ""})
        EXPECT_EQ(serviceItemTypeFromCloudWord(word), ServiceItemType::other) << word;
}

TEST(PlanServiceItemTest, EmptyEntryReadsAsDefaultsFromItsPosition)
{
    // The second argument is the entry's position in its list. With nothing stored, it yields both
    // the id "item_3" and the order 3.
    const ServiceItem item = ServiceItem::fromJson(Json::object(), 3);
    EXPECT_EQ(item.id, "item_3");
    EXPECT_EQ(item.title, "");
    EXPECT_EQ(item.type, ServiceItemType::other);
    EXPECT_TRUE(item.assigneeIds.isEmpty());
    // Durations are held in minutes but stored in seconds, so the default of 5 appears as 300 in
    // the written form below.
    EXPECT_EQ(item.duration, 5);
    EXPECT_EQ(item.order, 3);
    EXPECT_EQ(item.description, std::nullopt);
    EXPECT_EQ(item.songId, std::nullopt);
    EXPECT_EQ(item.key, std::nullopt);
    EXPECT_EQ(item.sequence, std::nullopt);
    // Unset optional fields are written as explicit nulls, not left out, and the order is absent
    // because the position in the list carries it.
    EXPECT_EQ(item.toJson(), Json::parse(R"json({"id": "item_3", "title": "", "type": "other", "assigneeIds": [],
        "duration_seconds": 300, "description": null, "key": null, "sequence": null, "songId": null})json"));

    // Nulls count as missing.
    EXPECT_EQ(ServiceItem::fromJson(Json::parse(R"json({"id": null, "title": null, "type": null,
        "assigneeIds": null, "duration_seconds": null})json"),
                                    0),
              ServiceItem::fromJson(Json::object(), 0));
}

TEST(PlanServiceItemTest, TypeIsTheExactMemberName)
{
    // Splices raw JSON text in as the value of "type", so a caller passes the quotes itself for a
    // text value and can also pass a number or an array.
    const auto typeOf = [](const char* typeJson) {
        return ServiceItem::fromJson(Json::parse(std::string(R"json({"type": )json") + typeJson + "}"), 0).type;
    };
    EXPECT_EQ(typeOf(R"("specialNumber")"), ServiceItemType::specialNumber);
    EXPECT_EQ(typeOf(R"("roster")"), ServiceItemType::roster);
    // Case matters here, and the cloud word "song" is not accepted either: stored plans use the
    // member names, a separate vocabulary from the cloud words.
    EXPECT_EQ(typeOf(R"("Sermon")"), ServiceItemType::other);
    EXPECT_EQ(typeOf(R"("song")"), ServiceItemType::other);
    // Not text: the item is kept, as `other`, rather than losing the whole plan.
    EXPECT_EQ(typeOf("3"), ServiceItemType::other);
    EXPECT_EQ(typeOf(R"(["worship"])"), ServiceItemType::other);
}

// The seconds are divided by 60 and rounded to the nearest minute, with halves going away from
// zero: 150 is 2.5 minutes and gives 3, and -90 is -1.5 and gives -2. Results beyond the range of
// int are held at its limits.
TEST(PlanServiceItemTest, SecondsRoundToWholeMinutes)
{
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    const struct
    {
        const char* seconds;
        int minutes;
        // Needs 64 bits: the largest int of minutes times 60 is 128849018820 seconds, so a
        // multiplication done in int would overflow.
        qint64 writtenBack;
    } rows[] = {
        {"150", 3, 180},
        {"149", 2, 120},
        {"90", 2, 120},
        {"89", 1, 60},
        {"0", 0, 0},
        {"29", 0, 0},
        {"30", 1, 60},
        {"-90", -2, -120},
        {"-89", -1, -60},
        {"90.0", 2, 120},
        {"89.9", 1, 60},
        {"1e300", intMax, qint64(intMax) * 60},
        {"-1e300", intMin, qint64(intMin) * 60},
        {"18446744073709551615", intMax, qint64(intMax) * 60},
    };
    // The last table row is the largest unsigned 64-bit number. It has to end at the upper limit
    // like 1e300; taken as a signed 64-bit value it would wrap to -1 and give 0 minutes.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        const ServiceItem item =
            ServiceItem::fromJson(Json::parse(std::string(R"json({"duration_seconds": )json") + row.seconds + "}"), 0);
        EXPECT_EQ(item.duration, row.minutes);
        EXPECT_EQ(item.toJson()["duration_seconds"], row.writtenBack);
        // Rounding happens once only. After the first read the stored seconds are a multiple of
        // 60, so 150 becomes 3 minutes, is written as 180 and stays 3 on later reads.
        EXPECT_EQ(ServiceItem::fromJson(item.toJson(), 0), item);
    }
}

TEST(PlanServiceItemTest, WritesKeysInOrderWithoutTheOrder)
{
    // Designated initializers must follow the declaration order of the struct, so these names
    // cannot be rearranged to match the order of the JSON keys.
    const ServiceItem item{.id = "item_song_1710000000000",
                           .title = "Great Is Thy Faithfulness",
                           .type = ServiceItemType::worship,
                           .assigneeIds = {"user-maria", "user-jon"},
                           .description = "Thomas Chisholm",
                           .order = 4,
                           .duration = 7,
                           .songId = "song-1",
                           .key = "Eb",
                           .sequence = "V1 C"};
    const Json written = item.toJson();
    EXPECT_EQ(written, Json::parse(R"json({"id": "item_song_1710000000000", "title": "Great Is Thy Faithfulness",
        "type": "worship", "assigneeIds": ["user-maria", "user-jon"], "duration_seconds": 420,
        "description": "Thomas Chisholm", "key": "Eb", "sequence": "V1 C", "songId": "song-1"})json"));
    // Read back at the position it is stored at, the item is the same.
    EXPECT_EQ(ServiceItem::fromJson(written, 4), item);
    // The same JSON read at another position takes that position as its order, so moving an entry
    // within the stored list is what reorders the plan.
    EXPECT_EQ(ServiceItem::fromJson(written, 0).order, 0);
}

TEST(PlanServiceItemTest, CopyReplacesOnlyGivenFields)
{
    const ServiceItem item{.id = "item_1",
                           .title = "Offering",
                           .type = ServiceItemType::offering,
                           .assigneeIds = {"user-a"},
                           .description = "Tithes",
                           .order = 2,
                           .duration = 8,
                           .songId = "song-x",
                           .key = "G",
                           .sequence = "C"};
    // An empty set of changes gives an equal item, which shows that each field left out is taken
    // from the original.
    EXPECT_EQ(item.copyWith({}), item);

    // An empty assignee list still counts as given and clears the assignees, whereas leaving the
    // field out would keep "user-a".
    const ServiceItem changed = item.copyWith({.title = "Offertory",
                                               .type = ServiceItemType::specialNumber,
                                               .assigneeIds = QStringList{},
                                               .order = 5,
                                               .duration = 3});
    EXPECT_EQ(changed.id, "item_1");
    EXPECT_EQ(changed.title, "Offertory");
    EXPECT_EQ(changed.type, ServiceItemType::specialNumber);
    EXPECT_TRUE(changed.assigneeIds.isEmpty());
    EXPECT_EQ(changed.order, 5);
    EXPECT_EQ(changed.duration, 3);
    // Never changed by a copy.
    EXPECT_EQ(changed.description, item.description);
    // The song link, key and sequence belong to the song chosen for the item, and a change of
    // title or type leaves them in place.
    EXPECT_EQ(changed.songId, item.songId);
    EXPECT_EQ(changed.key, item.key);
    EXPECT_EQ(changed.sequence, item.sequence);

    // A copy cannot clear the duration.
    EXPECT_EQ(item.copyWith({.duration = std::nullopt}).duration, 8);
    EXPECT_EQ(item.copyWith({.id = "item_2"}).id, "item_2");
}

// A null or absent value takes a default, but a present value of the wrong kind throws. Numbers in
// text are not converted, so "300" is refused as a duration, and one bad id among the assignees
// rejects the entry. Only the type is lenient, as the test of type names shows.
TEST(PlanServiceItemTest, WrongTypesFailTheRead)
{
    for (const char* entry :
         {R"json({"id": 5})json", R"json({"title": ["x"]})json", R"json({"assigneeIds": "user-a"})json",
          R"json({"assigneeIds": ["user-a", 7]})json", R"json({"duration_seconds": "300"})json",
          R"json({"songId": false})json", R"json(["not", "an", "object"])json", R"json("item")json"}) {
        EXPECT_THROW(ServiceItem::fromJson(Json::parse(entry), 0), JsonTypeError) << entry;
    }
}

// Roster entries follow the same rules as plan items, with null read as missing and wrong kinds
// refused, but fromJson gets no position here and so cannot derive an id from one.
TEST(RosterItemTest, DefaultsCopiesAndStoredForm)
{
    const RosterItem onlyRole = RosterItem::fromJson(Json::parse(R"json({"role": "Usher"})json"));
    EXPECT_EQ(onlyRole.id, "");
    EXPECT_EQ(onlyRole.role, "Usher");
    EXPECT_EQ(onlyRole.teamName, "General");
    EXPECT_FALSE(onlyRole.isWorshipLeader);
    EXPECT_TRUE(onlyRole.assigneeIds.isEmpty());
    // Comparing with a RosterItem built in code ties the reader's defaults to those of the struct,
    // so the two cannot drift apart unnoticed.
    EXPECT_EQ(RosterItem::fromJson(Json::parse(R"json({"id": null, "role": null, "teamName": null,
        "isWorshipLeader": null, "assigneeIds": null})json")),
              (RosterItem{.role = ""}));

    const RosterItem leader{.id = "roster_1710000001000",
                            .role = "Worship Leader",
                            .teamName = "Worship",
                            .isWorshipLeader = true,
                            .assigneeIds = {"user-maria"}};
    EXPECT_EQ(leader.toJson(), Json::parse(R"json({"id": "roster_1710000001000", "role": "Worship Leader",
        "teamName": "Worship", "isWorshipLeader": true, "assigneeIds": ["user-maria"]})json"));
    EXPECT_EQ(RosterItem::fromJson(leader.toJson()), leader);

    // False is a given value and replaces the leader's true. The change set therefore has to tell
    // "set to false" apart from "not given".
    const RosterItem moved = leader.copyWith({.teamName = "Band", .isWorshipLeader = false});
    EXPECT_EQ(moved.id, leader.id);
    EXPECT_EQ(moved.role, leader.role);
    EXPECT_EQ(moved.teamName, "Band");
    EXPECT_FALSE(moved.isWorshipLeader);
    EXPECT_EQ(moved.assigneeIds, leader.assigneeIds);
    EXPECT_EQ(leader.copyWith({}), leader);

    // A null in place of the whole assignee list reads as an empty list, but a null inside the
    // list is an entry of the wrong kind and throws.
    for (const char* entry : {R"json({"isWorshipLeader": "yes"})json", R"json({"assigneeIds": [null]})json",
                              R"json({"teamName": 1})json", R"json([])json"}) {
        EXPECT_THROW(RosterItem::fromJson(Json::parse(entry)), JsonTypeError) << entry;
    }
}

TEST(ServicePayloadTest, ReadsPlanAndRosterAndWritesThemBack)
{
    const Json payload = Json::parse(servicePayload);
    // The reader takes the whole payload and picks out its own list, leaving keys such as "title"
    // and "keynotes" alone.
    const QList<ServiceItem> items = ServiceItem::listFromPayload(payload);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].songId, "local_4b1f9d2e-0c3a-4e5f-8a7b-9c0d1e2f3a4b");
    EXPECT_EQ(items[0].order, 0);
    EXPECT_EQ(items[1].type, ServiceItemType::offering);
    // 420 stored seconds are 7 minutes, and the 2400 of the third entry are 40.
    EXPECT_EQ(items[1].duration, 7);
    EXPECT_EQ(items[2].id, "item_2"); // stored without an id: named by its position
    EXPECT_EQ(items[2].duration, 40);

    const QList<RosterItem> roster = RosterItem::listFromPayload(payload);
    ASSERT_EQ(roster.size(), 2);
    EXPECT_TRUE(roster[0].isWorshipLeader);
    EXPECT_EQ(roster[1].assigneeIds, QStringList({"user-jon", "user-ana"}));

    // Stored again, the lists read back the same; the first two entries are written exactly as stored.
    Json saved = payload;
    // Only the two lists are replaced in a copy of the payload, so the keys of other parts of the
    // program are kept when a plan is saved.
    saved[ServiceItem::payloadKey] = ServiceItem::toJsonList(items);
    saved[RosterItem::payloadKey] = RosterItem::toJsonList(roster);
    // The third item is left out of this comparison because it gains keys when written: the id
    // "item_2", an empty assignee list and nulls for the unset fields.
    EXPECT_EQ(saved["items"][0], payload["items"][0]);
    EXPECT_EQ(saved["items"][1], payload["items"][1]);
    EXPECT_EQ(saved["roster"], payload["roster"]);
    EXPECT_EQ(ServiceItem::listFromPayload(saved), items);
    EXPECT_EQ(RosterItem::listFromPayload(saved), roster);
}

// A missing or null list means an empty plan or roster, while a list of another kind throws, so
// damaged data is not mistaken for an empty plan.
TEST(ServicePayloadTest, MissingListsAreEmptyAndBadListsFail)
{
    EXPECT_TRUE(ServiceItem::listFromPayload(Json::parse(R"json({"title": "New"})json")).isEmpty());
    EXPECT_TRUE(RosterItem::listFromPayload(Json::parse(R"json({"items": null, "roster": null})json")).isEmpty());
    EXPECT_TRUE(ServiceItem::listFromPayload(Json::parse(R"json({"items": []})json")).isEmpty());
    // A default-made Json is null, so the writer has to start from an array for an empty list to
    // be stored as one.
    EXPECT_TRUE(ServiceItem::toJsonList({}).is_array());

    EXPECT_THROW(ServiceItem::listFromPayload(Json::parse(R"json({"items": {"id": "item_1"}})json")), JsonTypeError);
    // An empty object is a valid entry, so it is the 3 that throws. One bad entry fails the whole
    // list; it is not skipped.
    EXPECT_THROW(ServiceItem::listFromPayload(Json::parse(R"json({"items": [{}, 3]})json")), JsonTypeError);
    EXPECT_THROW(RosterItem::listFromPayload(Json::parse(R"json({"roster": "Usher"})json")), JsonTypeError);
}

TEST(PlanIdsTest, FreshIdsCarryTheirPrefixAndDiffer)
{
    // The two ids are made back to back, so a time stamp alone could repeat; something besides the
    // clock reading has to keep them apart.
    const QString a = ServiceItem::makeId();
    const QString b = ServiceItem::makeId();
    EXPECT_TRUE(a.startsWith("item_"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(ServiceItem::makeSongId().startsWith("item_song_"));
    const QString r1 = RosterItem::makeId();
    EXPECT_TRUE(r1.startsWith("roster_"));
    EXPECT_NE(r1, RosterItem::makeId());
}

TEST(ProgramTest, CopyTakesNewKeynotesAndKeepsEverythingElse)
{
    const QDateTime built(QDate(2024, 3, 1), QTime(8, 0), Qt::LocalTime);
    // Both lists come from the shared payload, so the copy has real items and roster entries that
    // it could lose.
    const Program program(QString("9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c"), "Sunday Morning Service", built, built,
                          QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::LocalTime), QTime(9, 0), QTime(11, 30),
                          ServiceItem::listFromPayload(Json::parse(servicePayload)),
                          RosterItem::listFromPayload(Json::parse(servicePayload)), std::nullopt, false);

    const Json keynotes = Json::parse(R"json([{"id": "folder_lineup", "name": "Lineup", "items": []}])json");
    const Program withKeynotes = program.copyWith(keynotes);
    EXPECT_EQ(withKeynotes.keynotes, keynotes);
    EXPECT_EQ(withKeynotes.id, program.id);
    EXPECT_EQ(withKeynotes.items, program.items);
    EXPECT_EQ(withKeynotes.roster, program.roster);
    EXPECT_EQ(withKeynotes.endTime, QTime(11, 30));
    // Comparing whole programs also covers the fields not checked one by one above, such as the
    // name and the dates.
    Program expected = program;
    expected.keynotes = keynotes;
    EXPECT_EQ(withKeynotes, expected);

    // Null or nothing keeps the keynotes held.
    EXPECT_EQ(withKeynotes.copyWith(std::nullopt).keynotes, keynotes);
    // A Json holding null is a different argument from std::nullopt, yet both mean "no new
    // keynotes", so passing null cannot be used to clear them.
    EXPECT_EQ(withKeynotes.copyWith(Json()).keynotes, keynotes);
}

} // namespace
} // namespace orbek
