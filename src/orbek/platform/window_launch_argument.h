#pragma once

#include <QString>
#include <QStringList>

namespace orbek {

// Projector and stage windows are further processes of the same executable. Their launch
// argument (a JSON object such as {"type":"stage"}) travels on the command line after kOption;
// the main window has none.
class WindowLaunchArgument
{
public:
    static constexpr const char* kOption = "--window-arg";

    // The launch argument of this process, empty for the main window.
    static QString fromArguments(const QStringList& arguments);
    // The command-line arguments that start a window with the given launch argument.
    static QStringList argumentsFor(const QString& launchArgument);
};

} // namespace orbek
