// The schedule dialog's day timeline and its texts.
#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/schedule_timeline.h"

#include <gtest/gtest.h>

using namespace orbek;
namespace st = schedule_timeline;

namespace {

// The title doubles as the id. Without a day the service falls on 5 March 2025, the day the tests
// below ask for.
models::Service service(const QString& title, const QTime& start, std::optional<QTime> end = std::nullopt,
                        const QDate& day = QDate(2025, 3, 5))
{
    models::Service s;
    s.id = title;
    s.title = title;
    s.date = QDateTime(day, start).toUTC(); // stored in UTC, shown in local time
    if (end)
        s.endTime = QDateTime(day, *end).toUTC();
    return s;
}

TEST(ScheduleTimelineTest, TimesAndBlocks)
{
    EXPECT_EQ(st::fmtTime(QTime(5, 0)), "5:00 AM");
    EXPECT_EQ(st::fmtTime(QTime(12, 0)), "12:00 PM");
    EXPECT_EQ(st::fmtTime(QTime(0, 30)), "12:30 AM");
    EXPECT_EQ(st::fmtTime(QTime(23, 5)), "11:05 PM");

    struct Case
    {
        QTime start;
        QTime end;
        // No value means that no block is expected at all, and height is then not looked at.
        std::optional<double> top;
        double height;
    };
    // The day starts at 5:00 and an hour is 48 high: 19:00 is 14 hours in, so 14 * 48 = 672, and
    // 23:30 gives 18.5 * 48 = 888. Ten minutes would be 8 high and are raised to 16, while 18 h 59
    // min would be about 911 and are cut to 800. A start before 5:00 gets no block.
    const Case cases[] = {
        {QTime(19, 0), QTime(20, 0), 672, 48},        {QTime(5, 0), QTime(5, 10), 0, 16}, // the least height
        {QTime(23, 30), QTime(0, 30), 888, 16},                                           // an end before the start
        {QTime(5, 0), QTime(23, 59), 0, 800},                                             // the most
        {QTime(4, 45), QTime(6, 0), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<st::Block> block = st::blockFor(c.start, c.end);
        // Stops the test on a mismatch, so that c.top is not read below when it holds no value.
        ASSERT_EQ(block.has_value(), c.top.has_value()) << c.start.toString().toStdString();
        if (block) {
            EXPECT_EQ(block->top, *c.top) << c.start.toString().toStdString();
            EXPECT_EQ(block->height, c.height) << c.start.toString().toStdString();
        }
    }

    // Picking 23:30 moves the end round the clock to 00:30.
    EXPECT_EQ(st::endForStart(QTime(23, 30)), QTime(0, 30));
    const std::optional<st::Block> planned = st::plannedBlock(QTime(23, 30), QTime(0, 30), "");
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->title, "Your Service");
    EXPECT_EQ(planned->times, "11:30 PM – 12:30 AM");
    EXPECT_EQ(planned->height, 16);
    EXPECT_TRUE(planned->planned);
}

TEST(ScheduleTimelineTest, ServicesOfTheDay)
{
    const QDate day(2025, 3, 5);
    const std::optional<st::Block> open = st::serviceBlock(service("Evening", QTime(19, 0)));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->height, 96); // no end: two hours
    EXPECT_EQ(open->title, "Evening");
    EXPECT_FALSE(st::serviceBlock(service("Dawn", QTime(4, 45), QTime(6, 0))));

    // The list is out of order and holds a service of the next day; the result is filtered by day
    // and sorted by start. The day has to be the local one: at eight hours behind UTC, 18:00 on 5
    // March is stored as 02:00 on 6 March.
    const QList<models::Service> month{service("Late", QTime(18, 0)),
                                       service("Other day", QTime(9, 0), {}, day.addDays(1)),
                                       service("Early", QTime(8, 0), QTime(9, 0))};
    const QList<models::Service> today = st::servicesOn(month, day);
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].title, "Early");
    EXPECT_EQ(today[1].title, "Late");

    EXPECT_EQ(st::dayCountText(0), "No services scheduled");
    EXPECT_EQ(st::dayCountText(1), "1 service scheduled");
    EXPECT_EQ(st::dayCountText(2), "2 services scheduled");
    EXPECT_EQ(countWithNoun(0, "branch", "branches"), "0 branches");
    EXPECT_EQ(countWithNoun(1, "branch", "branches"), "1 branch");
    // Hours are padded to two digits here, unlike in fmtTime, where 5:00 stays "5:00 AM".
    EXPECT_EQ(ScheduleResult::from(QDate(2025, 3, 5), QTime(9, 5), QTime(10, 0)),
              (ScheduleResult{"2025-03-05", "09:05", "10:00"}));
}

TEST(ScheduleTimelineTest, DestinationKeys)
{
    const CloudDestination branch{QString("org"), QString("north")};
    // A destination without a branch stands for the whole organisation. Its key has "__org__" in
    // the branch's place, and reading the key turns that back into no value.
    const CloudDestination whole{QString("org"), std::nullopt};
    EXPECT_EQ(CloudSaveController::destinationKey(branch), "org:north");
    EXPECT_EQ(CloudSaveController::destinationKey(whole), "org:__org__");
    EXPECT_EQ(CloudSaveController::destinationFromKey("org:north"), branch);
    EXPECT_EQ(CloudSaveController::destinationFromKey("org:__org__"), whole);
    // With an organisation but no branch, branchId is written as null; an empty destination writes
    // neither key.
    EXPECT_EQ(CloudSaveController::destinationsToJson({branch, whole, CloudDestination{}}),
              Json::parse(R"([{"orgId": "org", "branchId": "north"}, {"orgId": "org", "branchId": null}, {}])"));
}

} // namespace
