/*
 * Walks a folder tree with its own stack of pending folders, keeps the files whose extension is
 * listed and sorts them by lower-case path. A root that is missing or unreadable throws, while an
 * unreadable subfolder is only recorded and skipped. Both extension checks go through the same
 * helper, so they agree on lower-casing and on where the file name starts.
 */
#include "orbek/services/media_listing.h"

#include "orbek/services/document_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace orbek {

namespace {

// The extension keeps its dot: "a/B.JPG" gives ".jpg", and a name without a dot gives an empty
// string, which neither set holds. The dot is sought in the file name alone, so one in a folder
// name does not count.
QString extensionOf(const QString& path)
{
    const QString name = MediaListing::fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

bool MediaListing::isImage(const QString& path)
{
    static const QSet<QString> pictures = {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".webp"};
    return pictures.contains(extensionOf(path));
}

bool MediaListing::isListed(const QString& path)
{
    static const QSet<QString> videos = {".mp4", ".avi", ".mov", ".mkv", ".webm"};
    return isImage(path) || videos.contains(extensionOf(path));
}

QString MediaListing::fileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

MediaListing::Result MediaListing::list(const QString& folder)
{
    const QFileInfo root(folder);
    if (!root.isDir())
        throw DocumentError(QStringLiteral("The folder %1 does not exist").arg(folder), folder,
                            QStringLiteral("The media folder no longer exists."));
    if (!root.isReadable() || !QDir(folder).isReadable())
        throw DocumentError(QStringLiteral("Cannot read the folder %1").arg(folder), folder,
                            QStringLiteral("The media folder cannot be read."));
    Result result;
    QStringList pending{root.absoluteFilePath()};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        const QDir dir(current);
        if (!dir.isReadable()) {
            result.unreadable << current;
            continue;
        }
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                if (!entry.isSymLink())
                    pending << entry.absoluteFilePath();
            } else if (entry.isFile() && isListed(entry.fileName())) {
                result.files << entry.absoluteFilePath();
            }
        }
    }
    // The whole path in lower case, code unit by code unit.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(std::size_t(result.files.size()));
    for (const QString& file : std::as_const(result.files))
        keyed.emplace_back(file.toLower(), file);
    // Equal keys are decided by the original path, so paths that differ only in case still get a
    // fixed order.
    std::sort(keyed.begin(), keyed.end());
    result.files.clear();
    for (auto& [key, file] : keyed)
        result.files << file;
    return result;
}

} // namespace orbek
