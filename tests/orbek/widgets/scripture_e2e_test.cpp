// End to end on a private X server with the built-in King James Version: "John 3:16" typed into the
// Bible panel's search, its card double-clicked, and the verse painted by a real projector window of
// orbek in the scripture theme; "Next" then paints verse 17.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/widgets/scripture/bible_column.h"
#include "orbek/widgets/scripture/verse_card_list.h"
#include "support/test_child.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::Xvfb;

namespace {

using test::kTestChild;

class ScriptureEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment variable can name another projector program to test; without it the
        // orbek in the build's binary directory is used.
        program = qEnvironmentVariable("ORBEK_TEST_PROJECTOR", QStringLiteral(ORBEK_BIN_DIR "/orbek"));
        // A skip here ends SetUp and the test body is not run, so these checks come before the
        // server is started.
        if (!Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!QFileInfo(program).isExecutable() || !QFileInfo(kTestChild).isExecutable())
            GTEST_SKIP() << "orbek and its test child are not built";
        if (!QFileInfo::exists(QStringLiteral(ORBEK_BIN_DIR "/data/orbek/") + BibleRepository::kAssetEnc))
            GTEST_SKIP() << "the build made no built-in Bible";
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        prefs->setString("backend_url", "http://127.0.0.1:9"); // no catalog
    }

    // Runs the test child in its grab mode on the private server. The pictures are written under
    // the prefix shot, and shot1.png is the second screen, counted from 0. If there is no such
    // file the result is a null image, which lookOf() counts as nothing seen.
    QImage secondScreen()
    {
        QProcessEnvironment env = xvfb.environment();
        env.insert("ORBEK_TEST_CHILD_MODE", "grab");
        env.insert("ORBEK_TEST_CHILD_OUT", dir.filePath("shot"));
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(kTestChild, {});
        EXPECT_TRUE(grab.waitForFinished(10000));
        return QImage(dir.filePath("shot1.png"));
    }

    // Pixels of the theme's reference (amber) and verse (white) colours, and whether the corners are black.
    struct Look
    {
        int amber = 0;
        int white = 0;
        bool blackCorners = false;
    };
    static Look lookOf(const QImage& shot)
    {
        Look look;
        if (shot.isNull())
            return look;
        // Sampling alternate pixels both ways looks at a quarter of them, so a count of 2000
        // stands for about 8000 real pixels.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                // The ranges leave out the blended edges of letters: 255, 200, 10 counts as amber
                // and 255, 255, 255 as white, but 255, 220, 120 as neither.
                if (c.red() > 230 && c.green() > 190 && c.green() < 230 && c.blue() < 40)
                    ++look.amber;
                else if (c.red() > 240 && c.green() > 240 && c.blue() > 240)
                    ++look.white;
            }
        look.blackCorners = true;
        for (const QPoint p : {QPoint(4, 4), QPoint(shot.width() - 5, shot.height() - 5)})
            look.blackCorners = look.blackCorners && shot.pixelColor(p) == QColor(Qt::black);
        return look;
    }

    // The words on the screen, when tesseract is here; empty otherwise.
    QString ocr(const QImage& shot)
    {
        if (QStandardPaths::findExecutable("tesseract").isEmpty())
            return {};
        const QString path = dir.filePath("ocr.png");
        shot.save(path);
        QProcess tesseract;
        tesseract.start("tesseract", {path, "stdout"});
        tesseract.waitForFinished(30000);
        // simplified() turns line breaks into single spaces, so a phrase wrapped over two lines on
        // the screen is still found. A run that prints nothing gives an empty text, and the word
        // checks are then left out.
        return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
    }

    QString program;
    Xvfb xvfb;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
};

TEST_F(ScriptureEndToEnd, ASearchedVerseAndTheNextOneArePaintedInTheScriptureTheme)
{
    const QList<DisplayDescription> displays = test::serverDisplays(xvfb.environment());
    // The test needs a second screen, because that is the one grabbed.
    ASSERT_EQ(displays.size(), 2);
    ProjectorState projector(*prefs);
    projector.setChildProgram(program);
    projector.setChildEnvironment(xvfb.environment());
    projector.setDisplayProvider([displays] { return displays; });
    projector.setFadeDuration(0);
    qint64 lastPainted = 0;
    QObject::connect(&projector, &ProjectorState::outputEvent, [&](const QString&, const QString& name, const Json& d) {
        // Keeps the highest id painted so far. The steps below note it in seen, act, and wait for
        // a higher one, which tells a new slide's frame from an old one.
        if (name == "painted")
            lastPainted = qMax(lastPainted, d.value("id", qint64(0)));
    });
    bool opened = false;
    projector.openOutputWindow("output_1", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 30000));
    // The callback can also run when no window was started, so the window state is asked
    // separately.
    if (!projector.isWindowOpen())
        GTEST_SKIP() << "this orbek build starts no projector window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > 0; }, 10000));

    BibleRepository repository(*prefs, nullptr, dir.filePath("docs"), QStringLiteral(ORBEK_BIN_DIR));
    ScriptureThemeStore themes(*prefs);
    // Has to be set before the column is built, as the column gets its model from this factory.
    BibleColumnExpanded::modelFactory() = [&](PresentationSession&) {
        return new BiblePanelModel(repository, *prefs, themes);
    };
    PresentationSession::Environment env;
    env.prefs = prefs.get();
    env.projector = &projector;
    PresentationSession session(PresentationSource{}, env);
    session.init();

    BibleColumnExpanded column(session);
    column.resize(260, 900);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    // The model can be there before its text is loaded, so both the state and the version load are
    // awaited, for up to a minute.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return column.panelModel().state() == BiblePanelModel::State::ready &&
                   !column.panelModel().isVersionLoading();
        },
        60000));
    ASSERT_EQ(column.panelModel().selectedVersion()->abbreviation, "KJV");

    QTest::keyClicks(column.findChild<QLineEdit*>("search"), "John 3:16");
    auto* list = column.findChild<VerseCardList*>();
    // A full reference yields one card, and it is there as soon as the keys are typed, with no
    // wait.
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Noted before the double click, so that a frame painted quickly is not missed.
    qint64 seen = lastPainted;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    EXPECT_EQ(projector.currentTitle(), "John 3:16 (KJV)");

    QImage shot;
    Look look;
    // A painted event does not yet prove that the X server shows the frame, so the screen is
    // grabbed until the look is right. The last grab is kept for the checks below and for the
    // comparison with the next verse.
    test::waitUntil([&] {
        shot = secondScreen();
        look = lookOf(shot);
        return look.amber > 200 && look.white > 2000 && look.blackCorners;
    });
    EXPECT_GT(look.amber, 200) << "the reference in the theme's amber";
    EXPECT_GT(look.white, 2000) << "the verse in white";
    EXPECT_TRUE(look.blackCorners);
    const QString first = ocr(shot);
    if (!first.isEmpty())
        EXPECT_TRUE(first.contains("loved the world", Qt::CaseInsensitive)) << first.toStdString();

    seen = lastPainted;
    column.findChild<QPushButton*>("next")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    EXPECT_EQ(projector.currentTitle(), "John 3:17 (KJV)");
    QImage next;
    test::waitUntil([&] {
        next = secondScreen();
        // Verse 16 has enough white too, so the picture must also differ from the first.
        return next != shot && lookOf(next).white > 2000;
    });
    EXPECT_NE(next, shot);
    const QString second = ocr(next);
    if (!second.isEmpty())
        EXPECT_TRUE(second.contains("condemn", Qt::CaseInsensitive)) << second.toStdString();

    bool closed = false;
    // The callback writes to a local variable, so the test waits for it before it returns.
    projector.closeWindow([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
}

} // namespace
