#pragma once
// The stand-in NDI backend library the NDI tests load, and its own record of what it was asked,
// reached through the same loaded library as the code under test. ORBEK_BIN_DIR is the test's.

#include <QByteArray>
#include <QLibrary>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

namespace orbek::test {

inline const QString kFakeNdiBackend = QStringLiteral(ORBEK_BIN_DIR "/liborbek_fake_ndi_backend.so");
inline const QString kIncompleteNdiBackend = QStringLiteral(ORBEK_BIN_DIR "/liborbek_fake_ndi_backend_incomplete.so");

class FakeNdiBackend
{
public:
    FakeNdiBackend() : m_lib(kFakeNdiBackend)
    {
        if (!m_lib.load())
            return;
        m_log = reinterpret_cast<const char* (*)()>(m_lib.resolve("fake_ndi_log"));
        m_reset = reinterpret_cast<void (*)()>(m_lib.resolve("fake_ndi_reset"));
        m_setInit = reinterpret_cast<void (*)(int)>(m_lib.resolve("fake_ndi_set_init_result"));
        m_setCreate = reinterpret_cast<void (*)(int)>(m_lib.resolve("fake_ndi_set_create_result"));
        m_lastFrame =
            reinterpret_cast<int (*)(int, unsigned char*, int, int*, int*)>(m_lib.resolve("fake_ndi_last_frame"));
        m_reset();
    }
    bool isLoaded() const { return m_log != nullptr; }
    QStringList log() const { return QString::fromUtf8(m_log()).split('\n', Qt::SkipEmptyParts); }
    // The log without the pixel of each frame: the calls in order.
    QStringList calls() const
    {
        QStringList out;
        for (const QString& line : log())
            out << QString(line).remove(QRegularExpression(" #\\d+ first=.*$"));
        return out;
    }
    QStringList sends() const { return log().filter(QRegularExpression("^send ")); }
    void setInitResult(int r) { m_setInit(r); }
    void setCreateResult(int r) { m_setCreate(r); }
    // The last frame the sender sent (BGRA), and its size; empty when it sent none.
    QByteArray lastFrame(int handle, QSize* size = nullptr)
    {
        int w = 0, h = 0;
        const int n = m_lastFrame(handle, nullptr, 0, &w, &h);
        if (n < 0)
            return {};
        QByteArray out(n, '\0');
        m_lastFrame(handle, reinterpret_cast<unsigned char*>(out.data()), n, &w, &h);
        if (size)
            *size = QSize(w, h);
        return out;
    }

private:
    QLibrary m_lib;
    const char* (*m_log)() = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_setInit)(int) = nullptr;
    void (*m_setCreate)(int) = nullptr;
    int (*m_lastFrame)(int, unsigned char*, int, int*, int*) = nullptr;
};

} // namespace orbek::test
