/*
 * Turns a file picked for import into plain text. readText chooses an extractor by file extension:
 * text files are read whole and decoded, presentations and documents are opened as zip archives
 * whose XML parts are scanned for text elements, and PDFs go through poppler page by page. Every
 * byte of XML or text passes the strict UTF-8 check in decodeUtf8 before it is used. The failures
 * detected here are thrown as InscriptionImportError with the file or entry name in the message,
 * while an empty result means that no text was found or that the extension is not handled.
 */
#include "orbek/services/presentation/inscription_import.h"

#include "orbek/services/zip_entry_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>
#include <zip.h>

namespace orbek::inscription_import {

namespace {

// Lets unique_ptr release a libzip handle on each way out, exceptions included. zip_discard frees
// the archive without writing anything back, which fits the read-only open.
struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InscriptionImportError(
            QStringLiteral("Cannot open %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    // The size is checked before reading and again on what arrives, in case the file grows.
    const auto tooLarge = [&] {
        return InscriptionImportError(QStringLiteral("%1 is larger than %2 MiB")
                                          .arg(QFileInfo(path).fileName())
                                          .arg(maxFileBytes / (1024 * 1024)));
    };
    if (file.size() > maxFileBytes)
        throw tooLarge();
    // Asks for one byte more than the limit, so a file that grew after the size check shows up as
    // too large instead of being cut off unnoticed.
    QByteArray bytes = file.read(maxFileBytes + 1);
    // A failed read can return few or no bytes, just like a short file, so the error state has to
    // be asked for separately.
    if (file.error() != QFileDevice::NoError)
        throw InscriptionImportError(
            QStringLiteral("Cannot read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    if (bytes.size() > maxFileBytes)
        throw tooLarge();
    return bytes;
}

QString decodeUtf8(const QByteArray& bytes, const QString& what)
{
    // Stateless makes a multi-byte sequence cut off at the end count as an error, instead of being
    // held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work when converted to QString, so the text must be built before
    // hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw InscriptionImportError(QStringLiteral("%1 is not valid UTF-8 text").arg(what));
    return text;
}

Archive openArchive(const QString& path)
{
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The message belongs to the zip_error_t, so it is copied into a QString before
        // zip_error_fini releases it.
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw InscriptionImportError(
            QStringLiteral("%1 is not a readable archive: %2").arg(QFileInfo(path).fileName(), message));
    }
    return archive;
}

bool isFileEntry(const QString& name)
{
    return !name.endsWith(QLatin1Char('/'));
}

// Collects an entry from the pieces ZipEntryReader hands to the callback, under the given limits.
// A ZipEntryError is rethrown as InscriptionImportError with the entry's name, so callers deal
// with one exception type.
QByteArray readEntry(zip_t* archive, zip_uint64_t index, const QString& name, qint64 archiveBytes,
                     qint64 maxBytes = maxEntryBytes)
{
    ZipEntryReader::Bounds bounds;
    bounds.maxBytes = maxBytes;
    bounds.maxRatio = 200;
    bounds.ratioAllowance = 4 * 1024 * 1024;
    bounds.archiveBytes = archiveBytes;
    QByteArray bytes;
    try {
        ZipEntryReader::read(archive, index, bounds,
                             [&](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
    } catch (const ZipEntryError& e) {
        throw InscriptionImportError(QStringLiteral("Cannot read %1: %2").arg(name, QString::fromUtf8(e.what())));
    }
    return bytes;
}

// Texts of every element named `outer` (a paragraph), each the concatenation of the texts of the
// `inner` elements below it. An outer element nested in another belongs to both.
struct XmlTexts
{
    std::vector<QString> texts;
    // Parallel to texts, index by index. It tells a paragraph with an empty inner element (true,
    // text "") from one with no inner element at all (false).
    std::vector<bool> hasInner;
};

XmlTexts collect(const QString& xml, const QString& outer, const QString& inner, const QString& what)
{
    XmlTexts out;
    QXmlStreamReader reader(xml);
    // Indices rather than pointers, because texts can reallocate when a nested outer element is
    // added. With "A" in a paragraph and "B" in a second one nested inside it, the results are
    // "AB" and "B", in order of their start tags.
    std::vector<size_t> openOuter; // indices of the outer elements we are inside
    int innerDepth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.qualifiedName() == outer) {
                openOuter.push_back(out.texts.size());
                out.texts.emplace_back();
                out.hasInner.push_back(false);
            }
            if (reader.qualifiedName() == inner) {
                ++innerDepth;
                for (size_t i : openOuter)
                    out.hasInner[i] = true;
            }
        } else if (reader.isEndElement()) {
            if (reader.qualifiedName() == inner)
                --innerDepth;
            if (reader.qualifiedName() == outer && !openOuter.empty())
                openOuter.pop_back();
        } else if (reader.isCharacters() && innerDepth > 0) {
            for (size_t i : openOuter)
                out.texts[i] += reader.text();
        }
    }
    // Malformed XML also ends the loop, so without this check a broken part would pass as a
    // shorter text.
    if (reader.hasError())
        throw InscriptionImportError(QStringLiteral("%1: %2").arg(what, reader.errorString()));
    return out;
}

// The "a:t" texts of a slide part, each trimmed, in document order.
QStringList slideTexts(const QString& xml, const QString& what)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    int depth = 0;
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == QLatin1String("a:t")) {
            // The outermost element starts a new text; text of nested ones is added to it and
            // stored once, when depth returns to 0.
            if (depth++ == 0)
                current.clear();
        } else if (reader.isEndElement() && reader.qualifiedName() == QLatin1String("a:t")) {
            if (--depth == 0) {
                const QString t = current.trimmed();
                if (!t.isEmpty())
                    texts << t;
            }
        } else if (reader.isCharacters() && depth > 0) {
            current += reader.text();
        }
    }
    if (reader.hasError())
        throw InscriptionImportError(QStringLiteral("%1: %2").arg(what, reader.errorString()));
    return texts;
}

} // namespace

// Gives the lower-case extension with its dot: "Talk.Final.PPTX" yields ".pptx". A name without a
// dot, or whose sole dot comes first, such as ".txt", yields an empty string.
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

QString readText(const QString& path)
{
    const QString ext = extensionOf(path);
    if (ext == QLatin1String(".txt") || ext == QLatin1String(".md"))
        return readUtf8File(path);
    if (ext == QLatin1String(".pptx"))
        return extractTextFromPptx(path);
    if (ext == QLatin1String(".pdf"))
        return extractTextFromPdf(path);
    if (ext == QLatin1String(".docx"))
        return extractTextFromDocx(path);
    return {};
}

QString readUtf8File(const QString& path)
{
    return decodeUtf8(readWholeFile(path), QFileInfo(path).fileName());
}

QString extractTextFromPptx(const QString& path)
{
    Archive archive = openArchive(path);
    const qint64 archiveBytes = QFileInfo(path).size();
    static const QRegularExpression number(QStringLiteral("slide(\\d+)\\.xml"));
    // Keyed by slide number, so slide2 comes before slide10 whatever the order of the archive's
    // entries. Names without a number get key 0 and come first.
    std::map<qint64, QString> slides;
    qint64 slidesLeft = maxSlidesBytes; // what the slides read so far leave of the deck's budget
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!isFileEntry(name) || !name.startsWith(QLatin1String("ppt/slides/slide")) ||
            !name.endsWith(QLatin1String(".xml")))
            continue;
        const QRegularExpressionMatch m = number.match(name);
        const qint64 n = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // Each slide may use the per-entry limit or what is left of the deck's budget, whichever
        // is smaller.
        const QByteArray bytes =
            readEntry(archive.get(), zip_uint64_t(i), name, archiveBytes, std::min(maxEntryBytes, slidesLeft));
        slidesLeft -= bytes.size();
        const QString xml = decodeUtf8(bytes, name);
        const QStringList texts = slideTexts(xml, name);
        // Slides without text are left out, so they add no blank block to the joined result.
        if (!texts.isEmpty())
            slides[n] = texts.join(QLatin1Char(' '));
    }
    QStringList ordered;
    for (const auto& [n, text] : slides)
        ordered << text;
    return ordered.join(QStringLiteral("\n\n"));
}

QString extractTextFromDocx(const QString& path)
{
    Archive archive = openArchive(path);
    const zip_int64_t index = zip_name_locate(archive.get(), "word/document.xml", 0);
    // An archive without the main document part gives an empty text, not an error.
    if (index < 0)
        return {};
    const QString name = QStringLiteral("word/document.xml");
    const QString xml = decodeUtf8(readEntry(archive.get(), zip_uint64_t(index), name, QFileInfo(path).size()), name);
    const XmlTexts paragraphs = collect(xml, QStringLiteral("w:p"), QStringLiteral("w:t"), name);
    QStringList lines;
    for (size_t i = 0; i < paragraphs.texts.size(); ++i) {
        // Paragraphs without a text element are dropped, while one whose text element is empty
        // still gives a blank line.
        if (paragraphs.hasInner[i])
            lines << paragraphs.texts[i];
    }
    return lines.join(QLatin1Char('\n'));
}

QString extractTextFromPdf(const QString& path)
{
    // Poppler refers to this buffer without copying it, so it must outlive doc; declaring it first
    // ensures that.
    const QByteArray bytes = readWholeFile(path);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (!doc)
        throw InscriptionImportError(QStringLiteral("%1 is not a readable PDF file").arg(QFileInfo(path).fileName()));
    if (doc->is_locked())
        throw InscriptionImportError(QStringLiteral("%1 is encrypted").arg(QFileInfo(path).fileName()));
    QString out;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            continue;
        // An empty rectangle means the whole page. The byte array has no terminating zero, so its
        // size is passed along when decoding.
        const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
        const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed();
        if (text.isEmpty())
            continue;
        // The separator goes in before a page's text once there is earlier text, so skipped pages
        // leave no extra blank lines.
        if (!out.isEmpty())
            out += QStringLiteral("\n\n");
        out += text;
    }
    return out;
}

} // namespace orbek::inscription_import
