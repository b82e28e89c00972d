#include "orbek/app/app_entry.h"

#include "common/log_categories.h"
#include "orbek/app/launch_decision.h"
#include "orbek/app/main_window_options.h"
#include "orbek/platform/crash_handler.h"
#include "orbek/platform/instance_lock.h"
#include "orbek/platform/window_launch_argument.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/loading_steps.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/update_service.h"
#include "orbek/widgets/planning/new_program_tab.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/projector/projector_app.h"
#include "orbek/widgets/shell/my_app.h"
#include "orbek/widgets/stage/stage_app.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "orbek_version.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFileInfo>

#include <clocale>

namespace orbek {

namespace {

std::optional<QString> documentFromArguments(const QStringList& arguments)
{
    const auto path = extractFilePathFromArgs(arguments);
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}

QString processNameFor(WindowKind kind)
{
    switch (kind) {
    case WindowKind::stage:
        return QStringLiteral("stage window");
    case WindowKind::projector:
        return QStringLiteral("projector window");
    case WindowKind::main:
        break;
    }
    return QStringLiteral("main window");
}

} // namespace

int runEntry(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zephane");
    QApplication::setApplicationName("Orbek");
    QApplication::setApplicationVersion(kAppVersion);
    // libmpv parses numbers with the C locale; it must be set before any player is created.
    std::setlocale(LC_NUMERIC, "C");

    const QStringList arguments = app.arguments().mid(1);
    const QString launchArgument = WindowLaunchArgument::fromArguments(arguments);
    const WindowKind kind = windowKindFor(launchArgument);
    // A crash of any of our processes leaves its backtrace on stderr and in the crash log.
    CrashHandler::install(processNameFor(kind), CrashHandler::defaultLogFilePath());
    switch (kind) {
    case WindowKind::stage:
        return StageApp::run(app, launchArgument);
    case WindowKind::projector:
        return ProjectorApp::run(app, launchArgument);
    case WindowKind::main:
        break;
    }

    InstanceLock lock;
    if (!lock.tryAcquire()) {
        if (const auto path = documentFromArguments(arguments)) {
            qCDebug(lcApp).noquote() << "[Orbek] Forwarding file to running instance: " + *path;
            FileOpenService::sendToRunningInstance(*path);
        }
        qCDebug(lcApp).noquote() << "[Orbek] Another instance is already running. Exiting.";
        return 0;
    }

    FileOpenService& fileOpen = FileOpenService::instance();
    fileOpen.startListening();
    fileOpen.setPendingFilePath(documentFromArguments(arguments));

    // An installed update ends the program like "Exit" does: after every save has finished.
    UpdateService::instance().setQuitter(
        [](int exitCode) { QuitGate::instance().whenSaved([exitCode] { QCoreApplication::exit(exitCode); }); });

    PresentationTab::registerWith(TabScreenFactory::instance());
    NewProgramTab::registerWith(TabScreenFactory::instance());

    // The root starts its loading steps at once, while the window options are being applied.
    auto window =
        std::make_unique<MyApp>(ShellServices::process(TabScreenFactory::instance()), LoadingSteps::standard());
    applyMainWindowOptions(window.get(), QCursor::pos());
    const int code = app.exec();
    // Tabs still open make their final saves as they go; the process ends once those are written.
    window.reset();
    if (!DocumentQueue::waitForAll())
        qCWarning(lcApp).noquote() << "[Orbek] Gave up waiting for document saves";
    return code;
}

} // namespace orbek
