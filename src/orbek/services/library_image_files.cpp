/*
 * Copies a chosen picture into a library folder under a fresh name. copyInto() settles the target
 * on the calling thread; a worker then reads the whole source into memory, checks it against the
 * limit and writes it through AtomicFile. The failures it tests for are thrown as DocumentError
 * and reach the caller through the future.
 */
#include "orbek/services/library_image_files.h"

#include "common/atomic_file.h"
#include "orbek/services/document_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>

namespace orbek::library_image_files {

// Looks at the part after the last dot: "scan.tar.gz" gives "gz", and "photo.jp_g" gives none
// because of the underscore.
QString safeSuffix(const QString& sourcePath)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(sourcePath).suffix();
    return allowed.match(suffix).hasMatch() ? suffix : QString();
}

QString targetPath(const QString& folder, const QString& prefix, const QString& sourcePath)
{
    QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString suffix = safeSuffix(sourcePath);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return QDir(folder).filePath(name);
}

QFuture<QString> copyInto(const QString& sourcePath, const QString& folder, const QString& prefix)
{
    // An empty folder must not reach targetPath(), where QDir would take it as the current
    // directory. The empty target makes the worker throw, so this failure too comes through the
    // future.
    const QString target = folder.isEmpty() ? QString() : targetPath(folder, prefix, sourcePath);
    return QtConcurrent::run([sourcePath, target] {
        if (target.isEmpty())
            throw DocumentError(QStringLiteral("The library folder is not ready"));
        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly))
            throw DocumentError(QStringLiteral("Cannot read the picture: ") + source.errorString(), sourcePath);
        if (source.size() > maxBytes)
            throw DocumentError(QStringLiteral("The picture is too large"), sourcePath);
        // Asks for one byte beyond the limit, so a file that grew after the size test is still
        // noticed.
        const QByteArray bytes = source.read(maxBytes + 1);
        if (source.error() != QFileDevice::NoError || bytes.size() > maxBytes)
            throw DocumentError(QStringLiteral("Cannot read the picture: ") + source.errorString(), sourcePath);
        QString reason;
        if (!AtomicFile::writeWhole(target, bytes, &reason))
            throw DocumentError::notWritten(QStringLiteral("Cannot copy the picture"), reason, target);
        return target;
    });
}

} // namespace orbek::library_image_files
