/*
 * Builds the program's folders from the platform's standard locations, or from subfolders of
 * ORBEK_TEST_ROOT when that variable is not empty. The variable is read again on each call, so
 * nothing is cached between lookups. The documents root and the settings file are derived from the
 * redirected folders and need no test of their own. Paths are only computed; no folder is created.
 */
#include "common/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace orbek {

namespace {
QString underTestRoot(const QString& sub)
{
    return QDir(AppPaths::testRoot()).filePath(sub);
}
} // namespace

QString AppPaths::testRoot()
{
    return qEnvironmentVariable("ORBEK_TEST_ROOT");
}

QString AppPaths::documentsDir()
{
    if (!testRoot().isEmpty())
        return underTestRoot("Documents");
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppPaths::documentsRoot()
{
    return QDir(documentsDir()).filePath("Zephane");
}

QString AppPaths::configDir()
{
    if (!testRoot().isEmpty())
        return underTestRoot("config");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("Orbek");
}

QString AppPaths::settingsFile()
{
    return QDir(configDir()).filePath("preferences.ini");
}

QString AppPaths::runtimeDir()
{
    if (!testRoot().isEmpty())
        return underTestRoot("runtime");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty folder would turn paths built on it into relative ones, so the temporary folder
    // takes its place.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return dir;
}

QString AppPaths::cacheDir()
{
    if (!testRoot().isEmpty())
        return underTestRoot("cache");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("Orbek");
}

} // namespace orbek
