/*
 * Checks that a window's JSON launch argument survives the command line unchanged, and that a
 * document path or --window-arg without a value yields an empty string.
 */
#include "orbek/platform/window_launch_argument.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(WindowLaunchArgument, RoundTripsThroughTheCommandLine)
{
    const QString arg = R"({"type":"projector","outputId":"output_1"})";
    QStringList argv{"/usr/bin/orbek"};
    argv += WindowLaunchArgument::argumentsFor(arg);
    EXPECT_EQ(WindowLaunchArgument::fromArguments(argv), arg);
}

TEST(WindowLaunchArgument, MainWindowHasNone)
{
    EXPECT_EQ(WindowLaunchArgument::fromArguments({"orbek", "/docs/a.zps"}), QString());
    EXPECT_EQ(WindowLaunchArgument::fromArguments({"orbek", "--window-arg"}), QString());
}
