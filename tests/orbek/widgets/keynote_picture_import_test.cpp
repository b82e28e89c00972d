// Pictures imported as notes through the OCR program beside the executable (ocr_helper, which runs
// the real tesseract): the recognised text becomes slides, and every way the program can fail adds
// nothing and says why.
#include "common/prefs.h"
#include "orbek/services/presentation/import_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orbek;

namespace {

const QString kHelper = QStringLiteral(ORBEK_BIN_DIR "/ocr_helper");

class PictureImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kHelper).isExecutable())
            << "build the ocr_helper target first: " << kHelper.toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("tesseract").isEmpty()) << "tesseract is not installed";
        document = dir.filePath("Sunday.zps");
        Json payload = Json::parse(R"({"keynotes": [
            {"id": "notes", "name": "Notes", "items": [{"id": "note_1", "name": "Earlier note"}]},
            {"id": "extra", "name": "Extra", "items": []}]})");
        ZpFileService::writeSync(document, ZpFileData(payload, "service"));
        useHelper(kHelper);
    }

    // The document opened (again) in a session whose imports run this OCR program.
    void useHelper(const QString& helper, int timeoutMs = 30000)
    {
        session.reset();
        PresentationSession::Environment env;
        env.uiState = &ui;
        env.prefs = &prefs;
        env.autoSaveDelayMs = 20;
        env.ocrHelperPath = helper;
        env.ocrTimeoutMs = timeoutMs;
        session = std::make_unique<PresentationSession>(PresentationSource{document, std::nullopt, false}, env);
        session->init();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session->loadState() == PresentationSession::LoadState::loaded; }));
        session->metadata().quickTextScale = 150;
        session->metadata().defaultFont = "DejaVu Sans";
    }

    // A slide-sized picture with two paragraphs of large dark text on white.
    QString drawPicture(const QString& name)
    {
        QImage image(1600, 700, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(64);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(80, 160), QStringLiteral("Blessed are the meek"));
        painter.drawText(QPoint(80, 520), QStringLiteral("Give thanks to the Lord"));
        painter.end();
        const QString file = dir.filePath(name);
        EXPECT_TRUE(image.save(file));
        return file;
    }

    // Runs the import; the id of the new note, or empty with the failure message kept.
    QString importPicture(const QString& file, int waitMs = 30000)
    {
        KeynoteImportController& importer = session->controller<KeynoteImportController>();
        QSignalSpy imported(&importer, &KeynoteImportController::imported);
        QSignalSpy failed(&importer, &KeynoteImportController::importFailed);
        importer.importPicture(file);
        EXPECT_TRUE(QTest::qWaitFor([&] { return imported.count() + failed.count() > 0; }, waitMs));
        failure = failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
        return imported.isEmpty() ? QString() : imported.at(0).at(0).toString();
    }

    QTemporaryDir dir;
    UiState ui;
    Prefs prefs{dir.filePath("prefs.ini")};
    QString document;
    QString failure;
    std::unique_ptr<PresentationSession> session;
};

TEST_F(PictureImportTest, RecognisedParagraphsBecomeSlidesOfANewNote)
{
    const QString id = importPicture(drawPicture("Sunday.notes.png"));
    ASSERT_FALSE(id.isEmpty()) << failure.toStdString();
    EXPECT_EQ(id, "note_2"); // note_1 is taken by the document
    const KeynoteItem* note = session->findItem(id);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->name, "Sunday");
    EXPECT_EQ(note->type, "note");
    ASSERT_EQ(note->slides.size(), 2u);
    EXPECT_TRUE(note->slides[0].content.contains("Blessed are the meek")) << note->slides[0].content.toStdString();
    EXPECT_TRUE(note->slides[1].content.contains("thanks to the Lord")) << note->slides[1].content.toStdString();
    EXPECT_EQ(note->slides[1].label, "Slide 2");
    ASSERT_EQ(note->slides[0].elements.size(), 1u);
    EXPECT_EQ(note->slides[0].elements[0]["id"], "ocr_text_0");
    EXPECT_EQ(note->slides[0].elements[0]["fontSize"], 150.0);
    EXPECT_EQ(note->slides[0].elements[0]["fontFamily"], "DejaVu Sans");
    EXPECT_EQ(session->folders()[0].items.back().id, id);
    EXPECT_EQ(session->currentItemId(), id);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->autoSavePending(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Json stored = ZpFileService::readSync(document).payload;
        return stored["keynotes"][0]["items"].size() == 2u;
    }));
}

TEST_F(PictureImportTest, FailuresAddNothingAndSayWhy)
{
    // No OCR program where it is looked for.
    useHelper(dir.filePath("no_such_helper"));
    EXPECT_TRUE(importPicture(drawPicture("a.png")).isEmpty());
    EXPECT_TRUE(failure.contains("not installed")) << failure.toStdString();

    // The program runs but cannot read the file: its reason is passed on.
    useHelper(kHelper);
    const QString notAPicture = dir.filePath("scan.png");
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, not an image");
    file.close();
    EXPECT_TRUE(importPicture(notAPicture).isEmpty());
    EXPECT_FALSE(failure.isEmpty());

    // A blank picture has no text.
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(dir.filePath("blank.png")));
    EXPECT_TRUE(importPicture(dir.filePath("blank.png")).isEmpty());
    EXPECT_TRUE(failure.contains("No text")) << failure.toStdString();

    EXPECT_EQ(session->folders()[0].items.size(), 1u);
    EXPECT_FALSE(session->autoSavePending());
}

TEST_F(PictureImportTest, AProgramThatNeverAnswersIsStoppedAfterItsTimeOut)
{
    // cat waits on a pipe nobody writes to: it stands for a recogniser that hangs.
    const QString pipe = dir.filePath("never.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    useHelper(QStandardPaths::findExecutable("cat"), 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(importPicture(pipe, 5000).isEmpty());
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(failure.contains("too long")) << failure.toStdString();
    EXPECT_EQ(session->controller<KeynoteImportController>().runningRecognitions(), 0);

    // A tab closed while the program runs: nothing is added, nothing is left running.
    useHelper(QStandardPaths::findExecutable("cat"), 60000);
    session->controller<KeynoteImportController>().importPicture(pipe);
    EXPECT_EQ(session->controller<KeynoteImportController>().runningRecognitions(), 1);
    session.reset();
    QTest::qWait(50);
}

} // namespace
