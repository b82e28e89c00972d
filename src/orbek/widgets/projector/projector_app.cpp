/*
 * Ties one ProjectorWindow to this process's SubWindowChannel and runs the event loop. Requests
 * travel from the channel to the window, while answers and painted reports travel back. The
 * connections are in place before the ready message goes out, so the first request already finds
 * its handler.
 */
#include "orbek/widgets/projector/projector_app.h"

#include "orbek/platform/sub_window_channel.h"
#include "orbek/widgets/projector/projector_window.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <clocale>

namespace orbek {

int ProjectorApp::run(QApplication& app, const QString& launchArgument)
{
    Q_UNUSED(launchArgument);
    // libmpv needs the C number format (the entry sets it too; a test program may not).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationDisplayName(QStringLiteral("Projector Output"));

    // Dark theme on a black page.
    QPalette dark = app.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::Base, QColor(0x12, 0x12, 0x12));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    // Set before the window is built, since its constructor starts from the palette in force and
    // changes only the background.
    app.setPalette(dark);

    ProjectorWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(960, 540);

    SubWindowChannel& channel = SubWindowChannel::forThisProcess();
    QObject::connect(&channel, &SubWindowChannel::request, &window, &ProjectorWindow::handleMessage);
    QObject::connect(&window, &ProjectorWindow::answered, &channel, &SubWindowChannel::reply);
    // Passes the paint time on unchanged, paired with the id of the request it belongs to.
    QObject::connect(&window, &ProjectorWindow::painted, &channel, [&channel](qint64 requestId, qint64 ns) {
        Json data = Json::object();
        data["id"] = requestId;
        data["monotonicNs"] = ns;
        channel.sendEvent(QStringLiteral("painted"), data);
    });
    // The main window is gone: so is this one.
    QObject::connect(&channel, &SubWindowChannel::closed, &app, &QCoreApplication::quit);

    window.show();
    // Runs on the first turn of the event loop, after show(), with the ready message last, once
    // the window has asked for activation and focus.
    QTimer::singleShot(0, &window, [&window, &channel] {
        window.activateWindow();
        window.setFocus();
        channel.sendReady();
    });
    return app.exec();
}

} // namespace orbek
