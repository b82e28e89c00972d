#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace orbek {

// A picture picked for a record of the online library, checked and named before it is uploaded:
// only PNG, JPEG, GIF, WebP or BMP images (judged by their content, not their file name) of at most
// maxBytes. The object name is made here ("<ms>_<uuid>.<ext>", or "<prefix><ms>.<ext>"), so nothing
// of the local path reaches the bucket.
class LibraryPicture
{
public:
    static constexpr qint64 maxBytes = 5 * 1024 * 1024;

    // A picture that cannot be uploaded; the message is for the user.
    class Error : public std::runtime_error
    {
    public:
        explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
        const QString& message() const { return m_message; }

    private:
        QString m_message;
    };

    // Reads and checks the file; throws Error when it is missing, too large, or not an image of a kind
    // above.
    static LibraryPicture load(const QString& path);

    const QByteArray& bytes() const { return m_bytes; }
    const QString& mimeType() const { return m_mimeType; }
    const QString& extension() const { return m_extension; } // "png", "jpg", ...

    // "<ms>_<uuid>.<ext>": unique, so an upload never meets an object of the same name.
    QString uniqueObjectName(qint64 msSinceEpoch) const;
    // "<prefix><ms>.<ext>" (the artists' "avatar_<ms>" form).
    QString prefixedObjectName(const QString& prefix, qint64 msSinceEpoch) const;

private:
    QByteArray m_bytes;
    QString m_mimeType;
    QString m_extension;
};

} // namespace orbek
