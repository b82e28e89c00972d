// Artboard theme objects as documents store them: a read either fails with a type error or gives a
// theme that writes and reads back unchanged.
#include "common/json_parse.h"
#include "orbek/models/artboard_theme.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what, const Json& value)
{
    std::fprintf(stderr, "artboard_theme_fuzz: %s\n%s\n", what,
                 value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Json::exception&) {
        return 0; // not JSON: the document reader reports it before the theme is reached
    }

    ArtboardTheme theme;
    try {
        theme = ArtboardTheme::fromJson(value);
    } catch (const JsonTypeError&) {
        return 0;
    } catch (const JsonMissingKeyError&) {
        return 0;
    }

    const Json written = theme.toJson();
    const std::string text = written.dump();
    ArtboardTheme again;
    try {
        again = ArtboardTheme::fromJson(Json::parse(text));
    } catch (const std::exception&) {
        fail("written theme does not read", written);
    }
    if (!(again == theme))
        fail("written theme reads as another theme", written);
    if (again.toJson().dump() != text)
        fail("written theme is not stable", written);

    const Json live = theme.liveElementMapsBefore(Json::array());
    if (live.size() != std::size_t(theme.elements.size()))
        fail("one live map per image expected", written);
    for (qsizetype i = 0; i < theme.elements.size(); ++i) {
        if (live[std::size_t(i)]["id"] != "artboard_theme_" + theme.elements[i].id.toStdString())
            fail("live map id", written);
    }
    return 0;
}
