// Lives with the widget tests: registering fonts needs a GUI application.
#include "orbek/services/custom_font_service.h"

#include "common/prefs.h"
#include "orbek/models/default_font.h"
#include "orbek/services/document_error.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A real font whose own family ("DejaVu Serif") is not the system's default sans-serif, so a
// lookup that finds it by another name can only have come through the registration.
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
// Kept as a std::string to compare directly with what resolvedFamily returns.
const std::string kRealFamily = "DejaVu Serif";

// Waits with the event loop running, so work that must come back to this thread can finish. A
// failed future throws its exception from result().
template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    return future.result();
}

// The template cannot serve QFuture<void>, which has no result to return. waitForFinished() still
// throws a stored exception.
void await(QFuture<void> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    future.waitForFinished();
}

// QFontInfo tells which font was really matched, not which was asked for. An unknown name
// therefore gives the family of some substitute, and kRealFamily comes back only if the name leads
// to the test font.
std::string resolvedFamily(const QString& family)
{
    return QFontInfo(QFont(family)).family().toStdString();
}

class CustomFontServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the font the other checks would mean nothing, so the test stops here. Its bytes
        // are kept in memory to be written under many file names.
        ASSERT_TRUE(QFile::exists(kFontFile)) << "needs Debian's fonts-dejavu-core";
        font = readFile(kFontFile);
    }
    // The default family is static and outlives the service, so it is put back for the next test.
    void TearDown() override { DefaultFont::setFamily(DefaultFont::initialFamily); }

    // Only a path: the fixture does not create the folder, and the first test starts the service
    // without putting anything there.
    QString fontsDir() const { return tmp.filePath("Documents/Zephv2/fonts"); }
    QString picked(const QString& name) const { return tmp.filePath("picked/" + name); }
    QStringList folderFiles() const { return QDir(fontsDir()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir tmp;
    Prefs prefs{tmp.filePath("prefs.ini")};
    QByteArray font;
};

TEST_F(CustomFontServiceTest, FirstStartOffersTheBuiltInFamilies)
{
    CustomFontService service(prefs, fontsDir());
    await(service.init());

    EXPECT_TRUE(service.initialized());
    EXPECT_EQ(service.defaultFontFamily(), "Segoe UI");
    EXPECT_TRUE(service.loadedFamilies().isEmpty());
    const QStringList families = service.availableFontFamilies();
    // The later counts build on these 14 families.
    EXPECT_EQ(families.size(), 14);
    EXPECT_EQ(families.first(), "Arial");
    EXPECT_EQ(families.last(), "Verdana");
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST_F(CustomFontServiceTest, InitRegistersListedFilesUnderTheirFileNamesOnce)
{
    writeFile(fontsDir() + "/Chapel Sans.ttf", font);
    writeFile(fontsDir() + "/Broken.ttf", "not a font");
    writeFile(tmp.filePath("Documents/Zephv2/escape.ttf"), font);
    // Of the five entries only the first may load. The others are an empty name, a file that does
    // not exist, one that is no font, and a path leading out of the folder. That last one points
    // to a real font, so only its location can keep it out.
    prefs.setString("custom_font_files", "Chapel Sans.ttf,,Missing.ttf,Broken.ttf,../escape.ttf");
    prefs.setString("custom_default_font", "Chapel Sans");

    CustomFontService service(prefs, fontsDir());
    QSignalSpy changed(&service, &CustomFontService::changed);
    QSignalSpy loaded(&service, &CustomFontService::fontsLoaded);
    await(service.init());

    EXPECT_THAT(service.loadedFamilies(), ElementsAre("Chapel Sans"));
    EXPECT_EQ(resolvedFamily("Chapel Sans"), kRealFamily);
    // The control for the line above: a name nobody registered must not resolve to the test font.
    EXPECT_NE(resolvedFamily("Never Registered"), kRealFamily);
    EXPECT_NE(resolvedFamily("escape"), kRealFamily);
    EXPECT_EQ(service.defaultFontFamily(), "Chapel Sans");
    EXPECT_EQ(DefaultFont::family(), "Chapel Sans");
    // The 14 built-in families plus Chapel Sans.
    EXPECT_EQ(service.availableFontFamilies().size(), 15);
    // Loading at the start is announced by fontsLoaded alone, not by changed.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(loaded.count(), 1);

    // Once per process, even when the preferences changed meanwhile.
    writeFile(fontsDir() + "/Later.ttf", font);
    prefs.setString("custom_font_files", "Chapel Sans.ttf,Later.ttf");
    prefs.setString("custom_default_font", "Arial");
    // A second init() that read the preferences again would load Later and switch the default to
    // Arial.
    await(service.init());
    EXPECT_THAT(service.loadedFamilies(), ElementsAre("Chapel Sans"));
    EXPECT_EQ(service.defaultFontFamily(), "Chapel Sans");
}

TEST_F(CustomFontServiceTest, ImportCopiesWithoutReplacingAndListsTheFolder)
{
    writeFile(fontsDir() + "/Hymnal.ttf", font);
    writeFile(fontsDir() + "/Hand Placed.otf", font); // put there by hand
    writeFile(fontsDir() + "/readme.txt", "x");
    // A folder with a font's suffix, which must not end up in the stored list of files.
    QDir().mkpath(fontsDir() + "/folder.ttf");
    // The picked Hymnal.ttf is no font: registering it instead of the kept one would fail.
    writeFile(picked("Hymnal.ttf"), "not a font");
    writeFile(picked("Impact.ttf"), font);
    writeFile(picked("Anthem.ttf"), font);
    writeFile(picked("Anthem.otf"), font);

    CustomFontService service(prefs, fontsDir());
    const QStringList families = await(service.importFontFiles(
        {picked("Hymnal.ttf"), picked("Impact.ttf"), picked("Anthem.ttf"), picked("Anthem.otf")}));

    // The answer has one family for each picked file, in the order picked, so the two Anthem files
    // give the name twice. loadedFamilies() holds it once.
    EXPECT_THAT(families, ElementsAre("Hymnal", "Impact", "Anthem", "Anthem"));
    EXPECT_THAT(service.loadedFamilies(), ElementsAre("Hymnal", "Impact", "Anthem"));
    EXPECT_EQ(readFile(fontsDir() + "/Hymnal.ttf"), font);
    EXPECT_EQ(readFile(fontsDir() + "/Impact.ttf"), font);
    EXPECT_EQ(resolvedFamily("Anthem"), kRealFamily);
    // The list is made from the folder's contents, sorted by name, not from the files just
    // imported. That is how Hand Placed.otf gets in, while readme.txt and folder.ttf stay out.
    EXPECT_EQ(prefs.getString("custom_font_files"), "Anthem.otf,Anthem.ttf,Hand Placed.otf,Hymnal.ttf,Impact.ttf");
    // "Impact" is built in: offered once.
    EXPECT_EQ(service.availableFontFamilies().count("Impact"), 1);
    // 14 built-in families plus Hymnal and Anthem. Impact is among the 14 already, and Hand Placed
    // is listed but not registered until the next start.
    EXPECT_EQ(service.availableFontFamilies().size(), 16);

    // The next start loads the hand-placed file too.
    CustomFontService nextStart(prefs, fontsDir());
    await(nextStart.init());
    // The order follows the stored list, where both Anthem files come first and share one entry.
    EXPECT_THAT(nextStart.loadedFamilies(), ElementsAre("Anthem", "Hand Placed", "Hymnal", "Impact"));
    EXPECT_EQ(resolvedFamily("Hand Placed"), kRealFamily);
}

TEST_F(CustomFontServiceTest, AFailedImportKeepsTheFilesBeforeItAndReportsTheFailure)
{
    writeFile(picked("Psalm.ttf"), font);
    writeFile(picked("Bad.ttf"), "not a font");
    writeFile(picked("After.ttf"), font);
    CustomFontService service(prefs, fontsDir());

    // The future is kept instead of passed to await(), so that the exception can be caught and its
    // path examined.
    QFuture<QStringList> import =
        service.importFontFiles({picked("Psalm.ttf"), picked("Bad.ttf"), picked("After.ttf")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return import.isFinished(); }, 10000));
    try {
        import.waitForFinished();
        ADD_FAILURE() << "the import did not fail";
    } catch (const DocumentError& e) {
        EXPECT_THAT(e.path().toStdString(), HasSubstr("Bad.ttf"));
    }
    // Psalm was finished before the failure, Bad.ttf leaves no copy behind, and After.ttf is never
    // reached.
    EXPECT_THAT(folderFiles(), ElementsAre("Psalm.ttf"));
    EXPECT_EQ(prefs.getString("custom_font_files"), "Psalm.ttf");
    EXPECT_THAT(service.loadedFamilies(), ElementsAre("Psalm"));

    // A file the folder would not keep is refused before anything is copied.
    writeFile(picked("Web.woff"), font);
    // Web.woff holds the bytes of a real font, so it is the suffix that is refused. After.ttf
    // comes first and would import, yet it is not copied either.
    QFuture<QStringList> wrongKind = service.importFontFiles({picked("After.ttf"), picked("Web.woff")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrongKind.isFinished(); }, 10000));
    EXPECT_THROW(wrongKind.waitForFinished(), DocumentError);
    EXPECT_THAT(folderFiles(), ElementsAre("Psalm.ttf"));

    EXPECT_TRUE(await(service.importFontFiles({})).isEmpty());
}

TEST_F(CustomFontServiceTest, SetDefaultFontStoresAndNotifies)
{
    CustomFontService service(prefs, fontsDir());
    QSignalSpy changed(&service, &CustomFontService::changed);
    QSignalSpy defaultChanged(&service, &CustomFontService::defaultFontChanged);

    service.setDefaultFont("Georgia");
    // A blank name is ignored: the family stays Georgia and both signals are counted once.
    service.setDefaultFont("  ");

    EXPECT_EQ(service.defaultFontFamily(), "Georgia");
    EXPECT_EQ(prefs.getString("custom_default_font"), "Georgia");
    EXPECT_EQ(DefaultFont::family(), "Georgia");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(defaultChanged.count(), 1);
    EXPECT_EQ(defaultChanged.at(0).at(0).toString(), "Georgia");
}

} // namespace
} // namespace orbek
