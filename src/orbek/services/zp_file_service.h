#pragma once

#include "orbek/models/zp_file_data.h"
#include "orbek/services/document_error.h"

#include <QFuture>
#include <QHash>
#include <QString>

namespace orbek {

// Reads and writes the document container: a ZIP archive with a manifest, one JSON payload,
// an optional configuration part and the embedded images and media, or a legacy plain-JSON file.
// Stateless. The *Sync operations and the embedding/extraction walks do file I/O and block:
// call them from a worker thread (read()/write() do that for you). Failures throw DocumentError.
// Reading is ZpContainerReader's, with its default limits.
class ZpFileService
{
public:
    using PathMap = QHash<QString, QString>; // archive name -> file path

    // Asynchronous forms, run on the global thread pool; the future rethrows DocumentError.
    static QFuture<void> write(const QString& path, const ZpFileData& data);
    static QFuture<ZpFileData> read(const QString& path);

    // Writes atomically: the old file stays intact until the new one is complete.
    // copyFrom: the container to copy unchanged (and carried) entries from, when not the target.
    static void writeSync(const QString& path, const ZpFileData& data, const QString& copyFrom = {});
    static ZpFileData readSync(const QString& path);
    // The JSON parts only; pictures, media and other entries are listed as carried, for a save that
    // copies them from this container as they are stored.
    static ZpFileData readForRewrite(const QString& path);
    // The archive bytes that writeSync stores.
    static QByteArray encode(const ZpFileData& data);

    static void embedAllImages(ZpFileData& data);
    static QString embedFile(ZpFileData& data, const QString& path);
    static QString embedImage(ZpFileData& data, const QString& path);
    static QString embedMedia(ZpFileData& data, const QString& path);

    static PathMap extractAllImages(const ZpFileData& data, const QString& folder);
    static PathMap extractAllMedia(const ZpFileData& data, const QString& folder);
    static QString extractImageToTemp(const QString& archiveName, const QByteArray& bytes, const QString& folder);

    static void resolveImagePaths(ZpFileData& data, const PathMap& paths);

    static std::optional<QString> migrateExtension(const QString& path);
    static bool isZephaneFile(const QString& path);
    static bool isNotesFile(const QString& path);
    static bool isServiceFile(const QString& path);

private:
    static QString hashBytes(const QByteArray& bytes);
    static bool isMediaFile(const QString& path);
    static void embedArtboardThemeImages(ZpFileData& data, Json& holder);
    static void resolveArtboardThemeImages(Json& holder, const PathMap& paths);
};

} // namespace orbek
