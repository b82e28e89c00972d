#pragma once

#include <QString>

class QApplication;

namespace orbek {

// The application of a projector window, a child process of the main window: one ProjectorWindow
// driven by the messages of the main window over this process's standard input and output.
class ProjectorApp
{
public:
    // Shows the window, says ready on the channel, answers the main window's messages, reports every
    // painted slide, and ends when the channel closes (or the user closes the window). Returns the
    // exit code of app.exec(). The launch argument is not read.
    static int run(QApplication& app, const QString& launchArgument);
};

} // namespace orbek
