#pragma once

#include "orbek/models/keynote_item.h"
#include "orbek/utils/section_colors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace orbek {

// A file that cannot become a keynote item: unreadable, not UTF-8, not XML, too large.
class KeynoteImportError : public std::runtime_error
{
public:
    explicit KeynoteImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Turns outside text into keynote notes: plain text files, the slide parts of a PowerPoint file and
// the text an OCR program read from a picture. Stateless; nothing here touches the tree.
class KeynoteImporter
{
public:
    // Text files larger than this are refused rather than read into one note.
    static constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

    // One slide part of a presentation: the digits of "ppt/slides/slide<digits>.xml" and its bytes.
    struct SlidePart
    {
        QString number;
        QByteArray xml;
    };

    // A note made from a text file: id "import_txt_" and the milliseconds, named after the file,
    // one slide per stanza with the label and colour of the section header above it. Reads the
    // file now (blocking). Throws KeynoteImportError.
    static KeynoteItem importTxt(const QString& path, const SectionColors& colors);
    // The slides of such a file's text.
    static std::vector<SlideData> slidesFromText(const QString& text, const SectionColors& colors);

    // A note made from a presentation's slide parts, taken in ascending slide number. Throws
    // KeynoteImportError when a part is not UTF-8 or not well-formed XML.
    static KeynoteItem itemFromPptxParts(const QString& path, std::vector<SlidePart> parts);
    // The digits of the first "ppt/slides/slide<digits>.xml" in an archive entry name, or empty.
    static QString slidePartNumber(const QString& entryName);
    // The text blocks of one slide part: one per text body that has text, its paragraphs joined
    // with "\n". Throws KeynoteImportError.
    static QStringList textBlocksOfSlide(const QByteArray& xml);

    // A trimmed, non-empty line that starts a section: "[...]", a short line ending in ":", or a
    // line starting with a section word.
    static bool isSectionHeader(const QString& line);
    // The file's name without its last extension ("notes.final.txt" gives "notes.final").
    static QString fileBaseName(const QString& path);

    // Cuts text read from a picture into slide-sized pieces: paragraphs, else lines, else sentences
    // packed up to 200 characters, else runs of 30 words.
    static QStringList splitRecognizedText(const QString& text);
    // The sentences of the third rule, before packing.
    static QStringList splitSentences(const QString& text);
    // The name of a picture note: the file name up to its first ".".
    static QString pictureNoteName(const QString& path);
    // One picture-note slide: id "slide_<ms>_<i>", label "Slide <i+1>" and one boxed text element.
    static SlideData pictureSlide(const QString& text, int index, qint64 millis, double fontSize,
                                  const QString& fontFamily);
};

} // namespace orbek
