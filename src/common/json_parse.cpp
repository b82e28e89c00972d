/*
 * Guards the JSON parser with a linear scan of the bracket depth. The parse overloads end in the
 * string_view one, which runs firstTooDeep() first and hands the text on only when it passes.
 * parseOrDiscarded() catches the exceptions of both steps.
 */
#include "common/json_parse.h"

#include <nlohmann/json.hpp>

namespace orbek::json {

std::optional<std::size_t> firstTooDeep(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside a string do not nest.
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 2, "[[[" stops at offset 2, while "[[],[]]" passes, since closers give
            // their level back.
            if (++depth > maxDepth)
                return i;
            break;
        case ']':
        case '}':
            // A stray closer makes the text invalid; the parser reports that itself.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

Json parse(std::string_view text, int maxDepth)
{
    if (const auto at = firstTooDeep(text, maxDepth)) {
        // The parser's errors count bytes from 1, hence the shift; using its exception type lets
        // callers catch both failures alike.
        throw Json::parse_error::create(101, *at + 1, "JSON nested deeper than " + std::to_string(maxDepth) + " levels",
                                        nullptr);
    }
    return Json::parse(text.begin(), text.end());
}

Json parse(const QString& text, int maxDepth)
{
    return parse(text.toUtf8(), maxDepth);
}

Json parseOrDiscarded(std::string_view text, std::string* error, int maxDepth)
{
    try {
        return parse(text, maxDepth);
    } catch (const Json::exception& e) {
        if (error)
            *error = e.what();
        return Json(Json::value_t::discarded);
    }
}

} // namespace orbek::json
