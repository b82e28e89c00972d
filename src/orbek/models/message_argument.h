#pragma once

#include "common/json_read.h"

namespace orbek {

// The argument of a message to a child window: the main window may send the JSON value itself or
// JSON text of it. Throws WindowMessageError when the text is not JSON.
Json messageArgument(const Json& arg);

// messageArgument() that must give an object; throws WindowMessageError otherwise.
Json messageObjectArgument(const Json& arg);

} // namespace orbek
