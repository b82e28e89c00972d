/*
 * Feeds JSON rows through each record type's fromJson and toJson and compares the result with
 * hand-written JSON, then probes defaults, number rules, rejected rows, equality, hashes and
 * copies. Raw string constants hold a row and, where the two differ, the expected output. Tables
 * of cases pair those strings with function pointers, so one parameterised test body serves many
 * record types. The date-time parser and formatter under the records get their own tables. Tests
 * that depend on local time first switch the process's zone through a guard object, which puts the
 * old zone back when the test ends.
 */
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

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

namespace orbek::models {
namespace {

// Rows as the backend returns them: its own column order, extra columns, timestamps with
// microseconds and an offset.
const char* const songRow = R"json({
  "id": "3f9c1c2e-5b7a-4c51-9d0e-2a7f1b6c8d41",
  "title": "Great Is Thy Faithfulness",
  "artist": "Thomas Chisholm",
  "content": "[Verse 1]\nD        G       D\nGreat is Thy faithfulness",
  "key": "D",
  "status": "approved",
  "bpm": 72,
  "songwriters": "Thomas O. Chisholm, William M. Runyan",
  "copyright": "Public Domain",
  "contributor_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "parent_song_id": null,
  "version_name": null,
  "time_signature": "3/4",
  "sequence": "V1 C V2 C V3 C",
  "artist_id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "album_id": null,
  "avatar_url": "https://demo.supabase.co/storage/v1/object/public/songs/1710000000000_faithfulness.jpg",
  "claimed_by_user_id": null,
  "created_at": "2024-03-01T09:15:22.481932+00:00"
})json";

// Unlike the row, this has no created_at, and bpm and status sit at other places. Nulls such as
// parent_song_id stay as explicit nulls. Moving a line here changes what the test demands, because
// the position of each key is part of the comparison.
const char* const songWritten = R"json({
  "id": "3f9c1c2e-5b7a-4c51-9d0e-2a7f1b6c8d41",
  "title": "Great Is Thy Faithfulness",
  "artist": "Thomas Chisholm",
  "content": "[Verse 1]\nD        G       D\nGreat is Thy faithfulness",
  "key": "D",
  "songwriters": "Thomas O. Chisholm, William M. Runyan",
  "copyright": "Public Domain",
  "contributor_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "parent_song_id": null,
  "version_name": null,
  "bpm": 72,
  "time_signature": "3/4",
  "sequence": "V1 C V2 C V3 C",
  "artist_id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "album_id": null,
  "avatar_url": "https://demo.supabase.co/storage/v1/object/public/songs/1710000000000_faithfulness.jpg",
  "status": "approved",
  "claimed_by_user_id": null
})json";

// The fraction .123456 is longer than a QTime can hold; FieldsOfARealRow expects it to be read as
// 123 milliseconds. Changing this time means changing that test as well.
const char* const albumRow = R"json({
  "id": "c0ffee00-2222-4c3d-9e5f-7a9b1c3d5e7f",
  "name": "Hymns of Faith",
  "artist_id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "avatar_url": null,
  "cover_url": "https://demo.supabase.co/storage/v1/object/public/albums/1710000000000_cover.png",
  "release_year": 2019,
  "description": "Classic hymns, new arrangements",
  "created_at": "2024-01-10T12:00:00.123456+00:00",
  "updated_at": "2024-02-11T08:30:00+00:00"
})json";

// Both times are gone, since an album reads them but does not send them. The null avatar_url is
// still written, so an empty optional column is not the same as one left out.
const char* const albumWritten = R"json({
  "id": "c0ffee00-2222-4c3d-9e5f-7a9b1c3d5e7f",
  "name": "Hymns of Faith",
  "artist_id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "avatar_url": null,
  "cover_url": "https://demo.supabase.co/storage/v1/object/public/albums/1710000000000_cover.png",
  "release_year": 2019,
  "description": "Classic hymns, new arrangements"
})json";

// created_at carries one fractional digit and a +08:00 offset, so reading it exercises both:
// 16:45:10.5 there is 08:45:10.500 UTC. The null updated_at has to come back as an empty optional.
const char* const artistRow = R"json({
  "id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "name": "Grace Worship",
  "type": "band",
  "avatar_url": "https://demo.supabase.co/storage/v1/object/public/artists/avatar_1710000000000.jpg",
  "biography": "A worship collective from Manila.",
  "home_church": "Grace Community Church",
  "youtube_link": null,
  "spotify_link": "https://open.spotify.com/artist/xyz",
  "instagram_link": null,
  "created_at": "2023-11-05T16:45:10.5+08:00",
  "updated_at": null
})json";

// The three link columns keep their places whether they are null or filled, and neither time is
// written.
const char* const artistWritten = R"json({
  "id": "a7c9e1f3-1111-4b2c-8d4e-6f8a0b2c4d6e",
  "name": "Grace Worship",
  "type": "band",
  "avatar_url": "https://demo.supabase.co/storage/v1/object/public/artists/avatar_1710000000000.jpg",
  "biography": "A worship collective from Manila.",
  "home_church": "Grace Community Church",
  "youtube_link": null,
  "spotify_link": "https://open.spotify.com/artist/xyz",
  "instagram_link": null
})json";

// SetlistVisibilityAndCopy needs the visibility to be "public" here, and it also compares
// updated_at after copying, so neither value is free to change on its own.
const char* const setlistRow = R"json({
  "id": "5e7f9a1b-3333-4d5e-8f0a-2b4c6d8e0f1a",
  "name": "Easter Sunday",
  "description": null,
  "user_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "visibility": "public",
  "cover_url": null,
  "created_at": "2024-03-20T10:00:00+00:00",
  "updated_at": "2024-03-28T21:12:45.000001+00:00"
})json";

// The two times of the row do not appear, which is why a setlist read back from this form equals
// the original only after the original's times are reset.
const char* const setlistWritten = R"json({
  "id": "5e7f9a1b-3333-4d5e-8f0a-2b4c6d8e0f1a",
  "name": "Easter Sunday",
  "description": null,
  "user_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "visibility": "public",
  "cover_url": null
})json";

// The date falls late on 9 March in UTC and the end on 10 March, so a reading that slipped into
// another zone would show up in the day as well as the hour. keynotes holds nested JSON that has
// to survive unchanged.
const char* const serviceRow = R"json({
  "id": "9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c",
  "created_at": "2024-03-01T00:00:00+00:00",
  "date": "2024-03-09T23:00:00+00:00",
  "title": "Sunday Morning Service",
  "worship_leader_id": "7d6c5b4a-6666-4a3b-8c2d-1e0f9a8b7c6d",
  "end_time": "2024-03-10T01:30:00+00:00",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "branch_id": null,
  "keynotes": [{"id": "folder_lineup", "name": "Lineup", "items": []}],
  "is_note": false
})json";

// The times are the same moments in the writer's own form: "2024-03-09T23:00:00+00:00" becomes
// "2024-03-09T23:00:00.000Z", always with three fractional digits and Z. created_at is not
// written.
const char* const serviceWritten = R"json({
  "id": "9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c",
  "date": "2024-03-09T23:00:00.000Z",
  "title": "Sunday Morning Service",
  "worship_leader_id": "7d6c5b4a-6666-4a3b-8c2d-1e0f9a8b7c6d",
  "end_time": "2024-03-10T01:30:00.000Z",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "branch_id": null,
  "keynotes": [{"id": "folder_lineup", "name": "Lineup", "items": []}],
  "is_note": false
})json";

// extra_assignees is a list inside the row and song_id is null although the type is "song"; both
// have to pass through as they are.
const char* const serviceItemRow = R"json({
  "id": "1c2d3e4f-7777-4a5b-9c6d-7e8f9a0b1c2d",
  "service_id": "9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c",
  "title": "Great Is Thy Faithfulness",
  "type": "song",
  "description": "Thomas Chisholm",
  "duration_seconds": 300,
  "order_index": 2,
  "song_id": null,
  "assigned_to": "m-0001",
  "extra_assignees": ["m-0003"],
  "key": "Eb",
  "sequence": "V1 C V2 C",
  "created_at": "2024-03-01T00:00:00+00:00"
})json";

// Equals the row without created_at; the remaining columns already stand in the order in which
// they are written.
const char* const serviceItemWritten = R"json({
  "id": "1c2d3e4f-7777-4a5b-9c6d-7e8f9a0b1c2d",
  "service_id": "9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c",
  "title": "Great Is Thy Faithfulness",
  "type": "song",
  "description": "Thomas Chisholm",
  "duration_seconds": 300,
  "order_index": 2,
  "song_id": null,
  "assigned_to": "m-0001",
  "extra_assignees": ["m-0003"],
  "key": "Eb",
  "sequence": "V1 C V2 C"
})json";

// Serves as both the input and the expected output, as nothing in it is dropped or reformatted.
// Its column order is therefore the written order and can't be shuffled like that of the other
// rows.
const char* const assignmentRow = R"json({
  "id": "2d3e4f5a-8888-4b6c-8d7e-8f9a0b1c2d3e",
  "service_id": "9b8a7c6d-5555-4f0e-8d1c-2b3a4f5e6d7c",
  "member_id": "m-0002",
  "role_name": "Keys",
  "confirmed": true,
  "team_name": "Band"
})json";

// social_media_links is an object with a null inside it. That inner null has to be kept, as the
// expected output contains it too.
const char* const organizationRow = R"json({
  "id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "name": "Grace Community Church",
  "owner_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "created_at": "2023-06-01T04:05:06.789123+00:00",
  "status": "approved",
  "acronym": "GCC",
  "contact_mobile": "+63 917 000 0000",
  "contact_landline": null,
  "location": "Quezon City",
  "avatar_url": null,
  "website": "https://gcc.example.org",
  "social_media_links": {"facebook": "https://facebook.com/gcc", "youtube": null}
})json";

// An organization does write created_at, unlike the library records. The row's .789123 is cut to
// .789 and the +00:00 offset becomes Z.
const char* const organizationWritten = R"json({
  "id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "name": "Grace Community Church",
  "owner_id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "created_at": "2023-06-01T04:05:06.789Z",
  "status": "approved",
  "acronym": "GCC",
  "contact_mobile": "+63 917 000 0000",
  "contact_landline": null,
  "location": "Quezon City",
  "avatar_url": null,
  "website": "https://gcc.example.org",
  "social_media_links": {"facebook": "https://facebook.com/gcc", "youtube": null}
})json";

// created_at uses a space in place of "T" and an offset of hours only, so this row also covers the
// looser timestamp form.
const char* const branchRow = R"json({
  "id": "3e4f5a6b-9999-4c7d-9e8f-9a0b1c2d3e4f",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "name": "North Campus",
  "created_at": "2023-07-15 10:00:00+08",
  "acronym": null,
  "contact_mobile": null,
  "contact_landline": "(02) 8123 4567",
  "address": "12 Mabini St.",
  "avatar_url": null,
  "social_media_links": null
})json";

// 10:00 at +08 is 02:00 UTC, so created_at changes both its clock time and its form while naming
// the same moment.
const char* const branchWritten = R"json({
  "id": "3e4f5a6b-9999-4c7d-9e8f-9a0b1c2d3e4f",
  "organization_id": "0a1b2c3d-4444-4e5f-9a0b-1c2d3e4f5a6b",
  "name": "North Campus",
  "created_at": "2023-07-15T02:00:00.000Z",
  "acronym": null,
  "contact_mobile": null,
  "contact_landline": "(02) 8123 4567",
  "address": "12 Mabini St.",
  "avatar_url": null,
  "social_media_links": null
})json";

// The birthday ends in Z and is therefore read as a UTC moment. LocalValuesStayLocalThroughARecord
// covers the form without a zone.
const char* const profileRow = R"json({
  "id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "username": "maria.s",
  "avatar_url": null,
  "full_name": "Maria Santos",
  "address": null,
  "contact_number": "+63 917 111 2222",
  "song_contributor_status": "approved",
  "birthday": "1990-05-01T00:00:00Z",
  "role": "admin",
  "updated_at": "2024-01-01T00:00:00+00:00"
})json";

// The birthday gains milliseconds and keeps its Z; updated_at is left out.
const char* const profileWritten = R"json({
  "id": "b2d4e6f8-0000-4a1b-9c3d-5e7f9a1b3c5d",
  "username": "maria.s",
  "avatar_url": null,
  "full_name": "Maria Santos",
  "address": null,
  "contact_number": "+63 917 111 2222",
  "song_contributor_status": "approved",
  "birthday": "1990-05-01T00:00:00.000Z",
  "role": "admin"
})json";

// Gives every record type the same plain function signature, so that a table entry can hold
// rewrite<Song> next to rewrite<Album> without the types sharing a base class.
template <typename T> Json rewrite(const Json& row)
{
    // A row that fromJson rejects throws here, which ends the test as a failure before anything is
    // compared.
    return T::fromJson(row).toJson();
}

// One line of the round-trip table. It holds only pointers, to functions and to string constants
// that live as long as the program, so copying a case is cheap and leaves nothing dangling.
struct RowCase
{
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of characters GoogleTest accepts in a name.
    const char* name;
    // Reads the row as one record type and returns what that record writes.
    Json (*rewrite)(const Json&);
    const char* row;
    const char* written;
};

// Carries no state of its own; it exists to tie the table to the test body.
class BackendRowTest : public testing::TestWithParam<RowCase>
{
};

// The written map equals the expected one key by key and in order (ordered_json compares order).
TEST_P(BackendRowTest, ReadsARealRowAndWritesItsColumnsInOrder)
{
    const RowCase& c = GetParam();
    const Json written = c.rewrite(Json::parse(c.row));
    // Both sides are parsed, so spacing inside the constants doesn't matter. On a mismatch the
    // written JSON is printed with an indent of two, ready to be held against the expected
    // constant.
    EXPECT_EQ(written, Json::parse(c.written)) << written.dump(2);
}

// A new record type joins the round-trip check with one more line here. The lambda at the end
// names each instance after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    AllRecords, BackendRowTest,
    testing::Values(RowCase{"Song", rewrite<Song>, songRow, songWritten},
                    RowCase{"Album", rewrite<Album>, albumRow, albumWritten},
                    RowCase{"Artist", rewrite<Artist>, artistRow, artistWritten},
                    RowCase{"Setlist", rewrite<Setlist>, setlistRow, setlistWritten},
                    RowCase{"Service", rewrite<Service>, serviceRow, serviceWritten},
                    RowCase{"ServiceItem", rewrite<ServiceItem>, serviceItemRow, serviceItemWritten},
                    RowCase{"ServiceAssignment", rewrite<ServiceAssignment>, assignmentRow, assignmentRow},
                    RowCase{"Organization", rewrite<Organization>, organizationRow, organizationWritten},
                    RowCase{"Branch", rewrite<Branch>, branchRow, branchWritten},
                    RowCase{"UserProfile", rewrite<UserProfile>, profileRow, profileWritten}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// The round-trip test can't tell a value put in the wrong member from a right one if reading and
// writing agree on the mistake, so a few members are checked directly here.
TEST(CloudRecordsTest, FieldsOfARealRow)
{
    const Song song = Song::fromJson(Json::parse(songRow));
    EXPECT_EQ(song.title, "Great Is Thy Faithfulness");
    EXPECT_EQ(song.bpm, 72);
    // A null column has to give an empty optional rather than an empty string.
    EXPECT_EQ(song.parentSongId, std::nullopt);
    EXPECT_EQ(song.sequence, "V1 C V2 C V3 C");

    const Service service = Service::fromJson(Json::parse(serviceRow));
    EXPECT_EQ(service.date, QDateTime(QDate(2024, 3, 9), QTime(23, 0), Qt::UTC));
    // Checked apart from the moment, because two QDateTime values can compare equal while being of
    // different kinds, and the kind decides whether Z is written.
    EXPECT_EQ(service.date.timeSpec(), Qt::UTC);
    // ASSERT rather than EXPECT, since the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(service.endTime.has_value());
    EXPECT_EQ(*service.endTime, QDateTime(QDate(2024, 3, 10), QTime(1, 30), Qt::UTC));
    ASSERT_TRUE(service.keynotes.has_value());
    EXPECT_TRUE(service.keynotes->is_array());
    EXPECT_EQ((*service.keynotes)[0]["name"], "Lineup");

    const Album album = Album::fromJson(Json::parse(albumRow));
    ASSERT_TRUE(album.createdAt.has_value());
    // The row says 12:00:00.123456; the digits beyond milliseconds are cut.
    EXPECT_EQ(album.createdAt->time(), QTime(12, 0, 0, 123));

    const Artist artist = Artist::fromJson(Json::parse(artistRow));
    ASSERT_TRUE(artist.createdAt.has_value());
    // The local 16:45:10.5 at +08:00 is moved back eight hours on reading, so the record holds UTC
    // and not the offset.
    EXPECT_EQ(*artist.createdAt, QDateTime(QDate(2023, 11, 5), QTime(8, 45, 10, 500), Qt::UTC));
    EXPECT_EQ(artist.updatedAt, std::nullopt);

    const Organization org = Organization::fromJson(Json::parse(organizationRow));
    ASSERT_TRUE(org.socialMediaLinks.has_value());
    EXPECT_EQ((*org.socialMediaLinks)["facebook"], "https://facebook.com/gcc");
}

// Embedded relations ("song:songs(*)", "organization:organizations(*)") arrive as nested objects.
TEST(CloudRecordsTest, EmbeddedRelationsReadAsRecords)
{
    // Splices the whole song row in as the value of "song"; the final "}" closes the outer object,
    // as songRow already brings its own closing brace.
    const Json setlistSong = Json::parse(
        std::string(R"json({"setlist_id": "s-1", "song_id": "x", "order": 0, "song": )json") + songRow + "}");
    EXPECT_EQ(Song::fromJson(setlistSong["song"]), Song::fromJson(Json::parse(songRow)));

    const Json membership = Json::parse(std::string(R"json({"organization": )json") + organizationRow + "}");
    // Passing the nested object straight to fromJson is enough; the surrounding membership row
    // plays no part.
    EXPECT_EQ(Organization::fromJson(membership["organization"]).acronym, "GCC");

    // A membership row whose organisation is gone embeds null: no record, not an empty one.
    EXPECT_THROW(Organization::fromJson(Json::parse(R"json({"organization": null})json")["organization"]),
                 JsonTypeError);
}

TEST(CloudRecordsTest, MissingKeysReadAsDefaults)
{
    // Holds only the columns a song can't do without. Dropping one more would make the read throw
    // instead of falling back to a default.
    const Song song = Song::fromJson(Json::parse(R"json({"id": "s", "title": "T", "artist": "A",
        "content": "", "key": "C"})json"));
    EXPECT_EQ(song.status, "approved");
    EXPECT_EQ(song.bpm, std::nullopt);
    EXPECT_EQ(song.songwriters, std::nullopt);
    // A null status gives the same default as a missing one, so both forms are tried.
    EXPECT_EQ(Song::fromJson(Json::parse(R"json({"id": "s", "title": "T", "artist": "A", "content": "",
        "key": "C", "status": null})json"))
                  .status,
              "approved");

    const Setlist setlist = Setlist::fromJson(Json::parse(R"json({"id": "l", "name": "N", "user_id": "u",
        "organization_id": "o"})json"));
    // A setlist that doesn't state its visibility must not come out as public.
    EXPECT_EQ(setlist.visibility, "private");
    EXPECT_FALSE(setlist.isPublic());

    const ServiceItem item = ServiceItem::fromJson(Json::parse(R"json({"id": "i", "service_id": "s",
        "title": "Welcome"})json"));
    EXPECT_EQ(item.type, "generic");
    EXPECT_EQ(item.orderIndex, 0);
    EXPECT_EQ(item.durationSeconds, std::nullopt);

    // The date has to be present because a service has no default for it; end_time is given as
    // null while keynotes is absent, and both have to read as empty.
    const Service service = Service::fromJson(Json::parse(R"json({"id": "v", "date": "2024-03-10T07:00:00Z",
        "title": "Prayer Night", "end_time": null})json"));
    EXPECT_EQ(service.endTime, std::nullopt);
    EXPECT_FALSE(service.isNote);
    EXPECT_EQ(service.keynotes, std::nullopt);
    // Empty optionals are written as null rather than left out, so the written object still has
    // the key.
    EXPECT_TRUE(service.toJson()["end_time"].is_null());
    EXPECT_TRUE(service.toJson()["keynotes"].is_null());

    const ServiceAssignment assignment = ServiceAssignment::fromJson(Json::parse(R"json({"id": "a",
        "service_id": "s", "member_id": "m", "role_name": "Drums"})json"));
    EXPECT_FALSE(assignment.confirmed);
    EXPECT_EQ(assignment.teamName, "General");

    // created_at is included because an organization is rejected without it, unlike an album or an
    // artist, whose times are optional.
    const Organization org = Organization::fromJson(Json::parse(R"json({"id": "o", "name": "N",
        "owner_id": "u", "created_at": "2023-06-01T00:00:00Z"})json"));
    EXPECT_EQ(org.status, "pending");
    EXPECT_EQ(org.socialMediaLinks, std::nullopt);

    // The default role belongs to reading, not to the type: a row without the column gives
    // "normal", whereas a profile built in code has no role and writes null.
    EXPECT_EQ(UserProfile::fromJson(Json::parse(R"json({"id": "u"})json")).role, "normal");
    EXPECT_EQ(UserProfile{}.role, std::nullopt); // a profile built without a row has none
    EXPECT_TRUE(UserProfile{.id = "u"}.toJson()["role"].is_null());
}

// Two different rules are pinned here: bpm, duration_seconds and order_index take any JSON number,
// whereas release_year takes integers only.
TEST(CloudRecordsTest, IntegerRules)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // Pastes the number in as text, so the JSON parser decides whether it is an integer or a
    // floating-point value. Passing a C++ number would hide that difference.
    const auto bpm = [](const char* value) {
        return Song::fromJson(Json::parse(std::string(R"json({"id": "s", "title": "T", "artist": "A",
            "content": "", "key": "C", "bpm": )json") +
                                          value + "}"))
            .bpm;
    };
    // Any number; the integer part, cut towards zero; beyond 64 bits clamped rather than overflowing.
    EXPECT_EQ(bpm("120.7"), 120);
    // Tells cutting from rounding down, which would give -4.
    EXPECT_EQ(bpm("-3.9"), -3);
    EXPECT_EQ(bpm("120"), 120);
    EXPECT_EQ(bpm("0.5"), 0);
    // Converting a double this large straight to a 64-bit integer is undefined in C++, so the
    // reader has to check the range first.
    EXPECT_EQ(bpm("1e300"), max);
    EXPECT_EQ(bpm("-1e300"), min);
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one; a bare cast
    // would give -1.
    EXPECT_EQ(bpm("18446744073709551615"), max);
    EXPECT_EQ(bpm("9223372036854775807"), max);

    // The same cutting applies to other columns, including the one that isn't optional: 90.9 gives
    // 90 and -1.5 gives -1.
    const Json item = Json::parse(R"json({"id": "i", "service_id": "s", "title": "T",
        "duration_seconds": 90.9, "order_index": -1.5})json");
    EXPECT_EQ(ServiceItem::fromJson(item).durationSeconds, 90);
    EXPECT_EQ(ServiceItem::fromJson(item).orderIndex, -1);

    // Integers only.
    const auto releaseYear =
        [](const char* value) {
            return Album::fromJson(Json::parse(std::string(R"json({"id": "a", "name": "N", "artist_id": "r",
            "release_year": )json") + value + "}"))
                .releaseYear;
        };
    EXPECT_EQ(releaseYear("2020"), 2020);
    EXPECT_EQ(releaseYear("null"), std::nullopt);
    // The value is whole, but the decimal point makes it a floating-point number in JSON, and that
    // alone is enough for a rejection.
    EXPECT_THROW(releaseYear("2020.0"), JsonTypeError);
    EXPECT_THROW(releaseYear("18446744073709551615"), JsonTypeError); // not silently wrapped to -1
}

// Says which exception a malformed row must raise: JsonMissingKeyError, JsonTypeError or
// DateFormatError.
enum class Fault
{
    // Also covers a required column that is present but null, as in SongKeyNull.
    missing,
    // The value is there but is of another JSON type; a number in text form such as "120" counts
    // as this.
    type,
    // The value is a string, as it should be, but does not parse as a date-time.
    format,
};

// Drops the record, because only the exception matters; the common signature lets one table hold
// readers of all types.
template <typename T> void readAs(const Json& row)
{
    (void)T::fromJson(row);
}

// One malformed row together with the failure it must cause.
struct MalformedCase
{
    const char* name;
    void (*read)(const Json&);
    const char* row;
    Fault fault;
    // The column the error has to name. When the row itself is no object there is no column to
    // blame, and the error names the record instead: "song" for SongRowIsAList.
    const char* key;
};

class MalformedRowTest : public testing::TestWithParam<MalformedCase>
{
};

// A single bad column must fail the whole read with the right kind of error. An exception of a
// type not caught below leaves the body, and GoogleTest reports that as a failure too.
TEST_P(MalformedRowTest, RejectsTheWholeRowNamingTheKey)
{
    const MalformedCase& c = GetParam();
    const Json row = Json::parse(c.row);
    try {
        c.read(row);
        // FAIL records the failure and returns; it isn't thrown here, so the handlers below don't
        // see it.
        FAIL() << "read succeeded";
    } catch (const JsonMissingKeyError& e) {
        EXPECT_EQ(c.fault, Fault::missing) << e.what();
        // The key is looked for in the message with its quotes, so that "date" isn't found inside
        // a longer name such as updated_at.
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.key + "\""), std::string::npos) << e.what();
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(c.fault, Fault::type) << e.what();
        EXPECT_EQ(e.key(), c.key);
    } catch (const DateFormatError& e) {
        EXPECT_EQ(c.fault, Fault::format) << e.what();
        EXPECT_EQ(e.key(), c.key);
    }
}

// The base strings are macros because adjacent literals are joined at compile time, which a char
// pointer can't do. They have no braces, so "{" SONG_BASE "}" is a complete object that lacks just
// "key", and a case can add more columns before the closing brace.
#define SONG_BASE R"("id": "s", "title": "T", "artist": "A", "content": "")"
// Lacks the required date, which a case adds, spoils or leaves out.
#define SERVICE_BASE R"("id": "v", "title": "T")"
// Lacks the required created_at, for the same use.
#define ORG_BASE R"("id": "o", "name": "N", "owner_id": "u")"

// Give a new row just one fault. With two, the error would depend on which column is read first,
// and the case would break when that order changes.
INSTANTIATE_TEST_SUITE_P(
    AllRecords, MalformedRowTest,
    testing::Values(
        MalformedCase{"SongKeyNull", readAs<Song>, "{" SONG_BASE R"(, "key": null})", Fault::missing, "key"},
        MalformedCase{"SongKeyMissing", readAs<Song>, "{" SONG_BASE "}", Fault::missing, "key"},
        MalformedCase{"SongTitleNumber", readAs<Song>,
                      R"({"id": "s", "title": 7, "artist": "A", "content": "", "key": "C"})", Fault::type, "title"},
        MalformedCase{"SongBpmText", readAs<Song>, "{" SONG_BASE R"(, "key": "C", "bpm": "120"})", Fault::type, "bpm"},
        MalformedCase{"SongStatusNumber", readAs<Song>, "{" SONG_BASE R"(, "key": "C", "status": 1})", Fault::type,
                      "status"},
        MalformedCase{"SongVersionList", readAs<Song>, "{" SONG_BASE R"(, "key": "C", "version_name": []})",
                      Fault::type, "version_name"},
        MalformedCase{"SongRowIsAList", readAs<Song>, R"([{"id": "s"}])", Fault::type, "song"},
        MalformedCase{"AlbumReleaseYearReal", readAs<Album>,
                      R"({"id": "a", "name": "N", "artist_id": "r", "release_year": 2020.0})", Fault::type,
                      "release_year"},
        MalformedCase{"AlbumReleaseYearText", readAs<Album>,
                      R"({"id": "a", "name": "N", "artist_id": "r", "release_year": "2020"})", Fault::type,
                      "release_year"},
        MalformedCase{"AlbumArtistMissing", readAs<Album>, R"({"id": "a", "name": "N"})", Fault::missing, "artist_id"},
        MalformedCase{"AlbumCreatedAtGarbage", readAs<Album>,
                      R"({"id": "a", "name": "N", "artist_id": "r", "created_at": "yesterday"})", Fault::format,
                      "created_at"},
        MalformedCase{"ArtistTypeMissing", readAs<Artist>, R"({"id": "r", "name": "N"})", Fault::missing, "type"},
        MalformedCase{"ArtistUpdatedAtNumber", readAs<Artist>,
                      R"({"id": "r", "name": "N", "type": "solo", "updated_at": 1700000000})", Fault::type,
                      "updated_at"},
        MalformedCase{"SetlistOwnerMissing", readAs<Setlist>, R"({"id": "l", "name": "N", "organization_id": "o"})",
                      Fault::missing, "user_id"},
        MalformedCase{"SetlistVisibilityBool", readAs<Setlist>,
                      R"({"id": "l", "name": "N", "user_id": "u", "organization_id": "o", "visibility": true})",
                      Fault::type, "visibility"},
        MalformedCase{"ServiceDateMissing", readAs<Service>, "{" SERVICE_BASE "}", Fault::missing, "date"},
        MalformedCase{"ServiceDateNumber", readAs<Service>, "{" SERVICE_BASE R"(, "date": 1710054000})", Fault::type,
                      "date"},
        MalformedCase{"ServiceDateNotIso", readAs<Service>, "{" SERVICE_BASE R"(, "date": "03/10/2024 07:00"})",
                      Fault::format, "date"},
        MalformedCase{"ServiceEndImpossibleDay", readAs<Service>,
                      "{" SERVICE_BASE R"(, "date": "2024-02-28T10:00:00Z", "end_time": "2024-02-30T11:00:00Z"})",
                      Fault::format, "end_time"},
        MalformedCase{"ServiceKeynotesObject", readAs<Service>,
                      "{" SERVICE_BASE R"(, "date": "2024-03-10T07:00:00Z", "keynotes": {"items": []}})", Fault::type,
                      "keynotes"},
        MalformedCase{"ServiceIsNoteText", readAs<Service>,
                      "{" SERVICE_BASE R"(, "date": "2024-03-10T07:00:00Z", "is_note": "false"})", Fault::type,
                      "is_note"},
        MalformedCase{"ServiceItemServiceMissing", readAs<ServiceItem>, R"({"id": "i", "title": "T"})", Fault::missing,
                      "service_id"},
        MalformedCase{"ServiceItemOrderText", readAs<ServiceItem>,
                      R"({"id": "i", "service_id": "s", "title": "T", "order_index": "1"})", Fault::type,
                      "order_index"},
        MalformedCase{"AssignmentRoleMissing", readAs<ServiceAssignment>,
                      R"({"id": "a", "service_id": "s", "member_id": "m"})", Fault::missing, "role_name"},
        MalformedCase{"AssignmentConfirmedNumber", readAs<ServiceAssignment>,
                      R"({"id": "a", "service_id": "s", "member_id": "m", "role_name": "R", "confirmed": 1})",
                      Fault::type, "confirmed"},
        MalformedCase{"OrganizationCreatedAtMissing", readAs<Organization>, "{" ORG_BASE "}", Fault::missing,
                      "created_at"},
        MalformedCase{"OrganizationMonth13", readAs<Organization>,
                      "{" ORG_BASE R"(, "created_at": "2023-13-01T00:00:00Z"})", Fault::format, "created_at"},
        MalformedCase{"OrganizationLinksList", readAs<Organization>,
                      "{" ORG_BASE R"(, "created_at": "2023-06-01T00:00:00Z", "social_media_links": []})", Fault::type,
                      "social_media_links"},
        MalformedCase{"BranchOrganizationNull", readAs<Branch>,
                      R"({"id": "b", "organization_id": null, "name": "N", "created_at": "2023-06-01T00:00:00Z"})",
                      Fault::missing, "organization_id"},
        MalformedCase{"ProfileIdNumber", readAs<UserProfile>, R"({"id": 42})", Fault::type, "id"},
        MalformedCase{"ProfileBirthdayNotIso", readAs<UserProfile>, R"({"id": "u", "birthday": "01/05/1990"})",
                      Fault::format, "birthday"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// --- ISO-8601 date-times ---

struct ParseCase
{
    // Plain ASCII in this table, as the test converts it from Latin-1.
    const char* text;
    // True for numeric offsets as well as for Z, since a value with an offset is turned into UTC
    // on reading. False means that the text names no zone.
    bool utc;
    QDate date; // the UTC day and time for UTC values, the local ones otherwise
    QTime time;
};

class IsoParseTest : public testing::TestWithParam<ParseCase>
{
};

// Checks the kind as well as the clock reading, because a local 07:00 and a UTC 07:00 show the
// same date and time but are different moments in most zones.
TEST_P(IsoParseTest, ReadsTheMomentAndTheZoneKind)
{
    const ParseCase& c = GetParam();
    const auto parsed = parseIsoDateTime(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->timeSpec(), c.utc ? Qt::UTC : Qt::LocalTime) << c.text;
    EXPECT_EQ(parsed->date(), c.date) << c.text;
    EXPECT_EQ(parsed->time(), c.time) << c.text;

    // Written and read again, the value is the same moment of the same kind.
    const auto again = parseIsoDateTime(formatIsoDateTime(*parsed));
    // The round trip loses nothing, because anything finer than a millisecond was already cut by
    // the first reading.
    ASSERT_TRUE(again.has_value()) << formatIsoDateTime(*parsed).toStdString();
    EXPECT_TRUE(sameDateTime(*again, *parsed)) << c.text;
}

// Offsets are subtracted: 07:00 at +08:00 is 23:00 the day before, and 07:00 at -0530 is 12:30.
// Fractions are cut, so .9999999 gives 999 ms and never carries into the next second. A missing
// minute, second or time of day counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Forms, IsoParseTest,
    testing::Values(ParseCase{"2024-03-10T07:00:00.000Z", true, {2024, 3, 10}, {7, 0}},
                    ParseCase{"2024-03-10T07:00:00+00:00", true, {2024, 3, 10}, {7, 0}},
                    ParseCase{"2024-03-10T07:00:00.123456+00:00", true, {2024, 3, 10}, {7, 0, 0, 123}},
                    ParseCase{"2024-03-10T07:00:00.9999999Z", true, {2024, 3, 10}, {7, 0, 0, 999}},
                    ParseCase{"2024-03-10T07:00:00.5Z", true, {2024, 3, 10}, {7, 0, 0, 500}},
                    ParseCase{"2024-03-10T07:00:00,25Z", true, {2024, 3, 10}, {7, 0, 0, 250}},
                    ParseCase{"2024-03-10T07:00:00+08:00", true, {2024, 3, 9}, {23, 0}},
                    ParseCase{"2024-03-10T07:00:00-0530", true, {2024, 3, 10}, {12, 30}},
                    ParseCase{"2024-03-10 07:00:00+08", true, {2024, 3, 9}, {23, 0}},
                    ParseCase{"2024-03-10T07:00 Z", true, {2024, 3, 10}, {7, 0}},
                    ParseCase{"20240310T070000Z", true, {2024, 3, 10}, {7, 0}},
                    ParseCase{"9999-12-31T23:59:59.999Z", true, {9999, 12, 31}, {23, 59, 59, 999}},
                    ParseCase{"2024-02-29T12:00:00", false, {2024, 2, 29}, {12, 0}},
                    ParseCase{"2024-03-10T07", false, {2024, 3, 10}, {7, 0}},
                    ParseCase{"1990-05-01", false, {1990, 5, 1}, {0, 0}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return "Case" + std::to_string(info.index); });

// The reader refuses rather than repairs: no lower-case letters, one-digit fields, stray spaces or
// line ends, zone without a time, hour 24 or second 60. 2023-02-29 fails as 2023 is no leap year.
// 0001-01-01T00:00:00+01:00 looks fine but falls in the year before 1 once it is moved to UTC.
TEST(IsoTimeTest, RejectsWhatIsNotAnIsoMoment)
{
    for (const char* text : {"",
                             "2024-03-10t07:00:00z",
                             "2024-3-10",
                             "2024-03-10T7:00",
                             "2024-03-10T07:00:00+",
                             "2024-03-10Z",
                             "2024-02-30",
                             "2023-02-29",
                             "2024-00-10",
                             "2024-03-10T24:00:00",
                             "2024-03-10T23:60",
                             "2024-03-10T23:59:60Z",
                             "2024-03-10T07:00:00+24:00",
                             "0000-01-01T00:00:00Z",
                             "-0001-01-01",
                             "+10000-01-01",
                             "0001-01-01T00:00:00+01:00",
                             "2024-03-10T07:00:00Z\n",
                             " 2024-03-10",
                             "2024-03-10T07:00:00.Z",
                             "infinity",
                             "２０２４-03-10"}) {
        // Read as UTF-8 because one entry has full-width digits, which count as digits in Unicode
        // but must not be accepted here.
        EXPECT_FALSE(parseIsoDateTime(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(IsoTimeTest, WritesExtendedFormWithMillisecondsAndZForUtc)
{
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(2024, 3, 9), QTime(23, 0), Qt::UTC)), "2024-03-09T23:00:00.000Z");
    // A local value gets no suffix at all, which is what makes it local again when it is read. The
    // 42 ms are padded to .042.
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(2024, 3, 10), QTime(7, 5, 9, 42), Qt::LocalTime)),
              "2024-03-10T07:05:09.042");
    // The year is padded to four digits, as the reader expects them.
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(33, 1, 2), QTime(0, 0), Qt::UTC)), "0033-01-02T00:00:00.000Z");
    // A fixed offset is written as the same moment in UTC.
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(2024, 3, 10), QTime(7, 0), Qt::OffsetFromUTC, 8 * 3600)),
              "2024-03-09T23:00:00.000Z");
    // An invalid date-time gives an empty string, which the parser rejects, so it can't turn into
    // a real moment on the way back.
    EXPECT_EQ(formatIsoDateTime(QDateTime()), "");
    // In a record, the invalid date becomes null rather than "". The extra parentheses are needed
    // because the comma inside the braces would otherwise split the macro's argument in two.
    EXPECT_TRUE((Service{.id = "v", .title = "T"}.toJson()["date"].is_null()));
}

TEST(IsoTimeTest, EqualityWantsTheSameMomentAndKind)
{
    const QDateTime utc(QDate(2024, 3, 10), QTime(7, 0), Qt::UTC);
    // 15:00 at +08:00 is 07:00 UTC. A fixed offset counts as the same kind as UTC, which fits the
    // writer giving both the Z form.
    EXPECT_TRUE(sameDateTime(utc, QDateTime(QDate(2024, 3, 10), QTime(15, 0), Qt::OffsetFromUTC, 8 * 3600)));
    // The moment is the same, but one is local, so they differ even on a machine whose local zone
    // is UTC.
    EXPECT_FALSE(sameDateTime(utc, utc.toLocalTime()));
    EXPECT_FALSE(sameDateTime(utc, utc.addMSecs(1)));
    // Two empty values are equal; an empty one never equals a filled one.
    EXPECT_TRUE((sameDateTime(std::optional<QDateTime>(), std::optional<QDateTime>())));
    EXPECT_FALSE((sameDateTime(std::optional<QDateTime>(utc), std::optional<QDateTime>())));
}

// Switches the process's local zone for one test.
class ScopedTimeZone
{
public:
    // The old value is saved in the initialiser list, before the body overwrites it.
    explicit ScopedTimeZone(const char* zone) : m_old(qgetenv("TZ")), m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; without it a zone that is already loaded could stay
        // in use.
        tzset();
    }
    // Runs on every way out of the test, including an early return from a failed ASSERT or a skip,
    // so later tests don't inherit the zone.
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one are different settings, so a variable that wasn't there is
        // removed rather than set to "".
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    // Needed beside the saved text, because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    bool m_hadOld;
};

TEST(IsoTimeTest, LocalTimeInADaylightSavingGapMovesForward)
{
    // Has to come before any local date-time is built, as the values below depend on the zone.
    const ScopedTimeZone zone("Europe/Berlin");
    // With the zone's rules loaded this time doesn't exist and is invalid. If it is valid, the
    // system lacks those rules and the test would prove nothing.
    if (QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime).isValid())
        GTEST_SKIP() << "no daylight-saving data for Europe/Berlin";
    // 02:00 to 03:00 does not exist that night.
    const auto parsed = parseIsoDateTime("2024-03-31T02:30:00");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->isValid());
    // The clock jumps by one hour, so 02:30 is carried forward by that hour to 03:30 instead of
    // being rejected.
    EXPECT_EQ(parsed->time(), QTime(3, 30));
    EXPECT_EQ(formatIsoDateTime(*parsed), "2024-03-31T03:30:00.000");

    // An offset makes it an ordinary UTC moment, and a local reading of a zoned row keeps the moment.
    const Service service =
        Service::fromJson(Json::parse(R"json({"id": "v", "title": "T", "date": "2024-03-10T07:00:00+08:00"})json"));
    // 07:00 at +08:00 is 23:00 UTC on 9 March, which is midnight in Berlin, one hour ahead of UTC
    // before the change at the end of the month.
    EXPECT_EQ(service.date.toLocalTime().time(), QTime(0, 0));
}

// A zone well away from UTC makes a mix-up visible: local midnight on 1 May taken to UTC would be
// 16:00 on 30 April.
TEST(IsoTimeTest, LocalValuesStayLocalThroughARecord)
{
    const ScopedTimeZone zone("Asia/Singapore");
    const UserProfile profile = UserProfile::fromJson(Json::parse(R"json({"id": "u", "birthday": "1990-05-01"})json"));
    ASSERT_TRUE(profile.birthday.has_value());
    EXPECT_EQ(profile.birthday->timeSpec(), Qt::LocalTime);
    // Written without Z; with it, the next read would give a UTC value and the comparison below
    // would fail.
    EXPECT_EQ(profile.toJson()["birthday"], "1990-05-01T00:00:00.000");
    EXPECT_EQ(UserProfile::fromJson(profile.toJson()), profile);
}

// --- writers, equality, copies ---

TEST(CloudRecordsTest, NewLibraryRecordsLeaveTheIdToTheBackend)
{
    Album album = Album::fromJson(Json::parse(albumRow));
    Artist artist = Artist::fromJson(Json::parse(artistRow));
    Setlist setlist = Setlist::fromJson(Json::parse(setlistRow));
    // Shows that a filled id is written, and written first, so that its absence further down is
    // due to clearing it.
    EXPECT_EQ(album.toJson().begin().key(), "id");
    EXPECT_EQ(artist.toJson().begin().key(), "id");
    EXPECT_EQ(setlist.toJson().begin().key(), "id");

    album.id.clear();
    artist.id.clear();
    setlist.id.clear();
    // An empty id is left out altogether, not written as "" or null, so what is sent holds no id
    // value for a new record.
    EXPECT_FALSE(album.toJson().contains("id"));
    EXPECT_EQ(album.toJson().begin().key(), "name");
    EXPECT_FALSE(artist.toJson().contains("id"));
    EXPECT_FALSE(setlist.toJson().contains("id"));
    // Read-only times stay out of what is sent.
    for (const Json& j : {album.toJson(), artist.toJson(), setlist.toJson()}) {
        EXPECT_FALSE(j.contains("created_at"));
        EXPECT_FALSE(j.contains("updated_at"));
    }
}

// copyWith returns a new setlist from a name, a visibility and an optional description, and leaves
// the original as it was.
TEST(CloudRecordsTest, SetlistVisibilityAndCopy)
{
    const Setlist original = Setlist::fromJson(Json::parse(setlistRow));
    EXPECT_TRUE(original.isPublic());
    // The check is case-sensitive: "Public" isn't "public" and so doesn't open the setlist to
    // others.
    EXPECT_FALSE(original.copyWith("Easter", "Public").isPublic());
    EXPECT_FALSE(original.copyWith("Easter", "private").isPublic());

    const Setlist described = original.copyWith("Easter", "private", QString("Sunrise service"));
    EXPECT_EQ(described.name, "Easter");
    EXPECT_EQ(described.description, "Sunrise service");
    // No description keeps the old one; everything else is taken over.
    const Setlist renamed = described.copyWith("Easter 2024", "public");
    // Copied from the changed setlist and not from the original, whose description is null, so
    // this shows that the text is really carried over.
    EXPECT_EQ(renamed.description, "Sunrise service");
    EXPECT_EQ(renamed.id, original.id);
    EXPECT_EQ(renamed.userId, original.userId);
    EXPECT_TRUE(sameDateTime(renamed.updatedAt, original.updatedAt));
}

TEST(CloudRecordsTest, EqualityAndHash)
{
    const Song a = Song::fromJson(Json::parse(songRow));
    const Song b = Song::fromJson(Json::parse(songRow));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Equal records have to hash alike under any seed, since Qt's hash containers pass one of
    // their own.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    Song c = b;
    // Changes one optional member at a time, so a member forgotten in the comparison would show.
    c.claimedByUserId = "someone";
    EXPECT_NE(a, c);
    c = b;
    c.bpm = std::nullopt;
    EXPECT_NE(a, c);
    // Unequal values may share a hash in general; this only checks that bpm affects the result for
    // these two songs.
    EXPECT_NE(qHash(a), qHash(c));

    const Service s1 = Service::fromJson(Json::parse(serviceRow));
    Service s2 = s1;
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(qHash(s1), qHash(s2));
    // An empty list replaces one with a single folder, so the nested JSON has to take part in the
    // comparison.
    s2.keynotes = Json::array();
    EXPECT_NE(s1, s2);
    s2 = s1;
    s2.date = s1.date.toLocalTime(); // same moment, but no longer UTC: written without "Z"
    EXPECT_NE(s1, s2);

    EXPECT_EQ(Album::fromJson(Json::parse(albumRow)), Album::fromJson(Json::parse(albumRow)));
    EXPECT_EQ(ServiceItem::fromJson(Json::parse(serviceItemRow)), ServiceItem::fromJson(Json::parse(serviceItemRow)));
    EXPECT_EQ(qHash(ServiceAssignment::fromJson(Json::parse(assignmentRow))),
              qHash(ServiceAssignment::fromJson(Json::parse(assignmentRow))));
    // Organisations, branches and profiles compare by value too.
    EXPECT_EQ(Organization::fromJson(Json::parse(organizationRow)),
              Organization::fromJson(Json::parse(organizationRow)));
    EXPECT_EQ(Branch::fromJson(Json::parse(branchRow)), Branch::fromJson(Json::parse(branchRow)));
}

// Every record read from a row reads the same from what it writes, dates and nulls included.
TEST(CloudRecordsTest, WrittenRecordsReadBackEqual)
{
    EXPECT_EQ(Song::fromJson(Song::fromJson(Json::parse(songRow)).toJson()), Song::fromJson(Json::parse(songRow)));
    const Service service = Service::fromJson(Json::parse(serviceRow));
    EXPECT_EQ(Service::fromJson(service.toJson()), service);
    const Organization org = Organization::fromJson(Json::parse(organizationRow));
    // Holds although the row has microseconds: they are cut on the first read, so the record and
    // its written form agree on .789.
    EXPECT_EQ(Organization::fromJson(org.toJson()), org);
    const Branch branch = Branch::fromJson(Json::parse(branchRow));
    EXPECT_EQ(Branch::fromJson(branch.toJson()), branch);
    const UserProfile profile = UserProfile::fromJson(Json::parse(profileRow));
    EXPECT_EQ(UserProfile::fromJson(profile.toJson()), profile);

    // Library records come back without the times they do not send.
    Setlist setlist = Setlist::fromJson(Json::parse(setlistRow));
    const Setlist back = Setlist::fromJson(setlist.toJson());
    // The times are cleared on the original, because the copy read back can't have them; what
    // remains must match in full.
    setlist.createdAt.reset();
    setlist.updatedAt.reset();
    EXPECT_EQ(back, setlist);
}

} // namespace
} // namespace orbek::models
