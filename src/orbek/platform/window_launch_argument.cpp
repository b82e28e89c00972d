/*
 * Finds a window's launch argument in a command line and builds the matching option-value pair, so
 * argumentsFor's output reads back unchanged through fromArguments.
 */
#include "orbek/platform/window_launch_argument.h"

namespace orbek {

QString WindowLaunchArgument::fromArguments(const QStringList& arguments)
{
    const int at = int(arguments.indexOf(QString::fromLatin1(kOption)));
    // An option given last, with no value after it, counts as absent, so the result is empty just
    // as for the main window.
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    return arguments.at(at + 1);
}

QStringList WindowLaunchArgument::argumentsFor(const QString& launchArgument)
{
    return {QString::fromLatin1(kOption), launchArgument};
}

} // namespace orbek
