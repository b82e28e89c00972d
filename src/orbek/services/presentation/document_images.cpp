/*
 * Places a picture beside its document: the name is built from the source name and a time stamp,
 * the folder is made if needed, then a free name is sought and the file copied. The two failures
 * differ: without a folder there is no result, while a failed copy is only logged and still
 * returns a path, the picture's own.
 */
#include "orbek/services/presentation/document_images.h"

#include "common/log_categories.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbek::document_images {

QString localFileName(const QString& source, qint64 millis)
{
    const QFileInfo info(source);
    // Only the last extension is split off, so "My pic.v2.PNG" with millis 1700 becomes
    // "My_pic.v2_1700.png".
    QString base = info.completeBaseName();
    for (QChar& c : base) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-' || u == '.';
        if (!keep)
            c = QLatin1Char('_');
    }
    const QString suffix = info.suffix();
    return base + QLatin1Char('_') + QString::number(millis) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower());
}

std::optional<QString> copyBesideDocument(const std::optional<QString>& documentPath, const QString& picture,
                                          qint64 millis, QString* error)
{
    if (!documentPath || documentPath->isEmpty())
        return picture;
    const QString folder = QFileInfo(*documentPath).absoluteDir().filePath(QStringLiteral("images"));
    if (!QDir().mkpath(folder)) {
        const QString message = QStringLiteral("The images folder could not be created: ") + folder;
        qCWarning(lcPresentation).noquote() << "[DocumentImages] Error copying image to local folder: " + message;
        if (error)
            *error = message;
        return std::nullopt;
    }
    const QString name = localFileName(picture, millis);
    const QFileInfo nameInfo(name);
    QString target = QDir(folder).filePath(name);
    // Each try starts again from the first name, so counters do not pile up: "a_5.png",
    // "a_5_2.png", "a_5_3.png".
    for (int n = 2; QFileInfo::exists(target); ++n) {
        const QString numbered = nameInfo.completeBaseName() + QLatin1Char('_') + QString::number(n) +
                                 (nameInfo.suffix().isEmpty() ? QString() : QLatin1Char('.') + nameInfo.suffix());
        target = QDir(folder).filePath(numbered);
    }
    // QFile::copy does not overwrite, so a file that appears after the check makes the copy fail.
    if (!QFile::copy(picture, target)) {
        qCWarning(lcPresentation).noquote()
            << "[DocumentImages] Error copying image to local folder: the copy failed, the image stays where it is: " +
                   picture;
        return picture;
    }
    return target;
}

} // namespace orbek::document_images
