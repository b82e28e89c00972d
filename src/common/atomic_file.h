#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace orbek {

// Writes a file whole or not at all. The bytes go to a temporary file beside the target, which
// replaces the target only after every write, the flush and the sync to disk succeeded. On any
// failure the old file stays as it was and errorString() holds the system's reason ("No space
// left on device"). Writes are unbuffered, so a full disk shows at the write that hits it rather
// than in a buffer flushed behind our back at commit time.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Moves the write position: archive writers go back to complete a header.
    bool seek(qint64 offset);
    qint64 pos() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }
    // Syncs and renames over the target. An uncommitted file is discarded when this object goes.
    bool commit();

    const QString& errorString() const { return m_error; }

    // Writes bytes to path in one go; false with the reason in *error when it failed.
    static bool writeWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

private:
    bool fail(const QString& reason);

    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};

} // namespace orbek
