#pragma once

#include "common/json_read.h"

#include <QString>

namespace orbek {

// Parses JSON that comes from outside the process (OBS's messages, stored trigger lists). Text nested
// deeper than 256 levels is refused before the parser builds it, so nothing recursive ever walks it.
// Throws std::exception (nlohmann's parse_error, or std::runtime_error for the depth) with the reason.
Json parseOutsideJson(const QString& text);

} // namespace orbek
