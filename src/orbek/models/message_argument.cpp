/*
 * Normalizes a window message argument to a JSON value, with the object check layered on the plain
 * unwrapping.
 */
#include "orbek/models/message_argument.h"
#include "common/json_parse.h"
#include "orbek/models/window_message_error.h"

#include <stdexcept>
#include <string>

namespace orbek {

Json messageArgument(const Json& arg)
{
    // Text is unwrapped once: "{}" becomes an object, while text that holds a quoted JSON string
    // yields that string and is not parsed again.
    if (!arg.is_string())
        return arg;
    const std::string& text = arg.get_ref<const std::string&>();
    Json value = json::parseOrDiscarded(text);
    // The excerpt is cut at 200 bytes to keep the error short.
    if (value.is_discarded())
        throw WindowMessageError("the argument is not JSON: " + text.substr(0, 200));
    return value;
}

Json messageObjectArgument(const Json& arg)
{
    Json value = messageArgument(arg);
    if (!value.is_object())
        throw WindowMessageError(std::string("the argument must be a JSON object, not ") + value.type_name());
    return value;
}

} // namespace orbek
