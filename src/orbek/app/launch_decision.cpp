/*
 * Sorts a process by its JSON launch argument and picks a document path out of the command line;
 * both functions keep no state and answer unusable input with a fallback value, the main window or
 * no path.
 */
#include "orbek/app/launch_decision.h"

#include "common/json_parse.h"
#include "orbek/services/zp_file_service.h"

#include <nlohmann/json.hpp>

namespace orbek {

WindowKind windowKindFor(const QString& launchArgument)
{
    if (launchArgument.isEmpty())
        return WindowKind::main;
    const Json value = json::parseOrDiscarded(launchArgument.toUtf8());
    if (value.is_discarded() || !value.is_object())
        return WindowKind::main;
    // The lookup relies on the object check above. A value such as {"type": 5} fails the string
    // test and so opens the main window.
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string())
        return WindowKind::main;
    if (*type == "stage")
        return WindowKind::stage;
    if (*type == "projector")
        return WindowKind::projector;
    return WindowKind::main;
}

std::optional<QString> extractFilePathFromArgs(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (ZpFileService::isZephaneFile(argument))
            return argument;
    }
    return std::nullopt;
}

} // namespace orbek
