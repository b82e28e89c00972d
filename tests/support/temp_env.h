#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orbek::test {

// A private folder that stands in for the home folder: sets ORBEK_TEST_ROOT while it lives.
class TestRoot
{
public:
    TestRoot();
    ~TestRoot();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Writes bytes to a file (creating folders); fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace orbek::test
