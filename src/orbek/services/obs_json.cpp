/*
 * Parses text into JSON, with a callback that stops the parser once nesting goes too deep.
 */
#include "orbek/services/obs_json.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbek {

namespace {
constexpr int kMaxDepth = 256;
}

Json parseOutsideJson(const QString& text)
{
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        // Depth counts from 0: 256 nested arrays pass, the 257th opens at depth 256 and throws.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            throw std::runtime_error("JSON nested deeper than 256 levels");
        return true;
    };
    return Json::parse(text.toStdString(), limitDepth);
}

} // namespace orbek
