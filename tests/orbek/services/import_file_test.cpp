// Text and PowerPoint files imported as notes: the archive is read within its limits, the slides
// come in slide order, and the note lands in Notes, opened.
#include "keynote_test_session.h"
#include "orbek/services/presentation/import_controller.h"
#include "orbek/services/presentation/import_pptx_archive.h"

#include <QSignalSpy>

#include <zip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Writes a ZIP archive with libzip, entries in the order given.
void writeZip(const QString& file, const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(file.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them when the archive
        // is closed, so the entries have to stay alive until zip_close returns.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Makes a slide part with one shape, holding one paragraph, for each text. The texts go in
// unescaped, so they must not contain markup characters such as "<" or "&". The namespace URIs are
// short ones of the test's own, so a reader that insists on the standard ones would find no text.
QByteArray slide(const QStringList& texts)
{
    QByteArray xml =
        R"(<?xml version="1.0" encoding="UTF-8"?><p:sld xmlns:a="urn:a" xmlns:p="urn:p"><p:cSld><p:spTree>)";
    for (const QString& text : texts) {
        xml += "<p:sp><p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text.toUtf8() + "</a:t></a:r></a:p></p:txBody></p:sp>";
    }
    return xml + "</p:spTree></p:cSld></p:sld>";
}

QStringList contents(const KeynoteItem& item)
{
    QStringList out;
    for (const SlideData& s : item.slides)
        out << s.content;
    return out;
}

class ImportFileTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    void SetUp() override
    {
        service = path("Sunday.zps");
        // Notes sits between a system folder and a last folder, so a note that lands at index 1
        // was placed there by choice and not because the folder is first or last.
        test::writeDocument(service, Json::parse(R"({"keynotes": [
            {"id": "lineup", "name": "Lineup", "isSystem": true, "items": []},
            {"id": "notes", "name": "Notes", "items": [{"id": "note_1", "name": "Note 1"}]},
            {"id": "extra", "name": "Extra", "items": []}]})"));
        session = open(service);
        importer = &session->controller<KeynoteImportController>();
    }

    // The id of the imported note, or empty when the import failed.
    QString import(const QString& file)
    {
        // Both spies exist before the import starts, so a signal sent during importFile itself is
        // counted too. The wait ends on either one, and lastFailure is reset on success.
        QSignalSpy imported(importer, &KeynoteImportController::imported);
        QSignalSpy failed(importer, &KeynoteImportController::importFailed);
        importer->importFile(file);
        EXPECT_TRUE(QTest::qWaitFor([&] { return imported.count() + failed.count() > 0; }, 5000));
        lastFailure = failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
        return imported.isEmpty() ? QString() : imported.at(0).at(0).toString();
    }

    QString service;
    QString lastFailure;
    std::unique_ptr<PresentationSession> session;
    KeynoteImportController* importer = nullptr;
};

TEST_F(ImportFileTest, APresentationBecomesAnOpenNoteInNotes)
{
    const QString deck = path("Easter Sermon.PPTX");
    // Slide 10 is stored before 2 and 2 before 1, so neither archive order nor plain text order
    // (1, 10, 2) gives the right result. The .rels entry and the layout have similar paths but
    // must not become slides. The upper-case extension has to be accepted as well.
    writeZip(deck, {{"[Content_Types].xml", "<Types/>"},
                    {"ppt/slides/slide10.xml", slide({"Tenth"})},
                    {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"},
                    {"ppt/slides/slide2.xml", slide({"He is risen", "Matthew 28"})},
                    {"ppt/slides/slide1.xml", slide({})},
                    {"ppt/slideLayouts/slideLayout1.xml", slide({"Layout text"})}});

    const QString id = import(deck);
    ASSERT_FALSE(id.isEmpty()) << lastFailure.toStdString();
    const KeynoteItem* item = session->findItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(id.startsWith("import_pptx_"));
    EXPECT_EQ(item->name, "Easter Sermon");
    // The texts of two shapes are joined with a blank line. The slide without text is kept as an
    // empty one, so the later slides keep their places, and it is labelled by its number instead
    // of its text.
    EXPECT_THAT(contents(*item), ElementsAre("", "He is risen\n\nMatthew 28", "Tenth"));
    EXPECT_EQ(item->slides[0].label, "Slide 1");
    EXPECT_EQ(item->slides[1].label, "He is risen");
    EXPECT_EQ(session->folders()[1].items.back().id, id); // into Notes, not the last folder
    EXPECT_EQ(session->currentItemId(), id);
    EXPECT_EQ(session->selectedSlideId(), "pptx_slide_0");

    ASSERT_TRUE(settle(*session));
    // The tree is read back from the file, so the session has to settle first.
    const auto stored = storedTree(service);
    ASSERT_EQ(stored[1].items.size(), 2u);
    EXPECT_EQ(stored[1].items[1].name, "Easter Sermon");
}

TEST_F(ImportFileTest, ATextFileBecomesSectionSlides)
{
    const QString text = path("notes.final.txt");
    // A blank line and a bracketed heading both start a new slide, and the heading itself is no
    // content: Verse 1 gives two slides, Chorus one. In the file name only the last extension is
    // dropped.
    test::writeFile(text, "[Verse 1]\nline a\nline b\n\nline c\n[Chorus]\nline d\n");
    const QString id = import(text);
    ASSERT_FALSE(id.isEmpty()) << lastFailure.toStdString();
    const KeynoteItem* item = session->findItem(id);
    EXPECT_EQ(item->name, "notes.final");
    EXPECT_THAT(contents(*item), ElementsAre("line a\nline b", "line c", "line d"));
    EXPECT_EQ(item->slides[2].label, "Chorus");
    EXPECT_EQ(item->slides[2].color, SectionColors::defaults().colorFor("Chorus"));
}

TEST_F(ImportFileTest, UnreadableFilesAddNothing)
{
    const QString fake = path("fake.pptx");
    test::writeFile(fake, "this is no archive");
    const QString badXml = path("bad.pptx");
    writeZip(badXml, {{"ppt/slides/slide1.xml", "<p:sld><a:t>unclosed"}});
    const QString latin1 = path("old.txt");
    // The byte E9 is an accented letter in Latin-1, but at the end of a text it is an incomplete
    // UTF-8 sequence.
    test::writeFile(latin1, "caf\xE9");

    for (const QString& file : {fake, badXml, latin1, path("missing.txt")}) {
        EXPECT_TRUE(import(file).isEmpty()) << file.toStdString();
        // The reader's own words (libzip's, the parser's) and the full path are for the log.
        EXPECT_EQ(lastFailure, QFileInfo(file).fileName() +
                                   " could not be imported: It is damaged or not a file that can be imported.");
    }
    // Notes still holds just note_1 and no save is due, so a failed import does not mark the
    // document as changed.
    EXPECT_EQ(session->folders()[1].items.size(), 1u);
    EXPECT_FALSE(session->autoSavePending());
}

TEST_F(ImportFileTest, ArchivesAreReadWithinLimits)
{
    ImportPptxArchive::Limits limits;
    limits.maxEntries = 3;
    limits.maxPartBytes = 64 * 1024;
    limits.maxTotalBytes = 100 * 1024;

    const QString many = path("many.pptx");
    // Four entries against a limit of three. The entries that are no slides count too, since there
    // is just one slide among them.
    writeZip(many, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"ppt/slides/slide1.xml", slide({"x"})}});
    EXPECT_THROW(ImportPptxArchive::readSlideParts(many, limits), KeynoteImportError);

    // A part that inflates past the limit (100 KB of spaces packs into a few hundred bytes).
    const QString bomb = path("bomb.pptx");
    writeZip(bomb, {{"ppt/slides/slide1.xml", slide({QString(100 * 1024, ' ')})}});
    // The message is checked as well as the type, because the other limits throw the same
    // exception.
    try {
        ImportPptxArchive::readSlideParts(bomb, limits);
        ADD_FAILURE() << "the oversized part was read";
    } catch (const KeynoteImportError& error) {
        EXPECT_THAT(error.what(), HasSubstr("too large"));
    }

    // Each part fits, all together do not.
    const QString big = path("big.pptx");
    // Each part is 61440 letters and a little XML, below the 65536 allowed for one part. Together
    // they pass 122880, above the total of 102400 but below the 204800 set further down.
    writeZip(big, {{"ppt/slides/slide1.xml", slide({QString(60 * 1024, 'a')})},
                   {"ppt/slides/slide2.xml", slide({QString(60 * 1024, 'b')})}});
    EXPECT_THROW(ImportPptxArchive::readSlideParts(big, limits), KeynoteImportError);
    limits.maxTotalBytes = 200 * 1024;
    EXPECT_EQ(ImportPptxArchive::readSlideParts(big, limits).size(), 2u);

    // Within the size limits, but far beyond what its stored size explains.
    limits.maxRatio = 10;
    limits.ratioAllowance = 16 * 1024;
    try {
        ImportPptxArchive::readSlideParts(big, limits);
        ADD_FAILURE() << "the bomb was read";
    } catch (const KeynoteImportError& error) {
        EXPECT_THAT(error.what(), HasSubstr("inflate to more than"));
    }
    const QString plain = path("plain.pptx");
    writeZip(plain, {{"ppt/slides/slide1.xml", slide({"Amazing grace"})}});
    EXPECT_EQ(ImportPptxArchive::readSlideParts(plain, limits).size(), 1u);
}

} // namespace
