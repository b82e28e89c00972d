#include "orbek/services/presentation/keynote_document_io.h"

#include "common/log_categories.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbek::keynote_document_io {

namespace {

// The extension as the file has it (".zps", ".zp_service").
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString baseNameOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The file an archive entry is extracted to: ZpFileService::extractImageToTemp flattens the entry
// name into one file name in the folder.
QString extractedFileOf(const QDir& folder, const QString& entryName)
{
    QString fileName = entryName;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return folder.filePath(fileName);
}

bool isUsableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A title is a name, not a path: separators would move the document elsewhere, and a leading
    // dot would hide it from the document tree.
    if (name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

QString extractionFolder(const QString& path)
{
    return QFileInfo(path).absoluteDir().filePath(QStringLiteral(".zp_temp"));
}

std::optional<ZpFileData> load(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    ZpFileData data = ZpFileService::readSync(path);
    if (!data.images.isEmpty() || !data.media.isEmpty()) {
        const QString folder = extractionFolder(path);
        ZpFileService::PathMap paths = ZpFileService::extractAllImages(data, folder);
        paths.insert(ZpFileService::extractAllMedia(data, folder));
        ZpFileService::resolveImagePaths(data, paths);
    }
    return data;
}

void restoreEmbeddedReferences(ZpFileData& data, const QString& path)
{
    if (data.images.isEmpty() && data.media.isEmpty())
        return;
    const QDir folder(extractionFolder(path));
    ZpFileService::PathMap back; // extracted file -> entry name
    for (const EntryMap* entries : {&data.images, &data.media}) {
        for (const auto& [name, bytes] : *entries)
            back.insert(extractedFileOf(folder, name), name);
    }
    ZpFileService::resolveImagePaths(data, back);
}

KeynotesSaveResult saveKeynotes(const QString& path, const KeynotesSave& save)
{
    KeynotesSaveResult result;
    if (!QFileInfo(path).isFile())
        return result;
    // Pictures and media stay in the container: the save copies them as they are stored.
    ZpFileData data = ZpFileService::readForRewrite(path);
    data.payload["keynotes"] = save.keynotes;
    if (!save.notes)
        save.theme.writeTo(data);
    save.metadata.writeTo(data.payload, save.notes);
    data.type = QStringLiteral("service");
    restoreEmbeddedReferences(data, path);
    ZpFileService::embedAllImages(data);

    const std::optional<QString> migrated = ZpFileService::migrateExtension(path);
    if (migrated && QFileInfo::exists(*migrated)) {
        // Never write over another document that already has the new name: keep the old one.
        result.problem = QStringLiteral("“%1” keeps its old extension: a file named “%2” already exists.")
                             .arg(QFileInfo(path).fileName(), QFileInfo(*migrated).fileName());
        qCWarning(lcPresentation).noquote() << "[PresentationSession] " + *result.problem;
    }
    if (!migrated || result.problem) {
        ZpFileService::writeSync(path, data);
        result.written = true;
        return result;
    }
    ZpFileService::writeSync(*migrated, data, path);
    QFile::remove(path); // a failure to delete the old file is ignored
    result.written = true;
    result.newPath = *migrated;
    return result;
}

std::optional<QString> renameTarget(const QString& path, const QString& title)
{
    const QString name = title.trimmed();
    if (name == baseNameOf(path) || !isUsableFileName(name))
        return std::nullopt;
    return QFileInfo(path).absoluteDir().filePath(name + extensionOf(path));
}

MetadataSaveResult saveMetadata(const QString& path, const MetadataSave& save)
{
    MetadataSaveResult result;
    ZpFileData data = ZpFileService::readForRewrite(path);
    save.metadata.writeTo(data.payload, save.notes);
    data.payload["keynotes"] = save.keynotes;
    restoreEmbeddedReferences(data, path);
    ZpFileService::writeSync(path, data);

    const QString name = save.metadata.title.trimmed();
    if (name.isEmpty() || name == baseNameOf(path))
        return result;
    const auto target = renameTarget(path, save.metadata.title);
    if (!target) {
        result.renameRefused = QStringLiteral("“%1” cannot be a file name; the document keeps its name.").arg(name);
    } else if (QFileInfo::exists(*target) || QFileInfo(*target).isSymLink()) {
        result.renameRefused =
            QStringLiteral("A document named “%1” already exists here; this one keeps its name.").arg(name);
    } else if (QFileInfo::exists(path)) {
        // QFile::rename never replaces an existing file.
        if (QFile::rename(path, *target))
            result.renamedTo = *target;
        else
            result.renameRefused = QStringLiteral("The document could not be renamed to “%1”.").arg(name);
    }
    return result;
}

} // namespace orbek::keynote_document_io
