/*
 * Points ORBEK_TEST_ROOT at a temporary folder while an object lives, and gives tests helpers that
 * read and write whole files.
 */
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orbek::test {

TestRoot::TestRoot() : m_previous(qgetenv("ORBEK_TEST_ROOT"))
{
    qputenv("ORBEK_TEST_ROOT", m_dir.path().toUtf8());
}

TestRoot::~TestRoot()
{
    // An empty saved value counts as unset, so a variable that was set but empty is removed.
    if (m_previous.isEmpty())
        qunsetenv("ORBEK_TEST_ROOT");
    else
        qputenv("ORBEK_TEST_ROOT", m_previous);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace orbek::test
