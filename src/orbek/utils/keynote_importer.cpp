/*
 * Turns text files, the slide XML of presentations and text recognised in pictures into slides. A
 * text file is read within a size limit, decoded strictly and cut at blank lines and section
 * headers. Presentation parts are sorted by number, and each becomes one slide made of its text
 * blocks. Recognised text is split by ever finer rules until one gives two pieces, with groups of
 * words as the last resort, and a piece becomes a slide with one text element. Unreadable files,
 * invalid UTF-8 and malformed XML end in a KeynoteImportError.
 */
#include "orbek/utils/keynote_importer.h"

#include "common/log_categories.h"
#include "common/unique_id.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

namespace orbek {

namespace {

// Matched at the start of the lower-cased line, in this order.
constexpr QStringView kSectionWords[] = {
    u"verse", u"chorus", u"bridge", u"outro", u"pre-chorus", u"intro", u"refrain", u"tag", u"coda", u"interlude",
};

// Longest first text block, in UTF-16 units, that still serves as a slide's label.
constexpr int kMaxLabelLength = 60;
// Limit for joining sentences into one piece; a single sentence beyond it stays whole.
constexpr int kMaxPieceLength = 200;
constexpr int kWordsPerPiece = 30;

QString decodeUtf8(const QByteArray& bytes, const QString& what)
{
    // Stateless: a sequence cut off at the end is an error too, not input kept for later.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Decoding puts replacement characters where bytes are invalid, so the text may be used only
    // after this check.
    if (decoder.hasError())
        throw KeynoteImportError(QStringLiteral("%1 is not valid UTF-8 text").arg(what));
    return text;
}

// "p:txBody" and "txBody" alike: prefixes need not be declared for the text to be found.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Slide numbers may have any number of digits: compare them as numbers without converting.
bool slideNumberLess(const QString& a, const QString& b)
{
    // Drops leading zeros but keeps the last digit, so "000" becomes "0" and not an empty view.
    const auto significant = [](const QString& digits) {
        qsizetype i = 0;
        while (i + 1 < digits.size() && digits[i] == u'0')
            ++i;
        return QStringView(digits).mid(i);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    // Without leading zeros the longer number is the larger one, so 9 comes before 10; numbers of
    // equal length compare digit by digit. "7" and "007" count as equal.
    if (x.size() != y.size())
        return x.size() < y.size();
    return x < y;
}

QStringList trimmedPieces(const QStringList& raw)
{
    QStringList pieces;
    for (const QString& piece : raw) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

} // namespace

// ---- text files --------------------------------------------------------------------------------

KeynoteItem KeynoteImporter::importTxt(const QString& path, const SectionColors& colors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KeynoteImportError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxTextFileBytes)
        throw KeynoteImportError(QStringLiteral("%1 is larger than %2 MB").arg(path).arg(kMaxTextFileBytes >> 20));
    // The size asked above may be out of date or not known for special files. Reading at most one
    // byte beyond the limit bounds the memory used and still shows that the file is too large.
    const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw KeynoteImportError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > kMaxTextFileBytes)
        throw KeynoteImportError(QStringLiteral("%1 is larger than %2 MB").arg(path).arg(kMaxTextFileBytes >> 20));

    KeynoteItem item(UniqueId::make(QStringLiteral("import_txt_")), fileBaseName(path));
    item.slides = slidesFromText(decodeUtf8(bytes, path), colors);
    return item;
}

std::vector<SlideData> KeynoteImporter::slidesFromText(const QString& text, const SectionColors& colors)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression headerMarks(QStringLiteral("[\\[\\]:]"));

    std::vector<SlideData> slides;
    QString label;
    quint32 color = SlideData::defaultColor;
    QStringList pending;
    // Without pending lines nothing happens, so repeated blank lines and headers without text make
    // no slides. The id takes the number of slides so far, which counts from 0 without gaps.
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        slides.emplace_back(QStringLiteral("import_slide_%1").arg(slides.size()), pending.join(u'\n'), label, color);
        pending.clear();
    };

    for (const QString& raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            flush();
        } else if (isSectionHeader(line)) {
            // The lines collected so far belong to the previous header and must be flushed before
            // label and color change. Both then hold until the next header, so two stanzas under
            // "[Verse 1]" give two slides labelled "Verse 1".
            flush();
            label = QString(line).remove(headerMarks).trimmed();
            color = colors.colorFor(label);
        } else {
            pending.append(line);
        }
    }
    flush();

    // A text of nothing but headers or blank lines still gives one slide, which shows the trimmed
    // text itself.
    if (slides.empty())
        slides.emplace_back(QStringLiteral("import_slide_0"), text.trimmed(), QStringLiteral("Slide 1"));
    return slides;
}

// Expects a trimmed line, since the bracket and colon tests look at its very first and last
// characters.
bool KeynoteImporter::isSectionHeader(const QString& line)
{
    const QString lower = line.toLower();
    if (lower.startsWith(u'[') && lower.endsWith(u']'))
        return true;
    // A short line with a final colon is a header whatever its words; from 30 characters on, the
    // colon alone is not enough.
    if (lower.endsWith(u':') && lower.size() < 30)
        return true;
    for (QStringView word : kSectionWords) {
        if (lower.startsWith(word))
            return true;
    }
    return false;
}

QString KeynoteImporter::fileBaseName(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: "song.v2.txt" gives "song.v2". A name whose only dot comes
    // first, such as ".txt", is kept whole.
    return dot > 0 ? name.left(dot) : name;
}

// ---- presentations -----------------------------------------------------------------------------

QString KeynoteImporter::slidePartNumber(const QString& entryName)
{
    static const QRegularExpression part(QStringLiteral("ppt/slides/slide(\\d+)\\.xml"));
    const QRegularExpressionMatch match = part.match(entryName);
    // The number stays text, so its length has no limit. Entries under ppt/slides/_rels do not
    // match, because "slide" must follow "slides/" directly.
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList KeynoteImporter::textBlocksOfSlide(const QByteArray& xml)
{
    struct TextBody
    {
        QStringList paragraphs;
    };
    // One open XML element. The stack of frames is the path from the root to the reader's
    // position, so each start pushes one, even for elements of no interest, and each end pops its
    // own.
    struct Frame
    {
        enum Kind
        {
            other,
            textBody,
            paragraph,
            run,
        } kind = other;
        qsizetype body = -1;                                // for a text body: its index
        std::vector<std::pair<qsizetype, qsizetype>> feeds; // for a paragraph: (body, paragraph) it writes
    };

    QXmlStreamReader reader(decodeUtf8(xml, QStringLiteral("A slide")));
    // Prefixes are taken off by hand, so a part with an undeclared prefix still gives its text.
    reader.setNamespaceProcessing(false);
    std::vector<TextBody> bodies;
    std::vector<Frame> stack;
    // Number of open "t" elements. Characters outside them, such as the indentation between tags,
    // are not slide text.
    int openRuns = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = localName(reader.qualifiedName());
            Frame frame;
            if (name == u"txBody") {
                frame.kind = Frame::textBody;
                // Frames hold indexes and not pointers, because the vector of bodies can move its
                // elements when a later one is added.
                frame.body = qsizetype(bodies.size());
                bodies.emplace_back();
            } else if (name == u"p") {
                // The paragraph's own frame is pushed only after this loop. A paragraph outside
                // any text body gets no feeds, so its text goes nowhere.
                frame.kind = Frame::paragraph;
                // A paragraph belongs to every text body it lies in.
                for (const Frame& open : stack) {
                    if (open.kind == Frame::textBody) {
                        bodies[open.body].paragraphs.append(QString());
                        frame.feeds.emplace_back(open.body, bodies[open.body].paragraphs.size() - 1);
                    }
                }
            } else if (name == u"t") {
                frame.kind = Frame::run;
                ++openRuns;
            } else if (name == u"br") {
                // A line break inside a paragraph (Shift+Enter): the words on either side stay apart.
                for (const Frame& open : stack) {
                    for (const auto& [body, paragraph] : open.feeds)
                        bodies[body].paragraphs[paragraph] += u'\n';
                }
            }
            stack.push_back(std::move(frame));
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty()) {
                if (stack.back().kind == Frame::run)
                    --openRuns;
                stack.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (openRuns > 0) {
                const QStringView text = reader.text();
                // The reader may deliver one text in several parts, so each part is appended, and
                // to every open paragraph.
                for (const Frame& open : stack) {
                    for (const auto& [body, paragraph] : open.feeds)
                        bodies[body].paragraphs[paragraph] += text;
                }
            }
            break;
        default:
            break;
        }
    }
    // The loop also ends on an error. Without this check a damaged slide would pass as one with
    // less text.
    if (reader.hasError()) {
        throw KeynoteImportError(QStringLiteral("The slide is not well-formed XML (line %1): %2")
                                     .arg(reader.lineNumber())
                                     .arg(reader.errorString()));
    }

    QStringList blocks;
    for (const TextBody& body : bodies) {
        // Empty paragraphs disappear and a body without text gives no block: "Grace", "" and
        // "Peace" become "Grace\nPeace".
        const QStringList paragraphs = trimmedPieces(body.paragraphs);
        if (!paragraphs.isEmpty())
            blocks.append(paragraphs.join(u'\n'));
    }
    return blocks;
}

KeynoteItem KeynoteImporter::itemFromPptxParts(const QString& path, std::vector<SlidePart> parts)
{
    // Puts slide 10 after slide 2, whatever order the parts came in; parts with equal numbers keep
    // their order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const SlidePart& a, const SlidePart& b) { return slideNumberLess(a.number, b.number); });
    KeynoteItem item(UniqueId::make(QStringLiteral("import_pptx_")), fileBaseName(path));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QStringList blocks = textBlocksOfSlide(parts[i].xml);
        qCDebug(lcImport).noquote() << QStringLiteral("[KeynoteImporter] PPTX Slide %1: found %2 text blocks")
                                           .arg(parts[i].number)
                                           .arg(blocks.size());
        // The fallback label counts positions, not part numbers: if only parts 3 and 7 are given,
        // they can be "Slide 1" and "Slide 2".
        const QString label = !blocks.isEmpty() && blocks.first().size() <= kMaxLabelLength
                                  ? blocks.first()
                                  : QStringLiteral("Slide %1").arg(i + 1);
        item.slides.emplace_back(QStringLiteral("pptx_slide_%1").arg(i), blocks.join(QStringLiteral("\n\n")), label);
        qCDebug(lcImport).noquote() << QStringLiteral("[KeynoteImporter] PPTX Slide %1: content length = %2")
                                           .arg(parts[i].number)
                                           .arg(item.slides.back().content.size());
    }
    // The item has at least one slide even when there were no parts.
    if (item.slides.empty())
        item.slides.emplace_back(QStringLiteral("pptx_slide_0"), QString(), QStringLiteral("Blank"));
    return item;
}

// ---- pictures ----------------------------------------------------------------------------------

QStringList KeynoteImporter::splitSentences(const QString& text)
{
    // The cut points of (?<=[.!?])\s+ | (?<=\.\s*-\s) | \s+-\s+ , tried in that order at each
    // position from the left, as a regular expression engine would.
    const qsizetype n = text.size();
    // False outside the text, so the scans in both directions stop at its ends without checks of
    // their own.
    const auto space = [&](qsizetype i) { return i >= 0 && i < n && text[i].isSpace(); };
    const auto runEnd = [&](qsizetype i) {
        while (space(i))
            ++i;
        return i;
    };
    // Whether the text just before position i reads "." then optional white space, "-" and one
    // white-space character.
    const auto afterDotDash = [&](qsizetype i) {
        if (!space(i - 1) || i - 2 < 0 || text[i - 2] != u'-')
            return false;
        qsizetype j = i - 3;
        while (space(j))
            --j;
        return j >= 0 && text[j] == u'.';
    };

    QStringList raw;
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    // "One. - Two" is cut twice: the space after the full stop is taken out, then a cut without
    // width falls before "Two". The pieces are "One.", "-" and "Two".
    while (i < n) {
        qsizetype matchEnd = -1;
        if (i > 0 && QStringView(u".!?").contains(text[i - 1]) && space(i)) {
            matchEnd = runEnd(i);
        } else if (i > 0 && afterDotDash(i)) {
            matchEnd = i; // cuts without taking anything out
        } else if (space(i)) {
            // White space is required on both sides of the dash, so "well-known" stays whole.
            const qsizetype dash = runEnd(i);
            if (dash < n && text[dash] == u'-' && space(dash + 1))
                matchEnd = runEnd(dash + 1);
        }
        // A cut without width at the start of a piece would only add an empty piece, so the scan
        // moves on.
        if (matchEnd < 0 || (matchEnd == i && i == pieceStart)) {
            ++i;
            continue;
        }
        raw.append(text.mid(pieceStart, i - pieceStart));
        pieceStart = matchEnd;
        // After a cut without width, i must still advance, or the same position would be tested
        // again.
        i = matchEnd == i ? i + 1 : matchEnd;
    }
    raw.append(text.mid(pieceStart));
    return trimmedPieces(raw);
}

QStringList KeynoteImporter::splitRecognizedText(const QString& text)
{
    // \s as in the recogniser's own text: Unicode white space, not only ASCII.
    static const QRegularExpression paragraphBreak(QStringLiteral("\\n\\s*\\n"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);

    // Each rule counts only if it gives two pieces or more; otherwise the next one starts again
    // from the whole text.
    const QStringList paragraphs = trimmedPieces(text.split(paragraphBreak));
    if (paragraphs.size() >= 2)
        return paragraphs;
    const QStringList lines = trimmedPieces(text.split(u'\n'));
    if (lines.size() >= 2)
        return lines;

    const QStringList sentences = splitSentences(text);
    QStringList packed;
    for (const QString& sentence : sentences) {
        // The 1 stands for the joining space: pieces of 120 and 79 characters make exactly 200 and
        // are joined, while 120 and 80 are not.
        if (!packed.isEmpty() && packed.last().size() + 1 + sentence.size() <= kMaxPieceLength)
            packed.last() += u' ' + sentence;
        else
            packed.append(sentence);
    }
    if (packed.size() >= 2)
        return packed;

    // Reached when the sentences fit into one piece or there is only one. 70 words give pieces of
    // 30, 30 and 10, and a blank text gives an empty list.
    const QStringList words = trimmedPieces(text.split(whiteSpace));
    QStringList pieces;
    for (qsizetype i = 0; i < words.size(); i += kWordsPerPiece)
        pieces.append(words.mid(i, kWordsPerPiece).join(u' '));
    return pieces;
}

QString KeynoteImporter::pictureNoteName(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    // Cuts at the first dot, unlike fileBaseName: "page.scan.png" gives "page".
    const qsizetype dot = name.indexOf(u'.');
    // ".png" alone would give no name at all.
    return dot > 0 ? name.left(dot) : name;
}

SlideData KeynoteImporter::pictureSlide(const QString& text, int index, qint64 millis, double fontSize,
                                        const QString& fontFamily)
{
    // The text is stored twice, in this element and as the slide's own content, so a change to one
    // has to reach the other. Strings enter the JSON as UTF-8 through toStdString.
    Json element = Json::object();
    element["id"] = QStringLiteral("ocr_text_%1").arg(index).toStdString();
    element["px"] = 120.0;
    element["py"] = 120.0;
    element["sw"] = 1680.0;
    element["sh"] = 750.0;
    element["content"] = text.toStdString();
    element["type"] = "text";
    element["isAreaText"] = true;
    element["isVisible"] = true;
    element["fitToBox"] = true;
    element["fontSize"] = fontSize;
    element["textColor"] = 0xFFFFFFFFu;
    element["fontFamily"] = fontFamily.toStdString();
    element["isBold"] = true;
    element["isItalic"] = false;
    element["isUnderline"] = false;
    element["textAlign"] = "center";
    // The index counts from 0 in the ids and from 1 in the label. Slides made with the same millis
    // need different indexes, or their ids would be equal.
    return SlideData(QStringLiteral("slide_%1_%2").arg(millis).arg(index), text,
                     QStringLiteral("Slide %1").arg(index + 1), SlideData::defaultColor, SlideData::defaultSlideType, 0,
                     QString(), {element});
}

} // namespace orbek
