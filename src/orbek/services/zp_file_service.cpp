/*
 * Loads and saves documents, and moves their pictures and media between outside files, the record
 * and an extraction folder. Embedding copies a referenced file into the record and replaces its
 * path in the JSON with an entry name. Extraction goes the other way: it writes the entries to a
 * folder and returns a map from entry name to file path, which resolveImagePaths then needs to
 * rewrite the JSON. Both directions find references through the same two walkers, so a new kind of
 * reference belongs there. Container reading and packing are delegated to ZpContainerReader and
 * ZpFileWriter.
 */
#include "orbek/services/zp_file_service.h"

#include "common/atomic_file.h"
#include "common/log_categories.h"
#include "orbek/services/zp_container_names.h"
#include "orbek/services/zp_container_reader.h"
#include "orbek/services/zp_file_writer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <string>
#include <vector>

namespace orbek {

using namespace zp_container;

namespace {

// Entries must be lower case and include the dot, because they are compared with the result of
// lowerExtension. A type missing from both sets is never embedded and keeps its outside path.
const QSet<QString> kImageExtensions = {
    ".png", ".jpg", ".jpeg", ".jfif", ".gif",  ".bmp",  ".webp",
    ".svg", ".tif", ".tiff", ".ico",  ".heic", ".heif", ".avif",
};
const QSet<QString> kMediaExtensions = {
    ".mp4", ".mov", ".avi", ".mkv", ".webm", ".wmv", ".flv", ".m4v", // video
    ".mp3", ".wav", ".aac", ".ogg", ".flac", ".m4a", ".wma",         // audio
};

bool isEmbeddable(const QString& path)
{
    const QString ext = lowerExtension(path);
    return kImageExtensions.contains(ext) || kMediaExtensions.contains(ext);
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// Runs `body` and turns any foreign exception into a DocumentError, so callers (and futures)
// only ever see one error type.
template <typename F> auto guarded(const QString& path, F&& body) -> decltype(body())
{
    // A DocumentError passes unchanged, keeping its own path and user message; the path argument
    // goes only into errors created here. The order of the clauses matters, since std::bad_alloc
    // is itself a std::exception.
    try {
        return body();
    } catch (const DocumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw DocumentError(QStringLiteral("Not enough memory for the document"), path);
    } catch (const std::exception& e) {
        throw DocumentError(QString::fromUtf8(e.what()), path);
    }
}

// Walks every reference the embedding and resolution rules apply to: each slide's element
// imagePath, then the slide's backgroundPath, then the item's own backgroundPath; and the element
// imagePath of the pre-roll slides. Everything a document shows travels with it.
template <typename Visit> void forEachSlideReference(Json& payload, Visit&& visit)
{
    // A missing key and a value that is not an array both give null, so malformed parts of a
    // document are skipped rather than reported.
    const auto listOf = [](Json& holder, const char* key) -> Json* {
        auto it = holder.find(key);
        return (it == holder.end() || !it->is_array()) ? nullptr : &*it;
    };
    const auto visitElements = [&](Json& slide) {
        if (Json* elements = listOf(slide, "elements")) {
            for (Json& element : *elements) {
                if (element.is_object())
                    visit(element, "imagePath");
            }
        }
    };
    if (Json* preRoll = listOf(payload, "preRollSlides")) {
        for (Json& slide : *preRoll) {
            if (slide.is_object())
                visitElements(slide);
        }
    }
    Json* folders = listOf(payload, "keynotes");
    if (!folders)
        return;
    for (Json& folder : *folders) {
        if (!folder.is_object())
            continue;
        Json* items = listOf(folder, "items");
        if (!items)
            continue;
        for (Json& item : *items) {
            if (!item.is_object())
                continue;
            if (Json* slides = listOf(item, "slides")) {
                for (Json& slide : *slides) {
                    if (!slide.is_object())
                        continue;
                    visitElements(slide);
                    // The visitor is called whether or not the key exists, so each visitor has to
                    // look it up and cope with its absence.
                    visit(slide, "backgroundPath");
                }
            }
            // Outside the slides check, so an item without slides still has its own background
            // handled.
            visit(item, "backgroundPath");
        }
    }
}

// Visits the object elements of holder's artboardTheme and does nothing when the theme or its list
// is missing. The holder may be a configuration part or the payload of a "config" document.
template <typename Visit> void forEachThemeElement(Json& holder, Visit&& visit)
{
    auto theme = holder.find("artboardTheme");
    if (theme == holder.end() || !theme->is_object())
        return;
    auto elements = theme->find("elements");
    if (elements == theme->end() || !elements->is_array())
        return;
    for (Json& element : *elements) {
        if (element.is_object())
            visit(element);
    }
}

void resolveReference(Json& holder, const char* key, const ZpFileService::PathMap& paths)
{
    auto it = holder.find(key);
    if (it == holder.end() || !it->is_string())
        return;
    // The whole text must equal a key of the map. "images/ab.png" is replaced when the map has
    // that entry; an outside path or an entry that was not extracted stays as it is.
    const auto found = paths.constFind(fromStd(it->get_ref<const std::string&>()));
    if (found != paths.cend())
        *it = found->toStdString();
}

} // namespace

// --- asynchronous forms ----------------------------------------------------------------------

QFuture<void> ZpFileService::write(const QString& path, const ZpFileData& data)
{
    // Path and data are captured by value, because the task may still run after the caller's own
    // objects have changed or gone.
    return QtConcurrent::run([path, data] { writeSync(path, data); });
}

QFuture<ZpFileData> ZpFileService::read(const QString& path)
{
    return QtConcurrent::run([path] { return readSync(path); });
}

// --- writing ---------------------------------------------------------------------------------

QByteArray ZpFileService::encode(const ZpFileData& data)
{
    return guarded({}, [&] { return ZpFileWriter::encode(data); });
}

void ZpFileService::writeSync(const QString& path, const ZpFileData& data, const QString& copyFrom)
{
    try {
        // The empty path marks foreign exceptions as content errors, which the handler below
        // relies on. Passing the real path here would send them straight through its first branch,
        // without the sentence about packing.
        guarded({}, [&] { ZpFileWriter::write(path, data, copyFrom); });
    } catch (const DocumentError& e) {
        // A refused write names the file and the system's reason; anything else is the content.
        if (!e.path().isEmpty())
            throw;
        throw DocumentError(e.message(), path, QStringLiteral("The document's content could not be packed."));
    }
}

// --- reading ---------------------------------------------------------------------------------

ZpFileData ZpFileService::readSync(const QString& path)
{
    return ZpContainerReader::read(path);
}

ZpFileData ZpFileService::readForRewrite(const QString& path)
{
    ZpContainerReader::Limits limits;
    // The JSON parts are read and checked as usual, but pictures, media and other entries come
    // back as listed names, without being read from the archive.
    limits.carryBinaries = true;
    return ZpContainerReader::read(path, limits);
}

// --- embedding -------------------------------------------------------------------------------

void ZpFileService::embedAllImages(ZpFileData& data)
{
    // Work on a copy so a failure leaves the caller's record as it was.
    ZpFileData work = data;
    guarded({}, [&] {
        const auto embedReference = [&work](Json& holder, const char* key) {
            // A missing or null reference means no picture. Any other value that is not text
            // aborts the whole embedding, and the caller's record stays untouched.
            auto it = holder.find(key);
            if (it == holder.end() || it->is_null())
                return;
            if (!it->is_string())
                throw DocumentError(QStringLiteral("A picture reference (%1) is not text").arg(QLatin1String(key)));
            const QString value = fromStd(it->get_ref<const std::string&>());
            // Entry names are left alone, so embedding an already embedded record again changes
            // none of its slide references.
            if (value.isEmpty() || value.startsWith(kImagesPrefix) || value.startsWith(kMediaPrefix))
                return;
            *it = embedFile(work, value).toStdString();
        };
        // Embedding adds to the record's picture and media maps and overwrites existing strings in
        // place; it adds no JSON keys or elements, so the walk's iterators stay valid.
        forEachSlideReference(work.payload, embedReference);
        if (work.config)
            embedArtboardThemeImages(work, *work.config);
        // A "config" document carries its theme in the payload itself, so the payload is searched
        // as well as any separate configuration.
        if (work.type == QLatin1String("config"))
            embedArtboardThemeImages(work, work.payload);
    });
    // Reached only when every step succeeded; until here the caller's record has not been changed.
    data = std::move(work);
}

// Works directly on the given record, without the copy that embedAllImages makes. An imagePath
// that is not text is skipped here, whereas a slide reference of that kind is an error.
void ZpFileService::embedArtboardThemeImages(ZpFileData& data, Json& holder)
{
    forEachThemeElement(holder, [&data](Json& element) {
        auto it = element.find("imagePath");
        if (it == element.end() || !it->is_string())
            return;
        const QString value = fromStd(it->get_ref<const std::string&>());
        // Theme pictures always live under images/, whatever their extension.
        if (value.isEmpty() || value.startsWith(kImagesPrefix))
            return;
        *it = embedImage(data, value).toStdString();
    });
}

QString ZpFileService::embedFile(ZpFileData& data, const QString& path)
{
    // Whatever is not media goes to embedImage, including unknown extensions; embedInto then
    // returns those paths unchanged.
    return isMediaFile(path) ? embedMedia(data, path) : embedImage(data, path);
}

namespace {

// Stores the file under prefix + hash + extension. Anything that is not an existing picture or
// media file keeps its outside path.
QString embedInto(EntryMap& map, const QString& prefix, const QString& path, QString (*hash)(const QByteArray&))
{
    if (!isEmbeddable(path))
        return path;
    const QFileInfo info(path);
    if (!info.isFile())
        return path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFiles).noquote() << "[ZpFileService] Cannot read " + path + " for embedding: " + file.errorString();
        return path;
    }
    const QByteArray bytes = file.readAll();
    // readAll may return the part it got before an error, so this check keeps a truncated picture
    // from being stored under a valid name.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcFiles).noquote() << "[ZpFileService] Cannot read " + path + " for embedding: " + file.errorString();
        return path;
    }
    // The name comes from the content, so the same picture used on ten slides, or kept under two
    // file names with the same extension, is stored once. "Photo.JPG" becomes "images/", twelve
    // hex digits and ".jpg".
    const QString key = prefix + hash(bytes) + lowerExtension(path);
    map.insert(key, bytes); // the bytes stored first stay
    return key;
}

} // namespace

QString ZpFileService::embedImage(ZpFileData& data, const QString& path)
{
    return embedInto(data.images, kImagesPrefix, path, &ZpFileService::hashBytes);
}

QString ZpFileService::embedMedia(ZpFileData& data, const QString& path)
{
    return embedInto(data.media, kMediaPrefix, path, &ZpFileService::hashBytes);
}

QString ZpFileService::hashBytes(const QByteArray& bytes)
{
    // Keeps 12 of the 32 hex digits of the MD5 digest. Changing the algorithm or the length would
    // give known pictures new names, so a document that already holds one would receive a second
    // copy when it is embedded again.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(12));
}

bool ZpFileService::isMediaFile(const QString& path)
{
    return kMediaExtensions.contains(lowerExtension(path));
}

// --- extraction ------------------------------------------------------------------------------

ZpFileService::PathMap ZpFileService::extractAllImages(const ZpFileData& data, const QString& folder)
{
    // The keys are the full entry names, prefix included, exactly as the JSON refers to them. If
    // one entry fails, the exception leaves the files extracted before it in the folder.
    PathMap paths;
    for (const auto& [name, bytes] : data.images)
        paths.insert(name, extractImageToTemp(name, bytes, folder));
    return paths;
}

ZpFileService::PathMap ZpFileService::extractAllMedia(const ZpFileData& data, const QString& folder)
{
    PathMap paths;
    // The image function serves media too, as it looks only at the name and the bytes.
    for (const auto& [name, bytes] : data.media)
        paths.insert(name, extractImageToTemp(name, bytes, folder));
    return paths;
}

QString ZpFileService::extractImageToTemp(const QString& archiveName, const QByteArray& bytes, const QString& folder)
{
    // Checked first because QDir takes an empty path as the current directory, and files would
    // land there.
    if (folder.isEmpty())
        throw DocumentError(QStringLiteral("No folder to extract %1 into").arg(archiveName));
    // One flat file per entry: separators become "_", so no name can reach another folder.
    QString fileName = archiveName;
    // The prefix survives in the flat name: "images/ab.png" becomes "images_ab.png", so it cannot
    // clash with "media_ab.png" from the other map. "../x.png" becomes ".._x.png", an ordinary
    // name.
    fileName.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
        fileName.contains(QChar(0))) {
        throw DocumentError(QStringLiteral("Refusing to extract an entry named \"%1\"").arg(archiveName), folder);
    }
    const QDir dir(folder);
    const QString target = dir.filePath(fileName);
    const QFileInfo targetInfo(target);
    // Compares the cleaned absolute folders as a second check on the finished path, before
    // anything is looked up or written there.
    if (QDir::cleanPath(targetInfo.absolutePath()) != QDir::cleanPath(dir.absolutePath()))
        throw DocumentError(QStringLiteral("Refusing to extract \"%1\" outside its folder").arg(archiveName), folder);

    // An existing file (or link) is reused as it is: it came from an earlier load of the same
    // entry, and a link must never be followed to write elsewhere.
    if (targetInfo.exists() || targetInfo.isSymLink())
        return target;

    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw DocumentError(QStringLiteral("Cannot create the extraction folder"), folder);
    // An existing target is reused above without comparing its content, so a half-written file
    // would be taken for the entry next time; this is why the write must be whole.
    if (QString reason; !AtomicFile::writeWhole(target, bytes, &reason))
        throw DocumentError::notWritten(QStringLiteral("Cannot extract %1: %2").arg(archiveName, reason), reason,
                                        target);
    return target;
}

// --- resolution ------------------------------------------------------------------------------

void ZpFileService::resolveImagePaths(ZpFileData& data, const PathMap& paths)
{
    // Rewrites the caller's record in place. References not found in the map stay as they are, so
    // picture and media maps can be applied in separate calls.
    forEachSlideReference(data.payload,
                          [&paths](Json& holder, const char* key) { resolveReference(holder, key, paths); });
    if (data.config)
        resolveArtboardThemeImages(*data.config, paths);
    if (data.type == QLatin1String("config"))
        resolveArtboardThemeImages(data.payload, paths);
}

void ZpFileService::resolveArtboardThemeImages(Json& holder, const PathMap& paths)
{
    forEachThemeElement(holder, [&paths](Json& element) { resolveReference(element, "imagePath", paths); });
}

// --- file kinds ------------------------------------------------------------------------------

std::optional<QString> ZpFileService::migrateExtension(const QString& path)
{
    // Works out the new name and renames nothing. For "a/Talk.ZP_SERVICE" the extension is
    // ".zp_service", cutting its 11 characters leaves "a/Talk", and the result is "a/Talk.zps".
    // Every other extension, the current ones included, gives none.
    const QString ext = lowerExtension(path);
    const QString stem = path.left(path.size() - ext.size());
    if (ext == QLatin1String(".zp_service"))
        return stem + QStringLiteral(".zps");
    if (ext == QLatin1String(".zp_notes"))
        return stem + QStringLiteral(".zpn");
    return std::nullopt;
}

bool ZpFileService::isZephaneFile(const QString& path)
{
    static const QSet<QString> kinds = {".zps", ".zpn", ".zpc", ".zp_service", ".zp_notes"};
    return kinds.contains(lowerExtension(path));
}

bool ZpFileService::isNotesFile(const QString& path)
{
    // Old and current extensions both count. A ".zpc" file is neither notes nor service, though
    // isZephaneFile accepts it.
    const QString ext = lowerExtension(path);
    return ext == QLatin1String(".zpn") || ext == QLatin1String(".zp_notes");
}

bool ZpFileService::isServiceFile(const QString& path)
{
    const QString ext = lowerExtension(path);
    return ext == QLatin1String(".zps") || ext == QLatin1String(".zp_service");
}

} // namespace orbek
