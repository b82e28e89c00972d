// The destination dialogs of a cloud save and the schedule dialog, over a cloud state filled by
// hand (no backend is asked).
#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/cloud_save_dialogs.h"
#include "orbek/widgets/presentation/schedule_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;

namespace {

// Compares whole label texts, at any depth below root, so "1 branch" is not satisfied by a label
// reading "Your branch". Hidden labels count as well.
bool hasLabel(const QWidget& root, const QString& text)
{
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

class CloudSaveDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Grace has two branches and the role admin, Hope has one branch and the role member. The
        // tests rely on that difference: the organization itself becomes a destination only for
        // Grace. The last argument, South, is what the "Your branch" label refers to.
        models::Organization grace;
        grace.id = "g";
        grace.name = "Grace Chapel";
        models::Organization hope;
        hope.id = "h";
        hope.name = "Hope Church";
        cloud.setOrganizationsForTest(
            {grace, hope},
            {{"g", {branch("n", "g", "North"), branch("s", "g", "South")}}, {"h", {branch("e", "h", "East")}}},
            {{"g", "admin"}, {"h", "member"}}, branch("s", "g", "South"));
    }

    static models::Branch branch(const QString& id, const QString& org, const QString& name)
    {
        models::Branch b;
        b.id = id;
        b.organizationId = org;
        b.name = name;
        return b;
    }

    // The order of these members matters: each initializer uses the ones above it, from the folder
    // through the preferences and the client to the cloud state, and destruction runs the other
    // way round.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    BackendSettings settings{prefs};
    InMemorySessionStore store;
    BackendClient client{settings, store};
    CloudState cloud{client, prefs};
};

TEST_F(CloudSaveDialogsTest, SeveralDestinationsAreTickedInOrder)
{
    // With true, rows are ticked on and off and a button saves; with false, as in the next test,
    // activating a row accepts the dialog at once.
    CloudDestinationDialog dialog(cloud, true);
    // Hope Church takes no uploads from this user: only its branch row.
    EXPECT_THAT(dialog.rowKeys(), ElementsAre("g:__org__", "g:n", "g:s", "h:e"));
    EXPECT_TRUE(hasLabel(dialog, "Select one or more destinations:"));
    EXPECT_TRUE(hasLabel(dialog, "2 branches"));
    EXPECT_TRUE(hasLabel(dialog, "1 branch"));
    EXPECT_TRUE(hasLabel(dialog, "Your branch"));
    EXPECT_TRUE(hasLabel(dialog, "admin"));
    EXPECT_EQ(dialog.saveButton()->text(), "Save to 0 destinations");
    EXPECT_FALSE(dialog.saveButton()->isEnabled());

    // Three rows are ticked and h:e is ticked off again, which leaves two. The result keeps the
    // order of ticking, so g:s comes before g:__org__ although its row stands below. The
    // organization row yields a destination without a branch.
    dialog.activate("g:s");
    dialog.activate("h:e");
    dialog.activate("g:__org__");
    dialog.activate("h:e"); // ticked off again
    EXPECT_EQ(dialog.saveButton()->text(), "Save to 2 destinations");
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_EQ(dialog.chosen(),
              (std::vector<CloudDestination>{{QString("g"), QString("s")}, {QString("g"), std::nullopt}}));
    dialog.activate("g:__org__");
    EXPECT_EQ(dialog.saveButton()->text(), "Save to 1 destination");

    EXPECT_EQ(CloudDestinationDialog::roleColor("owner"), QColor(0xFFFF9800));
    EXPECT_EQ(CloudDestinationDialog::roleColor("manager"), QColor(0xFF66BB6A));
    EXPECT_EQ(CloudDestinationDialog::roleColor("viewer"), QColor(0xFF888888));
}

TEST_F(CloudSaveDialogsTest, OneDestinationIsChosenByItsRow)
{
    CloudDestinationDialog dialog(cloud, false);
    EXPECT_TRUE(hasLabel(dialog, "Select where to save:"));
    // The state still holds South as the user's branch; the single choice just does not mark it.
    EXPECT_FALSE(hasLabel(dialog, "Your branch"));
    EXPECT_EQ(dialog.saveButton(), nullptr);
    // The spy has to exist before the row is activated, because the signal is counted without
    // waiting for the event loop.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.activate("h:e");
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.chosen(), (std::vector<CloudDestination>{{QString("h"), QString("e")}}));
}

TEST_F(CloudSaveDialogsTest, TheScheduleDialogShowsTheDayAndKeepsTheEndAfterTheStart)
{
    // The day label is expected in English, so the default locale is set before the dialog is
    // built. It applies to the whole process, hence the reset at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PresentationSession session(PresentationSource{}, {});
    ScheduleDialog dialog(session.controller<CloudSaveController>(), {QString("g"), std::nullopt}, QDate(2025, 3, 5),
                          QTime(19, 0), QTime(20, 0), "Sunday");
    models::Service evening;
    evening.title = "Evening";
    // The services carry UTC times made from local ones, so the expected day and positions hold in
    // whichever time zone the test runs.
    evening.date = QDateTime(QDate(2025, 3, 5), QTime(18, 0)).toUTC();
    evening.endTime = QDateTime(QDate(2025, 3, 5), QTime(19, 30)).toUTC();
    // As a copy, Dawn keeps the end at 19:30 and differs only in title and start.
    models::Service dawn = evening;
    dawn.title = "Dawn";
    dawn.date = QDateTime(QDate(2025, 3, 5), QTime(4, 30)).toUTC();
    dialog.setMonthServices(QDate(2025, 3, 1), {evening, dawn});

    // Dawn counts here although it gets no block, and the planned service gets a block but is not
    // counted.
    EXPECT_EQ(dialog.dayCount()->text(), "2 services scheduled");
    EXPECT_TRUE(hasLabel(dialog, "Wednesday, March 5"));
    // Dawn starts before the timeline; Evening and the planned service are drawn, the planned last.
    ASSERT_EQ(dialog.timeline()->blocks().size(), 2u);
    EXPECT_EQ(dialog.timeline()->blocks()[0].title, "Evening");
    EXPECT_EQ(dialog.timeline()->blocks()[1].title, "Sunday");
    EXPECT_TRUE(dialog.timeline()->blocks()[1].planned);

    // The new start lies after the old end of 20:00, so the end moves to one hour after the start,
    // past midnight to 00:30. The block keeps a positive height even though its end now reads as
    // less than its start.
    dialog.setStartTime(QTime(23, 30));
    EXPECT_EQ(dialog.endTime(), QTime(0, 30));
    EXPECT_EQ(dialog.timeline()->blocks().back().height, 16);
    // 23:45 is already after 23:30, so the start stays put.
    dialog.setEndTime(QTime(23, 45));
    EXPECT_EQ(dialog.startTime(), QTime(23, 30));

    // Both services are on March 5, so the next day is empty without a new call of
    // setMonthServices. The chosen times survive the change of day, as the confirmed result shows.
    dialog.selectDate(QDate(2025, 3, 6));
    EXPECT_EQ(dialog.dayCount()->text(), "No services scheduled");
    QSignalSpy confirmed(&dialog, &ScheduleDialog::confirmed);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Confirm & Save")
            button->click();
    }
    // Stops the test if nothing was emitted, since the next line reads the first emission.
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).value<ScheduleResult>(), (ScheduleResult{"2025-03-06", "23:30", "23:45"}));
    QLocale::setDefault(QLocale::c());
}

} // namespace
