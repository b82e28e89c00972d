// The planning tab's rules without a screen: plan times, the plan keys of a service document, item
// and roster edits, reminder texts and the pickers' lists.
#include "orbek/models/plan_time.h"
#include "orbek/services/planning/plan_edits.h"
#include "orbek/services/planning/plan_fields.h"
#include "orbek/services/planning/reminder_text.h"
#include "orbek/services/planning/setlist_picker_filter.h"
#include "orbek/services/planning/song_picker_model.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace orbek {
namespace {

// Local time of a zone with clock changes (spring forward on 2026-03-29 at 02:00).
class BerlinTime : public ::testing::Test
{
protected:
    // The time zone belongs to the whole process, so the former setting is remembered here and put
    // back in TearDown; otherwise later tests would run in Berlin time.
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        // Copied into a string, because the pointer from getenv may be invalid once setenv has
        // changed the variable.
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library read TZ again; setting the variable alone need not reach its local
        // time functions.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ is not the same as an empty one, so a variable that was missing is removed
        // again.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // TZ as it was before the test; nullopt means that it was not set.
    std::optional<std::string> m_old;
};

TEST_F(BerlinTime, PlanTimesPastMidnightFallOnTheNextDayAndRoundTrip)
{
    // The night after this day is the one in which the clocks jump from 02:00 to 03:00.
    const QDate day(2026, 3, 28);
    struct Case
    {
        PlanTime time;
        QDateTime moment;
        QString text;
    };
    // Hours run on past 23 and do not wrap: 22:40 plus two hours is 24:40, which on March 28 means
    // 00:40 on March 29.
    const QList<Case> cases{
        {PlanTime(9, 5), QDateTime(day, QTime(9, 5)), "9:05"},
        {PlanTime(22, 40).plusHours(2), QDateTime(day.addDays(1), QTime(0, 40)), "24:40"},
        {PlanTime(23, 10).plusHours(2), QDateTime(day.addDays(1), QTime(1, 10)), "25:10"},
        // The clock change night: 03:30 exists, wall-clock arithmetic keeps it.
        {PlanTime(27, 30), QDateTime(day.addDays(1), QTime(3, 30)), "27:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case goes through four conversions: plan time to moment, to text, and back from
        // both. A change to one of them has to keep the pairs inverse.
        EXPECT_EQ(c.time.on(day), c.moment);
        EXPECT_EQ(c.time.text(), c.text);
        EXPECT_EQ(PlanTime::parse(c.text), c.time);
        EXPECT_EQ(PlanTime::between(day, c.moment), c.time);
    }
    // Two hours after a 23:10 start on the night the clocks go forward are one hour of real time.
    const QDateTime start = PlanTime(23, 10).on(day);
    // 25:10 is 01:10 on the next day, still before the jump, so both hours really pass. 27:10 is
    // 03:10, after it: four hours on the wall clock, three elapsed.
    EXPECT_EQ(start.secsTo(PlanTime(25, 10).on(day)), 2 * 3600);
    EXPECT_EQ(start.secsTo(PlanTime(27, 10).on(day)), 3 * 3600);
}

TEST(PlanTime, ParsesTwoPartsAndRefusesNonNumbers)
{
    EXPECT_EQ(PlanTime::parse("9:05"), PlanTime(9, 5));
    EXPECT_EQ(PlanTime::parse("09:05"), PlanTime(9, 5));
    // A text without exactly two parts gives nullopt. Two parts that hold no valid number throw
    // instead, so callers have both outcomes to handle.
    EXPECT_EQ(PlanTime::parse("9"), std::nullopt);
    EXPECT_EQ(PlanTime::parse("9:05:00"), std::nullopt);
    EXPECT_THROW(PlanTime::parse("x:05"), std::invalid_argument);
    // Minutes past 59 and a negative hour are refused in the same way as letters.
    EXPECT_THROW(PlanTime::parse("9:75"), std::invalid_argument);
    EXPECT_THROW(PlanTime::parse("-1:00"), std::invalid_argument);
    // Unlike text(), which gives 9:05, this form has no leading zero in the minutes.
    EXPECT_EQ(PlanTime(9, 5).unpaddedText(), "9:5");
}

TEST_F(BerlinTime, ReminderDaysCountElapsedTimeCutTowardsZero)
{
    const QDateTime now(QDate(2026, 3, 27), QTime(12, 0));
    struct Case
    {
        qint64 hours;
        int days;
    };
    // Whole days of 24 hours, with the rest cut off: 47 h is 1 and 48 h is 2. Below zero the cut
    // also goes towards zero, so -2 h is 0 and not -1, and -50 h is -2.
    for (const Case& c : QList<Case>{{36, 1}, {20, 0}, {-2, 0}, {-50, -2}, {240, 10}, {47, 1}, {48, 2}}) {
        SCOPED_TRACE(c.hours);
        EXPECT_EQ(reminder_text::daysUntil(now.addSecs(c.hours * 3600), now), c.days);
    }
    // Across the clock change: 23:30 two days on is 58.5 h of wall clock but 57.5 h elapsed.
    EXPECT_EQ(reminder_text::daysUntil(QDateTime(QDate(2026, 3, 29), QTime(23, 30)), now), 2);
}

TEST(ReminderText, SuggestionsByDaysAndCounts)
{
    // One of the texts spells out a date, so the locale is set for the test; "Apr 5, 2026" would
    // otherwise depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime start(QDate(2026, 4, 5), QTime(10, 0));
    EXPECT_EQ(reminder_text::suggestions(0, "Easter", start).front(),
              "Today is the day! Easter is happening today. Please be prepared and arrive on time.");
    // An empty title is replaced by "the program", so the sentence still reads well. A negative
    // count, for a start already past, has its text too.
    EXPECT_EQ(reminder_text::suggestions(-1, "", start).back(),
              "Reminder: the program starts soon. Make sure you're ready!");
    // One day needs the singular, "1 day left".
    EXPECT_EQ(reminder_text::suggestions(1, "Easter", start).back(),
              "Heads up! Only 1 day left before Easter. Be ready!");
    EXPECT_EQ(reminder_text::suggestions(3, "Easter", start).front(),
              "Only 3 days left before Easter. Please start preparing for your role.");
    EXPECT_EQ(reminder_text::suggestions(7, "Easter", start).front(),
              "Easter is 7 days away. Please review your assigned songs and roles.");
    const QStringList far = reminder_text::suggestions(10, "Easter", start);
    EXPECT_EQ(far.front(), "Reminder: Easter is scheduled in 10 days. Please mark your calendar.");
    EXPECT_EQ(far.back(), "Advance notice: Easter is coming up on Apr 5, 2026. Please prepare accordingly.");
    // With nobody to notify the text is a sentence of its own, without the symbol and the number.
    EXPECT_EQ(reminder_text::notifiedText(0), "No team members to notify");
    EXPECT_EQ(reminder_text::notifiedText(1), QString::fromUtf8("\xF0\x9F\x94\x94 Notified 1 team member"));
    EXPECT_EQ(reminder_text::notifiedText(3), QString::fromUtf8("\xF0\x9F\x94\x94 Notified 3 team members"));
    EXPECT_EQ(reminder_text::remindedText(0), "No team members to remind");
    EXPECT_EQ(reminder_text::remindedText(2), QString::fromUtf8("\xF0\x9F\x94\x81 Reminder sent to 2 team members"));
    // The default locale is shared by the process, so the US one is not left behind for later
    // tests. The checks above are EXPECT, which do not return, so this line is reached when one of
    // them fails.
    QLocale::setDefault(QLocale::c());
}

// ---- the plan keys of a service document

TEST(PlanDocument, ReadsThePlanKeysAndWritesOnlyThem)
{
    // The payload leaves gaps on purpose: the second item has no id and no duration and the role
    // has no team name, so the defaults for these show up below.
    const Json payload = Json::parse(R"json({
      "title": "Stored title, not read",
      "keynotes": [{"id": "folder_1", "name": "Lineup", "items": []}],
      "presentationSettings": {"autoLive": true},
      "items": [{"id": "item_1", "title": "Welcome", "type": "announcement", "duration_seconds": 120},
                {"title": "Song", "type": "worship", "songId": "local_a"}],
      "roster": [{"id": "roster_1", "role": "Usher", "assigneeIds": ["u1"]}],
      "scheduledDate": "2026-03-09T10:30:00.000",
      "scheduledTime": "09:05",
      "scheduledEndTime": "25:10"
    })json");
    PlanFields fields = PlanFields::defaults(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    plan_document::readPayload(payload, fields);
    ASSERT_EQ(fields.items.size(), 2);
    // Files hold seconds and the plan holds minutes: 120 is read as 2. The item without a duration
    // gets 5, written back further down as 300.
    EXPECT_EQ(fields.items[0].duration, 2);
    EXPECT_EQ(fields.items[1].id, "item_1"); // the default id of position 1 repeats the first id
    EXPECT_EQ(fields.items[1].duration, 5);
    // One id was repeated, hence 1. Later edits look items up by id, so ids have to be unique
    // before an edit relies on them.
    EXPECT_EQ(plan_edits::makeIdsUnique(fields.items), 1);
    EXPECT_NE(fields.items[1].id, fields.items[0].id);
    ASSERT_EQ(fields.roster.size(), 1);
    EXPECT_EQ(fields.roster[0].teamName, "General");
    // The date carries a time of its own, 10:30, which is kept apart from the start time 9:05.
    EXPECT_EQ(fields.scheduledDate, QDateTime(QDate(2026, 3, 9), QTime(10, 30)));
    EXPECT_EQ(fields.startTime, PlanTime(9, 5));
    EXPECT_EQ(fields.endTime, PlanTime(25, 10));

    // readPayload does not take the stored title, so whoever loads a plan has to set it.
    fields.title = "Easter";
    // writeKeys works on a copy of the whole payload, which is how keys that belong to other tabs
    // survive a save.
    Json written = payload;
    plan_document::writeKeys(written, fields);
    EXPECT_EQ(written["keynotes"], payload["keynotes"]);
    EXPECT_EQ(written["presentationSettings"], payload["presentationSettings"]);
    EXPECT_EQ(written["title"], "Easter");
    EXPECT_EQ(written["scheduledTime"], "9:05"); // 09:05 is written back as 9:05
    EXPECT_EQ(written["scheduledEndTime"], "25:10");
    EXPECT_EQ(written["scheduledDate"], "2026-03-09T10:30:00.000");
    EXPECT_EQ(written["items"][1]["duration_seconds"], 300);
    // On a Json that is not const, operator[] adds a missing key as null, so this holds whether
    // the key was written as null or left out.
    EXPECT_EQ(written["items"][0]["songId"], nullptr);

    // These defaults come from a different moment than the first ones, so fields that end up equal
    // got their values from the payload. The title is set by hand, as above.
    PlanFields again = PlanFields::defaults(QDateTime::currentDateTime());
    again.title = "Easter";
    plan_document::readPayload(written, again);
    EXPECT_EQ(again, fields);
    EXPECT_EQ(plan_document::snapshot(again), plan_document::snapshot(fields));
}

TEST(PlanDocument, DatesAndTimesThatDoNotRead)
{
    // The default start is 8:00, so a case that expects 8:00 says the stored time was not used.
    const PlanFields defaults = PlanFields::defaults(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    struct Case
    {
        const char* payload;
        bool throws;
        std::optional<QDateTime> date;
        PlanTime start;
    };
    // Bad input has three outcomes. A date that does not parse clears the date, and a time with
    // too few or too many parts leaves the default. A time part that is no number, or an id of the
    // wrong type, throws. A date without a time means midnight, and digits beyond milliseconds are
    // dropped.
    const QList<Case> cases{
        {R"({})", false, defaults.scheduledDate, PlanTime(8, 0)},
        {R"({"scheduledDate": "next sunday"})", false, std::nullopt, PlanTime(8, 0)},
        {R"({"scheduledDate": "2026-03-09"})", false, QDateTime(QDate(2026, 3, 9), QTime(0, 0)), PlanTime(8, 0)},
        {R"({"scheduledDate": "2026-03-09T10:30:00.000123"})", false, QDateTime(QDate(2026, 3, 9), QTime(10, 30)),
         PlanTime(8, 0)},
        {R"({"scheduledTime": "9"})", false, defaults.scheduledDate, PlanTime(8, 0)},
        {R"({"scheduledTime": "9:05:00"})", false, defaults.scheduledDate, PlanTime(8, 0)},
        {R"({"scheduledTime": "x:05"})", true, defaults.scheduledDate, PlanTime(8, 0)},
        {R"({"items": [{"id": 5}]})", true, defaults.scheduledDate, PlanTime(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        PlanFields fields = defaults;
        if (c.throws) {
            // The date and start given for these cases are fillers: nothing is checked about the
            // fields after a throw, which may be half filled.
            EXPECT_ANY_THROW(plan_document::readPayload(Json::parse(c.payload), fields));
            continue;
        }
        plan_document::readPayload(Json::parse(c.payload), fields);
        EXPECT_EQ(fields.scheduledDate, c.date);
        EXPECT_EQ(fields.startTime, c.start);
    }
    PlanFields noDate = defaults;
    noDate.scheduledDate.reset();
    Json written = Json::object();
    plan_document::writeKeys(written, noDate);
    EXPECT_TRUE(written["scheduledDate"].is_null());
    // Backslashes and slashes both separate folders, whatever system the test runs on, and the
    // extension is cut off.
    EXPECT_EQ(plan_document::titleFromPath("C:\\Plans\\Sunday 12.zps"), "Sunday 12");
    EXPECT_EQ(plan_document::titleFromPath("/srv/Services/Easter.zp_service"), "Easter");
}

// ---- items and roster

ServiceItem item(const QString& id, ServiceItemType type, const QString& title = "x")
{
    ServiceItem out;
    out.id = id;
    out.type = type;
    out.title = title;
    return out;
}

QStringList ids(const QList<ServiceItem>& items)
{
    QStringList out;
    for (const ServiceItem& i : items)
        out << i.id;
    return out;
}

TEST(PlanEdits, ColumnsAndMovesKeepTheOtherColumnInPlace)
{
    const auto W = ServiceItemType::worship;
    const auto O = ServiceItemType::other;
    // The two columns are mixed in one list, so a move in one can be seen to leave the other's
    // order alone. "pw" has the worship type, but its title puts it in the plans column.
    const QList<ServiceItem> start{item("p1", O), item("s1", W), item("p2", O),
                                   item("s2", W), item("p3", O), item("pw", W, plan_edits::kPraiseAndWorship)};
    EXPECT_EQ(ids(plan_edits::plansColumn(start)), (QStringList{"p1", "p2", "p3", "pw"}));
    EXPECT_EQ(ids(plan_edits::lineupColumn(start)), (QStringList{"s1", "s2"}));
    struct Case
    {
        bool lineup;
        // Rows within the column, not places in the whole list. `to` is the gap to drop into,
        // counted while the item is still in its old row, so it may equal the column's length.
        int from, to;
        QStringList expected;
    };
    // First case: the plans column is p1, p2, p3, pw. Moving row 0 to gap 2 puts p1 in front of
    // p3, which stood in row 2, and the songs s1 and s2 keep their order.
    const QList<Case> cases{
        {false, 0, 2, {"s1", "p2", "s2", "p1", "p3", "pw"}}, // below the second
        {false, 0, 4, {"s1", "p2", "s2", "p3", "pw", "p1"}}, // to the end
        {false, 3, 0, {"pw", "p1", "s1", "p2", "s2", "p3"}}, {true, 1, 0, {"p1", "s2", "s1", "p2", "p3", "pw"}},
        {true, 0, 2, {"p1", "p2", "s2", "s1", "p3", "pw"}},
    };
    for (const Case& c : cases) {
        QList<ServiceItem> items = start;
        ASSERT_TRUE(plan_edits::moveInColumn(items, c.lineup, c.from, c.to));
        EXPECT_EQ(ids(items), c.expected) << c.from << "->" << c.to;
        // The order field is numbered anew from 0 over the whole list, both columns together.
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].order, i);
    }
    QList<ServiceItem> items = start;
    // Gap 2 lies right below row 1, so the item would land where it is. The result is false, as it
    // is for the row out of range below, and the list is untouched.
    EXPECT_FALSE(plan_edits::moveInColumn(items, false, 1, 2)); // stays
    EXPECT_FALSE(plan_edits::moveInColumn(items, true, 5, 0));  // out of range
    EXPECT_EQ(ids(items), ids(start));

    // A duplicate lands right after its item; a deletion takes exactly one item.
    ASSERT_TRUE(plan_edits::duplicate(items, "p2", "copy"));
    EXPECT_EQ(ids(items), (QStringList{"p1", "s1", "p2", "copy", "s2", "p3", "pw"}));
    items.append(item("p1", O)); // a repeated id from an old document
    // The id now occurs twice. The first match goes and the one appended at the end stays.
    ASSERT_TRUE(plan_edits::remove(items, "p1"));
    EXPECT_EQ(ids(items), (QStringList{"s1", "p2", "copy", "s2", "p3", "pw", "p1"}));
}

TEST(PlanEdits, SuggestionsAssigneesAndTheWorshipLeader)
{
    // The text is looked for anywhere in the label, not just at its start, and an empty text
    // suggests nothing.
    EXPECT_EQ(plan_edits::typeSuggestions("er"),
              (QStringList{"Prayer", "Sermon", "Offering", "Special Number", "Header", "Other", "Roster Placeholder"}));
    EXPECT_TRUE(plan_edits::typeSuggestions("").isEmpty());
    // A label has to match in its exact case; any other text, such as "sermon", becomes the type
    // other.
    EXPECT_EQ(plan_edits::typeForLabel("Sermon"), ServiceItemType::sermon);
    EXPECT_EQ(plan_edits::typeForLabel("sermon"), ServiceItemType::other);
    // Spaces around the text are ignored and so is case; spaces alone count as empty.
    EXPECT_EQ(plan_edits::roleSuggestions("  gui "), QStringList{"Guitarist"});
    EXPECT_TRUE(plan_edits::roleSuggestions("   ").isEmpty());
    EXPECT_EQ(plan_edits::minutesFromText("10"), 10);
    // Zero minutes is a value, while an empty field means that no duration was given, so the two
    // must not be mixed up.
    EXPECT_EQ(plan_edits::minutesFromText("0"), 0);
    EXPECT_EQ(plan_edits::minutesFromText(""), std::nullopt);

    ServiceItem card = item("i", ServiceItemType::other);
    // Three assignees fill a card. withAssignee returns an empty optional when it refuses, so the
    // dereference is right only while there is room and the user is new.
    for (const char* user : {"a", "b", "c"})
        card = *plan_edits::withAssignee(card, user);
    EXPECT_FALSE(plan_edits::withAssignee(card, "d"));                                   // full
    // "c" is taken off first to make room, so the refusal can come just from "a" being on the card
    // already.
    EXPECT_FALSE(plan_edits::withAssignee(plan_edits::withoutAssignee(card, "c"), "a")); // already there
    EXPECT_EQ(plan_edits::withoutAssignee(card, "b").assigneeIds, (QStringList{"a", "c"}));

    RosterItem drummer;
    drummer.id = "r";
    drummer.role = "Drummer";
    drummer.teamName = "Tech";
    const RosterItem starred = plan_edits::toggledWorshipLeader(drummer);
    EXPECT_EQ(starred.role, "Worship Leader");
    EXPECT_EQ(starred.teamName, "Praise and Worship");
    // Taking the star away clears the flag but not the texts: the role stays "Worship Leader" and
    // does not go back to "Drummer".
    const RosterItem unstarred = plan_edits::toggledWorshipLeader(starred);
    EXPECT_FALSE(unstarred.isWorshipLeader);
    EXPECT_EQ(unstarred.role, "Worship Leader");

    RosterItem empty = starred;
    RosterItem second = starred.copyWith({.assigneeIds = QStringList{"u2", "u3"}});
    // The drummer has no star and `empty` has nobody assigned, so both are passed over; of the
    // next role's two users the first one counts.
    EXPECT_EQ(plan_edits::worshipLeaderUserId({drummer, empty, second}), "u2");
    EXPECT_EQ(plan_edits::worshipLeaderUserId({drummer}), std::nullopt);

    QList<RosterItem> roster{drummer, empty, second};
    // As with items, the target is a gap: 3 is the end of a roster of three.
    ASSERT_TRUE(plan_edits::moveRole(roster, 0, 3));
    EXPECT_EQ(roster.back().role, "Drummer");

    // Several songs can be added with the same number, so the song has a part in the id as well;
    // the number alone would give twins.
    EXPECT_NE(plan_edits::setlistSongItemId(1000, "song-a"), plan_edits::setlistSongItemId(1000, "song-b"));
    EXPECT_TRUE(plan_edits::setlistSongItemId(1000, "song-a").startsWith("item_song_1000_"));
}

// ---- pickers

models::Song song(const QString& id, const QString& title, const QString& artist,
                  std::optional<QString> version = std::nullopt)
{
    models::Song out;
    out.id = id;
    out.title = title;
    out.artist = artist;
    out.versionName = version;
    return out;
}

TEST(SongPicker, GroupsByExactTrimmedTitleAndSearchesByMode)
{
    LocalSong mine;
    mine.id = "l1";
    mine.title = "Still";
    mine.artist = "";
    SongPickerModel model({song("1", "Amazing Grace", "Hymnal"), song("2", " Amazing Grace ", "Choir", "Live"),
                           song("3", "amazing grace", "Band"), song("4", "Oceans", "Hillsong")},
                          {mine});
    // Titles are trimmed but keep their case: songs 1 and 2 share "Amazing Grace", the lower-case
    // song 3 stands alone, and "Oceans" is the third group.
    ASSERT_EQ(model.groups().size(), 3);
    EXPECT_EQ(model.groups()[0].first, "Amazing Grace");
    EXPECT_EQ(SongPickerModel::versionsBadge(model.groups()[0]), "2 versions");
    // A group of one song gets no badge.
    EXPECT_EQ(SongPickerModel::versionsBadge(model.groups()[2]), "");

    model.setQuery("hillSONG"); // an artist keeps its group
    ASSERT_EQ(model.filteredGroups().size(), 1);
    EXPECT_EQ(model.filteredGroups()[0].first, "Oceans");
    EXPECT_TRUE(model.filteredLocalSongs().isEmpty());
    model.setQuery("live"); // version names are not searched in the combined list
    EXPECT_TRUE(model.filteredGroups().isEmpty());

    EXPECT_EQ(model.selectGroup("Oceans")->id, "4"); // one song: chosen at once
    EXPECT_FALSE(model.showsVersions());
    // A group with several songs gives no song yet. The call switches the model to the version
    // list instead and clears the query, which would otherwise filter the versions at once.
    EXPECT_FALSE(model.selectGroup("Amazing Grace"));
    EXPECT_TRUE(model.showsVersions());
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.filteredVersions().size(), 2);
    model.setQuery("live"); // but they are in the version list
    ASSERT_EQ(model.filteredVersions().size(), 1);
    EXPECT_EQ(SongPickerModel::versionTitle(model.filteredVersions()[0]), "Live");
    // Without a version name the artist tells the versions apart.
    EXPECT_EQ(SongPickerModel::versionTitle(song("1", "A", "Hymnal")), "Hymnal");
    model.setQuery("zzz");
    EXPECT_TRUE(model.filteredVersions().isEmpty());
    // Going back also drops the query; "zzz" matches nothing, yet all groups and the local song
    // are listed again.
    model.goBack();
    EXPECT_EQ(model.filteredGroups().size(), 3);
    EXPECT_EQ(model.filteredLocalSongs().size(), 1);

    const models::Song local = SongPickerModel::fromLocal(mine);
    // The prefix marks the id as that of a local song when it sits in a list beside cloud songs.
    EXPECT_EQ(local.id, "local_l1");
    EXPECT_FALSE(local.artistId || local.albumId || local.avatarUrl || local.parentSongId || local.versionName);
}

TEST(SetlistPicker, FiltersBothListsAndCountsSongs)
{
    LocalSetlist sunday = LocalSetlist::create("Sunday", QString("Morning songs"));
    LocalSetlist youth = LocalSetlist::create("Youth");
    models::Setlist cloud;
    cloud.name = "Christmas";
    // "MORNING" occurs just in the description of the first setlist, so the search covers
    // descriptions and ignores case.
    EXPECT_EQ(setlist_picker::filter(QList<LocalSetlist>{sunday, youth}, "MORNING").size(), 1);
    EXPECT_EQ(setlist_picker::filter(QList<LocalSetlist>{sunday, youth}, "").size(), 2);
    EXPECT_TRUE(setlist_picker::filter(QList<models::Setlist>{cloud}, "youth").isEmpty());
    EXPECT_EQ(setlist_picker::songCountText(1), "1 song");
    EXPECT_EQ(setlist_picker::songCountText(0), "0 songs");
    EXPECT_EQ(setlist_picker::songCountText(4), "4 songs");
    EXPECT_EQ(setlist_picker::emptyText(false), "No matching setlists");
}

} // namespace
} // namespace orbek
