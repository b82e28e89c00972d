// Shared main of every test binary: a Qt application without a display and a private test root,
// so no test reads or writes the real home folder.
#include "support/temp_env.h"

#include <gtest/gtest.h>

#ifdef ORBEK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QStandardPaths>

int main(int argc, char** argv)
{
    // gtest_discover_tests runs the binary outside ctest's environment: make sure no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    orbek::test::TestRoot root; // sets ORBEK_TEST_ROOT for the whole run
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
