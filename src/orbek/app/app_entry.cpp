#include "orbek/app/app_entry.h"

#include "orbek/app/launch_decision.h"
#include "orbek/app/main_window_options.h"
#include "orbek/platform/instance_lock.h"
#include "orbek/platform/window_launch_argument.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/ui_state.h"
#include "orbek/widgets/main_window.h"
#include "orbek/widgets/projector/projector_app.h"
#include "orbek/widgets/stage/stage_app.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "orbek_version.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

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
    switch (windowKindFor(launchArgument)) {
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
            qDebug().noquote() << "[Orbek] Forwarding file to running instance: " + *path;
            FileOpenService::sendToRunningInstance(*path);
        }
        qDebug().noquote() << "[Orbek] Another instance is already running. Exiting.";
        return 0;
    }

    FileOpenService& fileOpen = FileOpenService::instance();
    fileOpen.startListening();
    fileOpen.setPendingFilePath(documentFromArguments(arguments));

    MainWindow window(UiState::instance(), TabScreenFactory::instance());
    applyMainWindowOptions(&window, QCursor::pos());

    // The pending document opens once the window is up.
    QTimer::singleShot(0, &window, [&fileOpen] {
        if (const auto path = fileOpen.pendingFilePath()) {
            fileOpen.setPendingFilePath(std::nullopt);
            FileOpenService::openFileInTab(*path);
        }
    });
    return app.exec();
}

} // namespace orbek
