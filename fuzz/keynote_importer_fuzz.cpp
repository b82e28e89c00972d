// Outside text through the keynote importer: slide XML of a presentation, text files and the text
// an OCR program returns. Any bytes are valid input; a refused file must fail with
// KeynoteImportError, never otherwise. Aborts on a crash, a sanitizer report or a broken invariant.
#include "orbek/utils/keynote_importer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

void check(bool ok, const char* what)
{
    // Abort rather than assert, so the check also holds in builds that define NDEBUG.
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

bool trimmedAndFull(const QString& text)
{
    // An empty string equals its own trimmed form, so emptiness needs its own test.
    return !text.isEmpty() && text == text.trimmed();
}

void checkSlideXml(const QByteArray& bytes)
{
    // Only KeynoteImportError counts as a refusal; anything else escapes and ends the run. The
    // second try below is separate, so bytes refused as one slide are still tried as a
    // presentation.
    try {
        for (const QString& block : KeynoteImporter::textBlocksOfSlide(bytes))
            check(trimmedAndFull(block), "text blocks are trimmed and not empty");
    } catch (const KeynoteImportError&) {
    }
    // A presentation of such parts: one slide each, in order, or one blank slide.
    std::vector<KeynoteImporter::SlidePart> parts;
    // Byte 1 is not allowed in XML 1.0, so cutting there leaves well-formed slides whole. Empty
    // input still yields one empty piece.
    const QList<QByteArray> pieces = bytes.split('\x01');
    // For eight pieces the numbers are 0, 2, 4, 1, 3, 0, 2, 4: out of order, and repeated from the
    // sixth on.
    for (qsizetype i = 0; i < pieces.size() && i < 8; ++i)
        parts.push_back({QString::number((i * 7) % 5), pieces[i]});
    try {
        const KeynoteItem item = KeynoteImporter::itemFromPptxParts(QStringLiteral("/x/deck.pptx"), parts);
        check(item.slides.size() == std::max<std::size_t>(parts.size(), 1), "one slide per part");
        for (std::size_t i = 0; i < item.slides.size(); ++i) {
            check(item.slides[i].id == QStringLiteral("pptx_slide_%1").arg(i), "slide ids run from 0");
            // The limit of 60 counts UTF-16 units. A label that starts with "Slide " passes at any
            // length.
            check(!item.slides[i].label.isEmpty() && item.slides[i].label.size() <= 60 ||
                      item.slides[i].label.startsWith(QStringLiteral("Slide ")),
                  "labels are short blocks or slide numbers");
        }
    } catch (const KeynoteImportError&) {
    }
}

void checkText(const QString& text)
{
    const std::vector<SlideData> slides = KeynoteImporter::slidesFromText(text, SectionColors::defaults());
    check(!slides.empty(), "a text file always gives a slide");
    for (std::size_t i = 0; i < slides.size(); ++i)
        check(slides[i].id == QStringLiteral("import_slide_%1").arg(i), "text slide ids run from 0");
    // A lone slide labelled "Slide 1" skips the line checks: empty content, for one, splits into a
    // single empty line and would fail them.
    if (slides.size() > 1 || slides[0].label != QStringLiteral("Slide 1")) {
        for (const SlideData& slide : slides) {
            for (const QString& line : slide.content.split(u'\n'))
                check(trimmedAndFull(line) && !KeynoteImporter::isSectionHeader(line), "stanza lines are text");
        }
    }

    const QStringList pieces = KeynoteImporter::splitRecognizedText(text);
    for (const QString& piece : pieces)
        check(trimmedAndFull(piece), "OCR pieces are trimmed and not empty");
    // Whitespace alone must give no pieces, and a single visible character must give at least one.
    check(pieces.isEmpty() == text.trimmed().isEmpty(), "text gives pieces exactly when it has any");
    for (const QString& sentence : KeynoteImporter::splitSentences(text))
        check(trimmedAndFull(sentence), "sentences are trimmed and not empty");
    (void)KeynoteImporter::fileBaseName(text);
    (void)KeynoteImporter::pictureNoteName(text);
    (void)KeynoteImporter::slidePartNumber(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte only selects the reader, so an input of one byte tests empty content.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        checkSlideXml(bytes);
    else
        checkText(QString::fromUtf8(bytes));
    return 0;
}
