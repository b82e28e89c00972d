/*
 * Checks the text that obs_pages builds for the overlay pages: JSON placed inside a script, font
 * rules placed inside a style block, and whole pages assembled from both. The inputs carry
 * characters that would end the surrounding script, style or string, and the tests look for them
 * in the finished bytes.
 */
#include "orbek/services/obs_overlay_pages.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace orbek;

TEST(ObsOverlayPages, ScriptJsonCannotLeaveItsScript)
{
    const Json value = {{"t", "</script><!-- & \u2028\u2029 'quote' \"dq\" \\"}};
    const QByteArray text = obs_pages::scriptJson(value);
    // The last two entries are the UTF-8 bytes of U+2028 and U+2029.
    for (const char* banned : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_FALSE(text.contains(banned)) << banned;
    EXPECT_EQ(Json::parse(text.toStdString()), value); // still the same JSON
}

TEST(ObsOverlayPages, FontRulesEscapeTheNameAndEncodeTheAddress)
{
    EXPECT_TRUE(obs_pages::fontFaceCss({}).isEmpty());
    const QByteArray css =
        obs_pages::fontFaceCss({QStringLiteral("Open Sans"), QString(), QStringLiteral("x'); } </style><script>")});
    EXPECT_TRUE(css.startsWith("<style>\n"));
    EXPECT_TRUE(css.endsWith("</style>\n"));
    EXPECT_TRUE(css.contains("font-family: 'Open Sans'; src: url('/obs-font?f=Open%20Sans');"));
    // Three names go in, but the empty one gets no rule.
    EXPECT_EQ(css.count("@font-face"), 2);
    // The one closing tag is the block's own; the tag inside the third name is encoded.
    EXPECT_EQ(css.count("</style>"), 1);
    EXPECT_FALSE(css.contains("<script>"));
    EXPECT_TRUE(css.contains("url('/obs-font?f=x%27%29%3B%20%7D%20%3C%2Fstyle%3E%3Cscript%3E')"));
}

TEST(ObsOverlayPages, PagesCarryTheirValuesAndTheSharedScript)
{
    const QByteArray page = obs_pages::slidePage(Json{{"title", "<b>"}}, "<style>\n</style>\n");
    EXPECT_TRUE(page.contains(R"(const INIT = {"title":"\u003cb\u003e"};)"));
    EXPECT_TRUE(page.contains("const Overlay = "));
    // No placeholder with this prefix may survive in a finished page.
    EXPECT_FALSE(page.contains("ORBEK_"));
    const QByteArray custom = obs_pages::customOverlayPage(Json{{"overlayId", "c1"}}, {});
    EXPECT_TRUE(custom.contains(R"(const INIT = {"overlayId":"c1"};)"));
    EXPECT_FALSE(custom.contains("ORBEK_"));
}
