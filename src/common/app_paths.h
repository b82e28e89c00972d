#pragma once

#include <QString>

namespace orbek {

// Where the program keeps its files. Setting ORBEK_TEST_ROOT moves every location under that
// folder, so tests and test processes never touch the real home folder.
class AppPaths
{
public:
    static QString testRoot();

    // The user's documents folder and the program's documents root inside it.
    static QString documentsDir();
    static QString documentsRoot();

    static QString configDir();
    static QString settingsFile();
    static QString runtimeDir();
    static QString cacheDir();
};

} // namespace orbek
