#include "orbek/widgets/stage/stage_app.h"

#include "orbek/platform/sub_window_channel.h"
#include "orbek/widgets/stage/stage_window.h"

#include <QTimer>

namespace orbek {

int StageApp::run(QApplication& app, const QString& launchArgument)
{
    Q_UNUSED(launchArgument); // only its type matters, and the entry has read that

    StageWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);

    SubWindowChannel& channel = SubWindowChannel::forThisProcess();
    QObject::connect(&channel, &SubWindowChannel::request, &window,
                     [&window, &channel](qint64 id, const QString& method, const Json& arg) {
                         window.handleMessage(method, arg,
                                              [&channel, id](const Json& result) { channel.reply(id, result); });
                     });
    // Without the main window nobody drives the stage any more.
    QObject::connect(&channel, &SubWindowChannel::closed, &app, &QCoreApplication::quit);

    window.show();
    QTimer::singleShot(0, &window, [&channel] { channel.sendReady(); });
    return app.exec();
}

} // namespace orbek
