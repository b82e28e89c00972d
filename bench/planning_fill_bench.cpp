// The planning tab on a cloud plan of 40 items (30 in "Plans", 10 songs in "Lineup") and 20 roster
// roles: how long from the moment the plan arrives in the cloud state until the three columns are
// built, laid out and painted. Two cases: the plan arrives while the tab is open (it waits
// read-only for it), and the tab is opened on a plan already loaded. A plain program: figures only,
// offscreen.
//
//   planning_fill_bench [rounds=30]
#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/widgets/planning/new_program_tab.h"
#include "orbek/widgets/planning/plan_row_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbek;

namespace {

Program benchProgram()
{
    QList<ServiceItem> items;
    for (int i = 0; i < 40; ++i) {
        ServiceItem item;
        const bool song = i % 4 == 1;
        item.id = QStringLiteral("row-%1").arg(i);
        item.title = song ? QStringLiteral("Song %1").arg(i) : QStringLiteral("Item %1").arg(i);
        item.type = song ? ServiceItemType::worship : ServiceItemType::other;
        item.order = i;
        item.duration = 5;
        item.description = song ? std::optional<QString>(QStringLiteral("Artist")) : std::nullopt;
        item.key = song ? std::optional<QString>(QStringLiteral("G")) : std::nullopt;
        item.sequence = song ? std::optional<QString>(QStringLiteral("Verse 1|Chorus|Verse 2|Chorus")) : std::nullopt;
        item.assigneeIds = {QStringLiteral("user-%1").arg(i % 7)};
        items << item;
    }
    QList<RosterItem> roster;
    for (int i = 0; i < 20; ++i) {
        RosterItem role;
        role.id = QStringLiteral("role-%1").arg(i);
        role.role = QStringLiteral("Role %1").arg(i);
        role.teamName = QStringLiteral("Band");
        role.assigneeIds = {QStringLiteral("user-%1").arg(i % 5), QStringLiteral("user-%1").arg((i + 1) % 5)};
        roster << role;
    }
    const QDateTime at(QDate(2026, 4, 5), QTime(10, 0));
    return Program(QStringLiteral("plan-1"), QStringLiteral("Easter"), at, at, at, QTime(10, 0), QTime(12, 0), items,
                   roster, std::nullopt, false);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

bool filled(NewProgramTab& tab)
{
    return tab.plansList()->rowCount() == 30 && tab.lineupList()->rowCount() == 10 &&
           tab.rosterList()->rowCount() == 20;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 30;

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    prefs.setString(BackendSettings::kUrlKey, QStringLiteral("http://127.0.0.1:9")); // no network
    BackendSettings settings(prefs);
    InMemorySessionStore store;
    BackendClient client(settings, store);
    CloudState cloud(client, prefs);
    UiState ui;
    const Program program = benchProgram();
    PlanningSession::Environment env;
    env.cloud = &cloud;
    env.ui = &ui;

    std::vector<double> arriving, opening;
    for (int round = 0; round < rounds; ++round) {
        // The plan arrives while the tab is open.
        cloud.setProgramsForTest({});
        {
            NewProgramTab tab(QStringLiteral("edit_plan-1"), QStringLiteral("plan-1"), env, nullptr);
            tab.resize(1280, 800);
            tab.show();
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            cloud.setProgramsForTest({program});
            tab.grab(); // layout and paint
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (!filled(tab) || tab.session().isReadOnly()) {
                std::fprintf(stderr, "the plan did not fill the screen\n");
                return 1;
            }
            arriving.push_back(ms);
        }
        QCoreApplication::processEvents();
        // The tab opens on a plan already loaded.
        {
            QElapsedTimer timer;
            timer.start();
            NewProgramTab tab(QStringLiteral("edit_plan-1"), QStringLiteral("plan-1"), env, nullptr);
            tab.resize(1280, 800);
            tab.show();
            QCoreApplication::processEvents(); // the queued start loads the plan
            tab.grab();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (!filled(tab)) {
                std::fprintf(stderr, "the plan did not fill the screen\n");
                return 1;
            }
            opening.push_back(ms);
        }
        QCoreApplication::processEvents();
    }
    std::printf("planning tab, 40 items + 20 roster roles, %d rounds (target: filled < 200 ms)\n", rounds);
    std::printf("  data arrives -> filled and painted: median %.1f ms, p95 %.1f ms\n", percentile(arriving, 0.5),
                percentile(arriving, 0.95));
    std::printf("  tab opened on loaded plan -> filled and painted: median %.1f ms, p95 %.1f ms\n",
                percentile(opening, 0.5), percentile(opening, 0.95));
    return 0;
}
