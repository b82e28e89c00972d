/*
 * Checks the pure decisions made at launch: which window a JSON argument selects, which
 * command-line argument is taken as the document, and where a window of a given size lands in a
 * display area. The window kind cases run as one parameterised test over a table, with nesting
 * depth tested apart because its input is built in code. No window is opened and the tests share
 * no state.
 */
#include "orbek/app/launch_decision.h"
#include "orbek/app/main_window_options.h"

#include <gtest/gtest.h>

using namespace orbek;

struct KindCase
{
    const char* argument;
    WindowKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its argument text
// instead of the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << "'" << c.argument << "'";
}

class WindowKindFor : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(WindowKindFor, ChoosesTheApplication)
{
    EXPECT_EQ(windowKindFor(QString::fromUtf8(GetParam().argument)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowKindFor,
    ::testing::Values(KindCase{R"({"type":"stage"})", WindowKind::stage},
                      KindCase{R"({"type":"projector","outputId":"output_1"})", WindowKind::projector},
                      KindCase{"", WindowKind::main}, KindCase{"[]", WindowKind::main},
                      KindCase{R"(["stage"])", WindowKind::main}, KindCase{"stage", WindowKind::main},
                      KindCase{R"({"type":"other"})", WindowKind::main}, KindCase{R"({"type":7})", WindowKind::main},
                      KindCase{R"({"type":"stage")", WindowKind::main}));

TEST(WindowKindForNesting, ArgumentNestedPastTheLimitOpensTheMainWindow)
{
    // The outer object counts as one level, so depth 256 means 255 nested arrays inside it.
    const auto argument = [](int depth) {
        return QString::fromUtf8("{\"type\":\"stage\",\"x\":" + QByteArray(depth - 1, '[') +
                                 QByteArray(depth - 1, ']') + "}");
    };
    EXPECT_EQ(windowKindFor(argument(256)), WindowKind::stage);
    EXPECT_EQ(windowKindFor(argument(257)), WindowKind::main);
    EXPECT_EQ(windowKindFor(argument(100000)), WindowKind::main);
}

TEST(ExtractFilePathFromArgs, FirstDocumentArgumentUnchanged)
{
    // The first match wins over a later one, the extension matches in any case, and the path comes
    // back with its own casing.
    EXPECT_EQ(extractFilePathFromArgs({"--verbose", "/d/a.txt", "/d/First.ZPS", "/d/second.zpn"}), "/d/First.ZPS");
    EXPECT_EQ(extractFilePathFromArgs({"/d/n.zpn.bak"}), std::nullopt);
    EXPECT_EQ(extractFilePathFromArgs({}), std::nullopt);
    for (const char* ext : {".zps", ".zpn", ".zpc", ".zp_service", ".zp_notes"})
        EXPECT_EQ(extractFilePathFromArgs({QString("doc") + ext}), QString("doc") + ext);
}

TEST(MainWindowOptions, CentredInTheDisplayArea)
{
    EXPECT_EQ(centredIn(QRect(0, 0, 1920, 1040), QSize(1280, 800)), QRect(320, 120, 1280, 800));
    // An oversized window is centred, not clamped: (720 - 800) / 2 gives y = -40.
    EXPECT_EQ(centredIn(QRect(1920, 0, 1280, 720), QSize(1280, 800)), QRect(1920, -40, 1280, 800));
}
