#pragma once

#include <QApplication>
#include <QString>

namespace orbek {

// The stage window's process: started by the entry when the launch argument's type is "stage".
class StageApp
{
public:
    // Shows the stage window, answers the main window's messages on this process's standard input
    // and output, says it is ready once the window is shown, and ends when the main window closes
    // the channel (or the user closes the window). Returns the event loop's exit code.
    static int run(QApplication& app, const QString& launchArgument);
};

} // namespace orbek
