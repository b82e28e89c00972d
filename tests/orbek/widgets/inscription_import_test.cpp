// Text imported into the note from files made here: Word and PowerPoint archives written with
// libzip, a PDF written with QPdfWriter, and broken or empty files.
#include "../services/keynote_test_session.h"
#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/services/presentation/inscription_import.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <zip.h>

using namespace orbek;

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// Entries are kept alive until zip_close copies them.
bool writeZip(const QString& path, const Entries& entries)
{
    int error = 0;
    // ZIP_TRUNCATE drops whatever archive is already at the path, so the result holds just these
    // entries.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    for (const auto& [name, bytes] : entries) {
        // The final 0 leaves the bytes owned by the QByteArray; libzip only borrows them.
        zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // A successful add hands src to the archive. After a failed one it still belongs to this
        // function and has to be freed here.
        if (zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    // The file is written at this point, so a write error shows up in this result and not in the
    // adds above.
    return zip_close(za) == 0;
}

// Each run becomes a shape of its own. The text goes into the XML unescaped, so callers must not
// pass an ampersand or an opening angle bracket.
QByteArray slideXml(const QStringList& runs)
{
    QByteArray xml = R"(<?xml version="1.0"?><p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree>)";
    for (const QString& run : runs)
        xml += "<p:sp><p:txBody><a:p><a:r><a:t>" + run.toUtf8() + "</a:t></a:r></a:p></p:txBody></p:sp>";
    return xml + "</p:spTree></p:cSld></p:sld>";
}

// ASSERT_TRUE needs a void function and returns from this helper alone, so the calling test runs
// on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writePdf(const QString& path, const QStringList& pages)
{
    QPdfWriter writer(path);
    // Declared after the writer so that it is destroyed first and ends the painting while the
    // writer still exists.
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    for (int i = 0; i < pages.size(); ++i) {
        // The writer already starts on a page, so three texts need two calls. An empty text still
        // gets its page, with nothing drawn on it.
        if (i > 0)
            writer.newPage();
        if (!pages[i].isEmpty())
            painter.drawText(QPointF(400, 800), pages[i]);
    }
}

class InscriptionImportTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    void SetUp() override
    {
        const QString file = path("Service.zps");
        test::writeDocument(file, Json::parse(R"({"keynotes": []})"));
        session = open(file);
        session->folders().push_back(KeynoteFolder{});
        KeynoteItem item("n1", "Notes");
        // push_back stores a copy, so the tests change the item through session->currentItem().
        session->folders()[0].items.push_back(item);
        session->setCurrentItemId(QStringLiteral("n1"));
    }

    InscriptionController& ins() { return session->controller<InscriptionController>(); }

    // Imports and returns the notice shown.
    QString import(const QString& file)
    {
        QSignalSpy notices(&ins(), &InscriptionController::notice);
        ins().importFile(file);
        // QSignalSpy::wait counts only signals that arrive while it runs, so this relies on the
        // notice coming from the event loop after importFile has returned. An earlier one would
        // end in the five second timeout.
        if (!notices.wait(5000))
            return QStringLiteral("(no notice)");
        return notices.at(0).at(1).toString();
    }

    std::unique_ptr<PresentationSession> session;
};

} // namespace

TEST_F(InscriptionImportTest, ExtractorsReadTheirFormats)
{
    const QString pptx = path("talk.pptx");
    ASSERT_TRUE(writeZip(pptx, {{"ppt/slides/slide10.xml", slideXml({"Ten"})},
                                {"ppt/slides/slide2.xml", slideXml({"Hello", "World"})},
                                {"ppt/slides/slide1.xml", slideXml({"  One  "})},
                                {"ppt/slides/slide3.xml", slideXml({"   "})},
                                {"ppt/slides/_rels/slide1.xml.rels", "<x/>"}}));
    // Slides follow their number, 1, 2, 10, where archive order would begin with 10 and name order
    // would put 10 before 2. Shapes are joined by a space and slides by a blank line; the blank
    // slide 3 leaves no gap, and the rels entry is ignored.
    EXPECT_EQ(inscription_import::extractTextFromPptx(pptx), "One\n\nHello World\n\nTen");

    const QString docx = path("letter.docx");
    ASSERT_TRUE(writeZip(
        docx, {{"word/document.xml",
                R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo </w:t></w:r></w:p>)"
                R"(<w:p></w:p><w:p><w:r><w:t>Second</w:t></w:r></w:p></w:body></w:document>)"}}));
    // Runs join without a separator, so "Hel" and "lo " make one word. The empty paragraph adds no
    // line, and the trailing space stays because trimming is not the extractor's work.
    EXPECT_EQ(inscription_import::extractTextFromDocx(docx), "Hello \nSecond");

    const QString pdf = path("SERMON.PDF");
    writePdf(pdf, {"First page words", "", "Third page"});
    EXPECT_EQ(inscription_import::extensionOf(pdf), ".pdf");
    const QString text = inscription_import::readText(pdf);
    EXPECT_TRUE(text.contains("First page words")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\nThird page")) << text.toStdString();

    // A leading dot belongs to the name and starts no extension.
    EXPECT_EQ(inscription_import::extensionOf(path(".hidden")), "");
}

TEST_F(InscriptionImportTest, ImportAppendsTrimmedTextAndIsOneUndoStep)
{
    const QString md = path("points.md");
    writeFile(md, "\n\n  First point\nSecond point  \n\n");
    ASSERT_EQ(import(md), "Imported \"points.md\"");
    EXPECT_EQ(ins().note().text(), "First point\nSecond point");

    // The note already there keeps its blanks and its ranges; only the imported part is trimmed.
    const QString typed = "  Intro  \n\n";
    ins().loadOpenItem();
    // Two blanks come first, so 2 to 7 covers exactly "Intro", with the end exclusive.
    ins().note().load(typed, {FormatRange{2, 7, "bold"}}, {});
    session->currentItem()->smartNote = typed;
    ASSERT_EQ(import(md), "Imported \"points.md\"");
    // The separator is added even though the typed text already ends in two line feeds, which
    // makes four in a row.
    EXPECT_EQ(ins().note().text(), typed + "\n\nFirst point\nSecond point");
    EXPECT_EQ(ins().note().formats()[0], (FormatRange{2, 7, "bold"}));
    EXPECT_EQ(session->currentItem()->smartNote, ins().note().text());
    ins().undoNote();
    EXPECT_EQ(ins().note().text(), typed);
}

TEST_F(InscriptionImportTest, FailuresLeaveTheNoteAlone)
{
    ins().loadOpenItem();
    ins().note().load("Kept", {}, {});
    session->currentItem()->smartNote = "Kept";

    const QString bad = path("bad.txt");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0xFF follows, which cannot occur in UTF-8, so
    // decoding has to fail.
    writeFile(bad, QByteArray("caf\xC3", 4) + "\xFF tail");
    EXPECT_TRUE(import(bad).startsWith("Failed to import: ")) << import(bad).toStdString();

    const QString empty = path("empty.txt");
    writeFile(empty, "");
    EXPECT_EQ(import(empty), "No text content found in file");

    const QString noDocument = path("nodoc.docx");
    // A sound archive without the expected entry counts as having no text, not as a failed import.
    ASSERT_TRUE(writeZip(noDocument, {{"word/styles.xml", "<x/>"}}));
    EXPECT_EQ(import(noDocument), "No text content found in file");

    const QString noSlides = path("noslides.pptx");
    ASSERT_TRUE(writeZip(noSlides, {{"ppt/presentation.xml", "<x/>"}}));
    EXPECT_EQ(import(noSlides), "No text content found in file");

    const QString brokenXml = path("broken.docx");
    // The elements are never closed. The word "open" can be read before the error, yet it must not
    // reach the note.
    ASSERT_TRUE(writeZip(brokenXml, {{"word/document.xml", "<w:document><w:p><w:t>open"}}));
    EXPECT_TRUE(import(brokenXml).startsWith("Failed to import: "));

    const QString notZip = path("fake.pptx");
    writeFile(notZip, "plain text, not an archive");
    EXPECT_TRUE(import(notZip).startsWith("Failed to import: "));

    // An entry that inflates past the cap is refused without being held whole.
    const QString bomb = path("bomb.docx");
    // These are 62,914,560 digit characters, which compress to a small file; only the inflated
    // size is large.
    const QByteArray zeros(60 * 1024 * 1024, '0');
    ASSERT_TRUE(writeZip(bomb, {{"word/document.xml", zeros}}));
    EXPECT_TRUE(import(bomb).startsWith("Failed to import: "));

    // Many slides, each small enough alone, are refused once together they pass the deck's cap.
    const QString manySlides = path("manyslides.pptx");
    Entries slides;
    // Seventeen slides of 4,000,000 characters come to 68,000,000 together.
    const QString run(4'000'000, QLatin1Char('x'));
    for (int i = 1; i <= 17; ++i)
        slides.emplace_back("ppt/slides/slide" + QByteArray::number(i) + ".xml", slideXml({run}));
    ASSERT_TRUE(writeZip(manySlides, slides));
    EXPECT_TRUE(import(manySlides).startsWith("Failed to import: "));

    // A file read whole is refused by its size before it is read.
    const QString huge = path("huge.txt");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(inscription_import::maxFileBytes + 1)); // sparse: nothing written
    }
    EXPECT_TRUE(import(huge).contains("is larger than")) << import(huge).toStdString();

    const QString blankPdf = path("blank.pdf");
    writePdf(blankPdf, {""});
    EXPECT_EQ(import(blankPdf), "No text content found in file");

    // Checked once after all the imports, so a change made by any of them shows here; the single
    // snapshot means none of them added an undo step.
    EXPECT_EQ(ins().note().text(), "Kept");
    EXPECT_EQ(session->currentItem()->smartNote, "Kept");
    EXPECT_EQ(ins().note().undoSnapshots().size(), 1u);
}
