// The planning tab's team buttons over the backend double: the counts come back in toasts with a
// green bell (notify) and a blue clock (remind).

#include "common/prefs.h"
#include "orbek/models/tab_data.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/planning/planning_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/widgets/planning/new_program_tab.h"
#include "orbek/widgets/shell/toast.h"
#include "support/backend_double/backend_double.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace orbek;

namespace {

// Registered during static initialisation, hence before the tests run; GoogleTest owns and deletes
// the environment.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

// Each test gets its own backend with a small church in it, Bea as an extra member, and a client
// signed in as Ann. The environment handed to sessions and tabs borrows the fixture's state, ui
// and client, so those sessions and tabs must end before the fixture does.
class PlanningTeamToastsTest : public ::testing::Test, public test::CloudFixture, public test::GraceChapel
{
protected:
    void SetUp() override
    {
        QString problem;
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        // This call comes before addMember, which uses the ids grace and south.
        test::addGraceChapel(backend, *this);
        bea = backend.createUser("bea@example.org", "pass word", {"Bea Singer"});
        backend.addMember(bea, grace, {south, "member", {}, false});
        connectCloud();
        ASSERT_TRUE(test::resultOf(state->login("ann@example.org", "correct horse")));
        // Runs after Bea was added and Ann signed in, so that the fetched users can include Bea.
        test::resultOf(state->fetchUsers());
    }

    PlanningSession::Environment env()
    {
        PlanningSession::Environment e;
        e.cloud = state.get();
        e.ui = &ui;
        e.client = client.get();
        // Evaluated at each call: today plus three days at 18:00, so a run on the 10th gets the
        // 13th, whatever the hour of the run.
        e.now = [] { return QDateTime(QDate::currentDate().addDays(3), QTime(18, 0)); };
        return e;
    }

    // A stored cloud plan with Bea in its one role.
    QString storedPlan()
    {
        // The tab id ties the steps together: the tab is put into ui first, then a session is made
        // under the same id without a stored program id, which makes it a new plan.
        TabData tab;
        tab.id = "new_service_1";
        tab.title = "New Service";
        tab.type = TabType::newProgram;
        ui.addTab(tab);
        auto session = std::make_unique<PlanningSession>(tab.id, std::nullopt, env());
        session->start();
        session->setTitle("Evening Worship");
        session->addRole();
        // addRole has to come first, or roster()[0] may not exist. Only the assignees change in
        // the copy. Bea is the sole assignee, which is why both toasts later count 1 team member.
        session->updateRole(0, session->roster()[0].copyWith({.assigneeIds = QStringList{bea}}));
        test::resultOf(session->save());
        test::resultOf(state->fetchPrograms());
        // An empty string reports that nothing was stored. ASSERT macros need a function returning
        // void, so the caller checks the result instead.
        return state->programs().empty() ? QString() : *state->programs().front().id;
    }

    // Searches from the top-level window, since a toast need not be a child of the tab. Children
    // are listed in the order they were added, so walking backwards finds the newest visible toast
    // first; null means that none is showing.
    Toast* shownToast(QWidget* root)
    {
        const QList<Toast*> toasts = root->window()->findChildren<Toast*>();
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it) {
            if ((*it)->isVisible())
                return *it;
        }
        return nullptr;
    }

    QString bea;
    UiState ui;
};

} // namespace

TEST_F(PlanningTeamToastsTest, NotifyAndRemindReportTheirCountsWithBellAndClock)
{
    const QString id = storedPlan();
    ASSERT_FALSE(id.isEmpty());
    NewProgramTab tab("edit_" + id, id, env(), nullptr);
    tab.resize(1280, 800);
    tab.show();
    // The plan loads asynchronously, and the team actions are checked only once that has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.session().isLoading(); }, 10000));
    ASSERT_TRUE(tab.showsTeamActions());

    tab.notifyTeam();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownToast(&tab) != nullptr; }, 10000));
    EXPECT_EQ(shownToast(&tab)->kind(), Toast::Kind::notified);
    EXPECT_EQ(shownToast(&tab)->title(), QString::fromUtf8("\xF0\x9F\x94\x94 Notified 1 team member"));
    // Kept only for comparison: the first toast may still be visible when the reminder is sent, so
    // the next wait looks for a different pointer.
    Toast* notified = shownToast(&tab);

    // Replaces the question to the user with a fixed answer, so showReminderDialog goes on without
    // waiting for input.
    tab.dialogs().askReminder = [](const QStringList&, QWidget*) { return std::optional<QString>("Rehearsal at 6"); };
    tab.showReminderDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownToast(&tab) && shownToast(&tab) != notified; }, 10000));
    EXPECT_EQ(shownToast(&tab)->kind(), Toast::Kind::reminded);
    EXPECT_EQ(shownToast(&tab)->title(), QString::fromUtf8("\xF0\x9F\x94\x81 Reminder sent to 1 team member"));
}
