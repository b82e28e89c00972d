/*
 * Loads a picture file into memory, accepts it by its content and builds object names for it.
 * load() either returns a picture with bytes, MIME type and extension all set or throws Error with
 * a readable sentence; both name methods rely on the extension it set.
 */
#include "orbek/services/library_picture.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace orbek {

namespace {

struct Kind
{
    const char* mime;
    const char* extension;
};

constexpr Kind kKinds[] = {
    {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/bmp", "bmp"},
};

} // namespace

LibraryPicture LibraryPicture::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("The picture file was not found."));
    if (info.size() > maxBytes)
        throw Error(QStringLiteral("The picture is larger than 5 MB."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The picture could not be read: ") + file.errorString());
    LibraryPicture picture;
    // The size test above may be out of date by now; reading one byte past the limit shows a file
    // that has grown.
    picture.m_bytes = file.read(maxBytes + 1);
    if (picture.m_bytes.size() > maxBytes)
        throw Error(QStringLiteral("The picture is larger than 5 MB."));
    if (picture.m_bytes.isEmpty())
        throw Error(QStringLiteral("The picture file is empty."));
    // The type comes from the bytes, so a PNG named "cover.jpg" gets the extension "png".
    const QString type = QMimeDatabase().mimeTypeForData(picture.m_bytes).name();
    for (const Kind& kind : kKinds) {
        if (type == QLatin1String(kind.mime)) {
            picture.m_mimeType = type;
            picture.m_extension = QString::fromLatin1(kind.extension);
            return picture;
        }
    }
    throw Error(QStringLiteral("The file is not a PNG, JPEG, GIF, WebP or BMP picture."));
}

// The random UUID keeps names apart even within one millisecond.
QString LibraryPicture::uniqueObjectName(qint64 msSinceEpoch) const
{
    return QString::number(msSinceEpoch) + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QLatin1Char('.') + m_extension;
}

// Has no random part: for a PNG, prefix "a_" at 1000 gives "a_1000.png", and the same again within
// that millisecond.
QString LibraryPicture::prefixedObjectName(const QString& prefix, qint64 msSinceEpoch) const
{
    return prefix + QString::number(msSinceEpoch) + QLatin1Char('.') + m_extension;
}

} // namespace orbek
