#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

enum class WindowKind
{
    main,
    stage,
    projector,
};

// The kind of window a launch argument asks for. Anything that is not a JSON object with type
// "stage" or "projector" (empty, not JSON, another type) is the main window.
WindowKind windowKindFor(const QString& launchArgument);

// The first argument that names a document by its extension, unchanged; none when there is none.
std::optional<QString> extractFilePathFromArgs(const QStringList& arguments);

} // namespace orbek
