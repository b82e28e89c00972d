// Text, PowerPoint and OCR text turned into keynote notes.
#include "orbek/utils/keynote_importer.h"

#include "support/temp_env.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;

namespace {

constexpr quint32 kVerseBlue = 0xFF2196F3;
constexpr quint32 kChorusPink = 0xFFE91E8A;
// The keys are bare section words; the tests expect "Verse 1" to find the colour of "Verse".
const SectionColors kColors({{"Verse", kVerseBlue}, {"Chorus", kChorusPink}});

// This and the two helpers below pull one field out of every slide in order, so that a single
// ElementsAre checks number, order and values together.
QStringList contents(const std::vector<SlideData>& slides)
{
    QStringList out;
    for (const SlideData& slide : slides)
        out << slide.content;
    return out;
}

QStringList labels(const std::vector<SlideData>& slides)
{
    QStringList out;
    for (const SlideData& slide : slides)
        out << slide.label;
    return out;
}

QStringList ids(const std::vector<SlideData>& slides)
{
    QStringList out;
    for (const SlideData& slide : slides)
        out << slide.id;
    return out;
}

// The body is pasted in without escaping and must be well-formed XML. The root declares the a: and
// p: prefixes that the helpers below use.
QByteArray slideXml(const QString& body)
{
    return QStringLiteral(R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
       xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">
  <p:cSld><p:spTree>%1</p:spTree></p:cSld>
</p:sld>)xml")
        .arg(body)
        .toUtf8();
}

// Makes one text body, which the reader turns into one block. Each entry is the raw inside of a
// paragraph, so callers can mix runs with tags such as <a:br/>.
QString shape(const QStringList& paragraphs)
{
    QString body = QStringLiteral("<p:sp><p:txBody><a:bodyPr/>");
    for (const QString& paragraph : paragraphs)
        body += QStringLiteral("<a:p>%1</a:p>").arg(paragraph);
    return body + QStringLiteral("</p:txBody></p:sp>");
}

// The text is not escaped, so it must not contain & or <.
QString run(const QString& text)
{
    return QStringLiteral("<a:r><a:rPr lang=\"en-US\"/><a:t>%1</a:t></a:r>").arg(text);
}

} // namespace

// ---- text files --------------------------------------------------------------------------------

TEST(KeynoteImporterTextTest, StanzasBecomeSlidesUnderTheirSectionHeaders)
{
    // Slides are cut at blank lines and at headers: "line c" starts a new slide but stays under
    // Verse 1, and [Chorus] ends it without a blank line between them. The numbers in the ids run
    // on through the whole text and do not start again with each section.
    const std::vector<SlideData> slides = KeynoteImporter::slidesFromText(
        "Welcome everyone\n\n[Verse 1]\nline a\nline b\n\nline c\n[Chorus]\nline d\n", kColors);
    EXPECT_THAT(contents(slides), ElementsAre("Welcome everyone", "line a\nline b", "line c", "line d"));
    EXPECT_THAT(labels(slides), ElementsAre("", "Verse 1", "Verse 1", "Chorus"));
    EXPECT_THAT(ids(slides), ElementsAre("import_slide_0", "import_slide_1", "import_slide_2", "import_slide_3"));
    // Text before the first header keeps the plain slide colour; the sections take theirs.
    EXPECT_EQ(slides[0].color, SlideData::defaultColor);
    EXPECT_EQ(slides[1].color, kVerseBlue);
    EXPECT_EQ(slides[2].color, kVerseBlue);
    EXPECT_EQ(slides[3].color, kChorusPink);
    for (const SlideData& slide : slides) {
        EXPECT_EQ(slide.slideType, "slide");
        EXPECT_TRUE(slide.elements.empty());
    }
}

TEST(KeynoteImporterTextTest, WindowsLineEndsAndHeaderMarksAreTakenOff)
{
    // The label loses its brackets, its colon, or both, as in "[Bridge]:". The blanks around
    // "Glory" go too, and a line holding only a line end still parts the stanzas.
    const auto slides = KeynoteImporter::slidesFromText("Chorus:\r\n  Glory  \r\n\r\n[Bridge]:\r\nlast", kColors);
    EXPECT_THAT(contents(slides), ElementsAre("Glory", "last"));
    EXPECT_THAT(labels(slides), ElementsAre("Chorus", "Bridge"));
}

TEST(KeynoteImporterTextTest, TextWithoutStanzasGivesOneSlideOfTheWholeText)
{
    // Headers alone make no stanza, so the whole trimmed text becomes the content, header lines
    // included, under a numbered label in place of a section name.
    const auto onlyHeaders = KeynoteImporter::slidesFromText("  [Verse 1]\nChorus:\n", kColors);
    ASSERT_EQ(onlyHeaders.size(), 1u);
    EXPECT_EQ(onlyHeaders[0].id, "import_slide_0");
    EXPECT_EQ(onlyHeaders[0].label, "Slide 1");
    EXPECT_EQ(onlyHeaders[0].content, "[Verse 1]\nChorus:");

    // Even empty text gives one slide, so the caller always has a first slide to show.
    const auto empty = KeynoteImporter::slidesFromText("", kColors);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].content, "");
    EXPECT_EQ(empty[0].label, "Slide 1");
}

TEST(KeynoteImporterTextTest, SectionHeaders)
{
    struct Case
    {
        const char* line;
        bool header;
    };
    // A line is a header if it is fully bracketed, starts with a section word in any case, or is
    // short and ends in a colon. The two long lines lie on either side of the length limit. Prefix
    // matching is deliberately loose here, so an ordinary line such as "Versed in scripture"
    // counts as a header.
    const Case cases[] = {
        {"[Anything at all]", true},
        {"Introduction", true},      // starts with "intro"
        {"Tagline for today", true}, // starts with "tag"
        {"Announcements:", true},    // a short line ending in ":"
        {"PRE-CHORUS", true},
        {"Interlude (keys)", true},
        {"These are the things to note:", true},    // 29 characters
        {"These are the things to note!!:", false}, // 31 characters
        {"Amazing grace how sweet the sound", false},
        {"Versed in scripture", true}, // the section words are matched as prefixes
        {"[unclosed", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeynoteImporter::isSectionHeader(c.line), c.header) << c.line;
}

TEST(KeynoteImporterTextTest, FileNamesLoseTheirLastExtensionOnly)
{
    EXPECT_EQ(KeynoteImporter::fileBaseName("/home/ann/notes.final.txt"), "notes.final");
    EXPECT_EQ(KeynoteImporter::fileBaseName("C:\\Users\\ann\\Sermon.pptx"), "Sermon");
    EXPECT_EQ(KeynoteImporter::fileBaseName("/tmp/.hidden"), ".hidden");
    EXPECT_EQ(KeynoteImporter::fileBaseName("/tmp/README"), "README");
}

TEST(KeynoteImporterTextTest, ReadsAFileAndRefusesOneThatIsNotUtf8)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("Easter notes.final.txt");
    // The file starts with a UTF-8 byte order mark. It has to be taken off before the lines are
    // read, or the first line would not begin with "[" and the label checked below would not be
    // found.
    test::writeFile(good, "\xEF\xBB\xBF[Verse 1]\nCh\xC3\xA9ri\n");
    const KeynoteItem item = KeynoteImporter::importTxt(good, kColors);
    EXPECT_TRUE(item.id.startsWith("import_txt_")) << item.id.toStdString();
    EXPECT_EQ(item.name, "Easter notes.final");
    EXPECT_EQ(item.type, "note");
    // An imported note belongs to no song, so the optional id stays unset.
    EXPECT_FALSE(item.songId);
    ASSERT_EQ(item.slides.size(), 1u);
    EXPECT_EQ(item.slides[0].content, QString::fromUtf8("Chéri"));
    EXPECT_EQ(item.slides[0].label, "Verse 1");

    const QString latin1 = dir.filePath("old.txt");
    // In Latin-1 the byte E9 is é, but in UTF-8 it opens a three-byte sequence, and the "r" after
    // it cannot continue one. The import throws and does not put in replacement characters.
    test::writeFile(latin1, "Ch\xE9ri\n");
    EXPECT_THROW(KeynoteImporter::importTxt(latin1, kColors), KeynoteImportError);
    const QString cutShort = dir.filePath("cut.txt"); // a character cut off at the end
    test::writeFile(cutShort, "caf\xC3");
    EXPECT_THROW(KeynoteImporter::importTxt(cutShort, kColors), KeynoteImportError);
    // A file that cannot be opened gives the same exception type as a badly encoded one, so
    // callers need a single handler.
    EXPECT_THROW(KeynoteImporter::importTxt(dir.filePath("missing.txt"), kColors), KeynoteImportError);
}

// ---- presentations -----------------------------------------------------------------------------

TEST(KeynoteImporterPptxTest, SlidePartsAreFoundByName)
{
    // The digits come back as text with their leading zeros, and an empty string means that the
    // part is not a slide. The folder and the whole file name both have to match, which keeps out
    // relationship files, layouts and notes.
    EXPECT_EQ(KeynoteImporter::slidePartNumber("ppt/slides/slide12.xml"), "12");
    EXPECT_EQ(KeynoteImporter::slidePartNumber("ppt/slides/slide007.xml"), "007");
    EXPECT_EQ(KeynoteImporter::slidePartNumber("ppt/slides/_rels/slide1.xml.rels"), "");
    EXPECT_EQ(KeynoteImporter::slidePartNumber("ppt/slideLayouts/slideLayout1.xml"), "");
    EXPECT_EQ(KeynoteImporter::slidePartNumber("ppt/notesSlides/notesSlide1.xml"), "");
}

TEST(KeynoteImporterPptxTest, TextBodiesBecomeBlocksOfParagraphs)
{
    // Runs of one paragraph are joined with nothing between them, so "Grace" and "land" make one
    // word. Paragraphs are trimmed and joined with a line end. The five bodies give four blocks,
    // because the last one holds no text.
    const QByteArray xml =
        slideXml(shape({run("Sunday") + run(" Service")}) + // runs carry their own spaces
                 shape({run("Grace") + run("land"), "<a:endParaRPr/>", run("  second  ")}) + // empty paragraph dropped
                 shape({run("Amazing grace") + "<a:br/>" + run("how sweet")}) + // a line break keeps the lines apart
                 shape({"<a:fld><a:t>7</a:t></a:fld>"}) +                       // any text element counts
                 "<p:sp><p:txBody><a:p/></p:txBody></p:sp>");                   // no text: no block
    EXPECT_THAT(KeynoteImporter::textBlocksOfSlide(xml),
                ElementsAre("Sunday Service", "Graceland\nsecond", "Amazing grace\nhow sweet", "7"));
}

TEST(KeynoteImporterPptxTest, BadPartsFail)
{
    // The cut leaves the root element unclosed, so the XML parser fails and no partial text is
    // returned.
    EXPECT_THROW(KeynoteImporter::textBlocksOfSlide(slideXml(shape({run("open")})).left(200)), KeynoteImportError);
    // FF and FE cannot occur in UTF-8, so the part is refused although its tags are well formed.
    EXPECT_THROW(KeynoteImporter::textBlocksOfSlide(QByteArray("<a:t>\xFF\xFE</a:t>")), KeynoteImportError);
    // A part written without namespace declarations still gives its text.
    EXPECT_THAT(KeynoteImporter::textBlocksOfSlide("<sld><p:txBody><a:p><a:t>Hi</a:t></a:p></p:txBody></sld>"),
                ElementsAre("Hi"));
}

TEST(KeynoteImporterPptxTest, SlidesFollowTheirNumbersAndTakeShortFirstBlocksAsLabels)
{
    // Sixty characters is the longest first block that still serves as a label; with 61 the slide
    // gets a numbered label instead.
    const QString sixty(60, QLatin1Char('x'));
    const QString sixtyOne(61, QLatin1Char('y'));
    // Out of order on purpose, and with a 10 so that sorting as text, which puts "10" before "2",
    // would show.
    std::vector<KeynoteImporter::SlidePart> parts = {
        {"10", slideXml(shape({run("Tenth")}))},
        {"2", slideXml(shape({run(sixtyOne)}) + shape({run("body")}))},
        {"1", slideXml(shape({run(sixty)}) + shape({run("a")}) + shape({run("b")}))},
    };
    const KeynoteItem item = KeynoteImporter::itemFromPptxParts("/talks/Easter Sermon.pptx", parts);
    EXPECT_TRUE(item.id.startsWith("import_pptx_"));
    EXPECT_EQ(item.name, "Easter Sermon");
    EXPECT_THAT(ids(item.slides), ElementsAre("pptx_slide_0", "pptx_slide_1", "pptx_slide_2"));
    // Blocks are joined with a blank line, and the block used as the label also stays in the
    // content. The ids count positions from 0, not part numbers, so part 10 becomes pptx_slide_2.
    EXPECT_THAT(contents(item.slides), ElementsAre(sixty + "\n\na\n\nb", sixtyOne + "\n\nbody", "Tenth"));
    EXPECT_THAT(labels(item.slides), ElementsAre(sixty, "Slide 2", "Tenth"));

    // A presentation without slide parts still gives an item with one empty slide.
    const KeynoteItem blank = KeynoteImporter::itemFromPptxParts("/talks/empty.pptx", {});
    ASSERT_EQ(blank.slides.size(), 1u);
    EXPECT_EQ(blank.slides[0].id, "pptx_slide_0");
    EXPECT_EQ(blank.slides[0].label, "Blank");
    EXPECT_EQ(blank.slides[0].content, "");
}

// ---- OCR text ----------------------------------------------------------------------------------

TEST(KeynoteImporterOcrTest, TextIsCutByTheFirstRuleThatGivesSeveralPieces)
{
    // Seventy words without line ends or sentence marks, so that only the last rule, cutting by
    // number of words, can apply. It gives pieces of 30, 30 and 10.
    QStringList seventy;
    for (int i = 1; i <= 70; ++i)
        seventy << QStringLiteral("w%1").arg(i);
    struct Case
    {
        QString text;
        QStringList pieces;
    };
    // Blank lines are tried first, then single lines, then sentences, then groups of words. A line
    // holding only blanks and tabs counts as blank. The three short sentences come back as one
    // piece because sentences are packed together again while they fit. Blank text gives an empty
    // list, not one empty piece.
    const Case cases[] = {
        {"Blessed are the meek\nfor they shall inherit\n \t\nThe earth is the Lord's", // paragraphs, not lines
         {"Blessed are the meek\nfor they shall inherit", "The earth is the Lord's"}},
        {"Line one\n  Line two  \n", {"Line one", "Line two"}},
        {"He is risen. He is risen indeed! Alleluia?", {"He is risen. He is risen indeed! Alleluia?"}},
        {seventy.join(' '), {seventy.mid(0, 30).join(' '), seventy.mid(30, 30).join(' '), seventy.mid(60).join(' ')}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeynoteImporter::splitRecognizedText(c.text), c.pieces) << c.text.toStdString();
}

TEST(KeynoteImporterOcrTest, LongSentencesArePackedUpTo200Characters)
{
    // Each string is one sentence, 121, 71 and 91 characters long with its mark. The two blanks
    // after the first become one when the sentences are joined.
    const QString a = QString(120, 'a') + '.';
    const QString b = QString(70, 'b') + '!';
    const QString c = QString(90, 'c') + '?';
    // 121 + 1 + 71 = 193 fits; adding 91 more does not.
    EXPECT_EQ(KeynoteImporter::splitRecognizedText(a + "  " + b + " " + c), (QStringList{a + ' ' + b, c}));
}

TEST(KeynoteImporterOcrTest, SentencesAlsoEndAtSpacedDashes)
{
    // A dash with blanks on both sides ends a sentence and is dropped. Right after a full stop it
    // is not dropped but left as a piece of its own, and a hyphen inside a word does not split.
    EXPECT_EQ(KeynoteImporter::splitSentences("Come - and see. Then go"), (QStringList{"Come", "and see.", "Then go"}));
    EXPECT_EQ(KeynoteImporter::splitSentences("Stop. - go on"), (QStringList{"Stop.", "-", "go on"}));
    EXPECT_EQ(KeynoteImporter::splitSentences("well-known words"), (QStringList{"well-known words"}));
}

TEST(KeynoteImporterOcrTest, PictureNotesAreNamedAndLaidOut)
{
    // The name is cut at its first dot, unlike fileBaseName, which takes off only the last
    // extension and would give "Sunday.notes".
    EXPECT_EQ(KeynoteImporter::pictureNoteName("/home/ann/Sunday.notes.png"), "Sunday");
    EXPECT_EQ(KeynoteImporter::pictureNoteName("C:\\scans\\Psalm 23.jpg"), "Psalm 23");

    // The arguments after the text are the slide's index from 0, the number used in its id, the
    // font size and the font family. The index goes into the ids unchanged, while the label counts
    // from 1, so index 2 is "Slide 3".
    const SlideData slide =
        KeynoteImporter::pictureSlide("The Lord is my shepherd", 2, 1700000000000, 180, "Noto Sans");
    EXPECT_EQ(slide.id, "slide_1700000000000_2");
    EXPECT_EQ(slide.label, "Slide 3");
    EXPECT_EQ(slide.content, "The Lord is my shepherd");
    ASSERT_EQ(slide.elements.size(), 1u);
    const Json& element = slide.elements[0];
    QStringList keys;
    for (const auto& [key, value] : element.items())
        keys << QString::fromStdString(key);
    // The keys are expected in this order, which is not alphabetical, so the element has to be
    // built in a JSON type that keeps insertion order.
    EXPECT_THAT(keys,
                ElementsAre("id", "px", "py", "sw", "sh", "content", "type", "isAreaText", "isVisible", "fitToBox",
                            "fontSize", "textColor", "fontFamily", "isBold", "isItalic", "isUnderline", "textAlign"));
    EXPECT_EQ(element["id"], "ocr_text_2");
    EXPECT_EQ(element["px"], 120.0);
    EXPECT_EQ(element["sw"], 1680.0);
    EXPECT_EQ(element["sh"], 750.0);
    EXPECT_EQ(element["fontSize"], 180.0);
    EXPECT_EQ(element["textColor"], 0xFFFFFFFFu);
    EXPECT_EQ(element["fontFamily"], "Noto Sans");
}
