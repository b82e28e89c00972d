// Configuration files: a document's colours, theme, text defaults and pre-roll exported to a .zpc
// and applied to another document.
#include "keynote_test_session.h"
#include "orbek/services/presentation/config_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;

namespace {

// Drives configuration export and import through files on disk, then checks the open session and
// the documents read back. A test that needs a document opens one with openService, changes or
// reads the session's theme and metadata, and takes the controller from that same session. Work
// reports back through the exported, applied and failed signals, so a spy is set up before the
// call it watches. Key lists are collected in iteration order, because the order of keys in an
// exported file is part of what is checked.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

class ConfigFileTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    // An empty payload, which is also the default, is replaced by a document with an empty
    // keynotes list. The file is written before it is opened, so the session starts from a
    // document on disk.
    std::unique_ptr<PresentationSession> openService(const QString& name, const Json& payload = Json::object())
    {
        const QString file = path(name);
        test::writeDocument(file, payload.empty() ? Json::parse(R"({"keynotes": []})") : payload);
        return open(file);
    }
};

TEST_F(ConfigFileTest, ExportWritesTheLookOfTheDocumentWithItsPictures)
{
    auto session = openService("Easter Service.zps");
    const QString frame = path("art/frame.png");
    test::writeFile(frame, test::pictureBytes("frame"));
    session->theme().slideColor = 0xFF112233;
    // The element points at a picture on disk. The export has to carry the picture itself, as
    // checked further down.
    session->theme().artboardTheme.elements.append(ArtboardThemeElement{"t1", frame});
    session->metadata().quickTextScale = 210;
    session->metadata().defaultFont = "Noto Serif";
    session->metadata().preRollSlides.emplace_back("roll_1", "Welcome", "Hello");

    ConfigFileController& config = session->controller<ConfigFileController>();
    EXPECT_EQ(config.suggestedFileName(), "Easter Service_config.zpc");
    QSignalSpy exported(&config, &ConfigFileController::exported);
    ASSERT_TRUE(QDir().mkpath(path("exports")));
    // The path has no extension: the controller adds .zpc, and the signal carries the bare file
    // name rather than the whole path.
    config.exportTo(path("exports/easter"));
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_EQ(exported.at(0).at(0).toString(), "easter.zpc");

    const ZpFileData data = test::readDocument(path("exports/easter.zpc"));
    EXPECT_EQ(data.type, "config");
    // ElementsAre fixes both the order and the full set of keys. The test never sets
    // scriptureColor, preRollAutoplay or preRollInterval, so values left alone are exported too.
    EXPECT_THAT(keysOf(data.payload),
                ElementsAre("title", "exportedAt", "slideColor", "scriptureColor", "artboardTheme", "quickTextScale",
                            "defaultFont", "preRollAutoplay", "preRollInterval", "preRollSlides"));
    EXPECT_EQ(data.payload["title"], "Easter Service Configuration");
    // The export time is written without the Z that marks UTC.
    EXPECT_FALSE(QString::fromStdString(data.payload["exportedAt"].get<std::string>()).contains('Z'));
    EXPECT_EQ(data.payload["slideColor"], 0xFF112233u);
    EXPECT_EQ(data.payload["quickTextScale"], 210.0);
    EXPECT_EQ(data.payload["preRollSlides"][0]["content"], "Welcome");
    ASSERT_EQ(data.images.size(), 1u);
    // The element's imagePath is rewritten from the disk path to the name of the embedded picture,
    // which is how an import finds it again.
    EXPECT_EQ(data.payload["artboardTheme"]["elements"][0]["imagePath"], data.images.names().first().toStdString());

    // A name lengthened by the extension never replaces a file the dialog did not ask about.
    QSignalSpy failed(&config, &ConfigFileController::failed);
    // The same argument now resolves to easter.zpc, which exists, so the export is refused. The
    // count is read without waiting, so failed must be emitted before exportTo returns.
    config.exportTo(path("exports/easter"));
    ASSERT_EQ(failed.count(), 1);
}

TEST_F(ConfigFileTest, NamesAndExtensions)
{
    // A session without a source has no document name; "config" stands in for it, and the usual
    // suffix gives config_config.zpc.
    PresentationSession loose(PresentationSource{}, environment());
    EXPECT_EQ(loose.controller<ConfigFileController>().suggestedFileName(), "config_config.zpc");
    EXPECT_EQ(ConfigFileController::withExtension("/a/b"), "/a/b.zpc");
    // The extension is matched without regard to case and left as typed. A different extension, as
    // in the next check, is kept and .zpc is added after it.
    EXPECT_EQ(ConfigFileController::withExtension("/a/b.ZPC"), "/a/b.ZPC");
    EXPECT_EQ(ConfigFileController::withExtension("/a/b.zps"), "/a/b.zps.zpc");
}

TEST_F(ConfigFileTest, ImportAppliesEveryKeyGivenAndSavesTheDocument)
{
    // A configuration made elsewhere, its theme picture embedded.
    const QString frame = path("elsewhere/frame.png");
    test::writeFile(frame, test::pictureBytes("frame"));
    // Colours come in two spellings. 4278190335 is 0xFF0000FF as an unsigned number; -16711936 is
    // a signed 32-bit value, and adding 2^32 gives 4278255360, or 0xFF00FF00. The pre-roll slide
    // has no id on purpose, and the scale of 50 lies below the accepted range.
    Json payload = Json::parse(R"({"title": "x", "exportedAt": "2024-03-10T10:00:00.000",
        "slideColor": 4278190335, "scriptureColor": -16711936, "quickTextScale": 50, "defaultFont": "Noto Sans",
        "preRollAutoplay": true, "preRollInterval": 7.5,
        "artboardTheme": {"elements": [{"id": "t1", "imagePath": "", "opacity": 0.5}]},
        "preRollSlides": [{"content": "Welcome"}]})");
    payload["artboardTheme"]["elements"][0]["imagePath"] = frame.toStdString();
    test::writeDocument(path("look.zpc"), payload, "config");
    // With the original gone, the picture found after the import can only have come from inside
    // the configuration file.
    QFile::remove(frame);

    auto session = openService("Sunday.zps");
    ConfigFileController& config = session->controller<ConfigFileController>();
    QSignalSpy applied(&config, &ConfigFileController::applied);
    config.importFrom(path("look.zpc"));
    ASSERT_TRUE(applied.wait(5000));
    EXPECT_TRUE(applied.at(0).at(0).toBool()); // the pre-roll was replaced
    // The checks on Sunday.zps below read the file from disk, so pending work has to finish first.
    ASSERT_TRUE(test::waitIdle());

    EXPECT_EQ(session->theme().slideColor, 0xFF0000FFu);
    EXPECT_EQ(session->theme().scriptureColor, 0xFF00FF00u);
    EXPECT_EQ(session->metadata().quickTextScale, 100.0); // clamped
    EXPECT_EQ(session->metadata().defaultFont, "Noto Sans");
    EXPECT_TRUE(session->metadata().preRollAutoplay);
    EXPECT_EQ(session->metadata().preRollInterval, 7.5);
    ASSERT_EQ(session->metadata().preRollSlides.size(), 1u);
    // The imported slide had no id, so one was generated with this prefix.
    EXPECT_TRUE(session->metadata().preRollSlides[0].id.startsWith("preroll_"));
    // The theme's picture was extracted next to the document.
    const QString extracted = session->theme().artboardTheme.elements.value(0).imagePath;
    EXPECT_EQ(QFileInfo(extracted).absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(test::readFile(extracted), test::pictureBytes("frame"));

    const ZpFileData saved = test::readDocument(path("Sunday.zps"));
    // Colours are saved in the document's separate config part, while text and pre-roll settings
    // go into its payload. The assertion guards the dereference on the next line.
    ASSERT_TRUE(saved.config);
    EXPECT_EQ((*saved.config)["slideColor"], 0xFF0000FFu);
    EXPECT_EQ(saved.payload["quickTextScale"], 100.0);
    EXPECT_EQ(saved.payload["preRollSlides"][0]["content"], "Welcome");
}

TEST_F(ConfigFileTest, MissingKeysKeepTheTabsValuesAndBadOnesChangeNothing)
{
    auto session = openService("Sunday.zps");
    // The slide and the scale of 222 are recognisable values, so a reset to defaults would show.
    session->metadata().preRollSlides.emplace_back("keep", "Kept", "");
    session->metadata().quickTextScale = 222;
    ConfigFileController& config = session->controller<ConfigFileController>();

    // The loop never runs faster than once a second: a smaller interval is not taken.
    test::writeDocument(path("colours.zpc"),
                        Json::parse(R"({"slideColor": 4278190080, "preRollSlides": null, "preRollInterval": 0.5})"),
                        "config");
    QSignalSpy applied(&config, &ConfigFileController::applied);
    config.importFrom(path("colours.zpc"));
    ASSERT_TRUE(applied.wait(5000));
    // A null slide list counts as a missing one: nothing was replaced, so the flag is false and
    // the "keep" slide stays.
    EXPECT_FALSE(applied.at(0).at(0).toBool());
    EXPECT_EQ(session->theme().slideColor, 0xFF000000u);
    EXPECT_EQ(session->metadata().quickTextScale, 222.0);
    // The 0.5 is dropped rather than raised to the minimum; 5.0 is what the session held without
    // the test setting it.
    EXPECT_EQ(session->metadata().preRollInterval, 5.0);
    ASSERT_EQ(session->metadata().preRollSlides.size(), 1u);
    EXPECT_EQ(session->metadata().preRollSlides[0].id, "keep");

    // One value of the wrong type: nothing at all is applied.
    test::writeDocument(path("bad.zpc"), Json::parse(R"({"slideColor": 255, "quickTextScale": "big"})"), "config");
    QSignalSpy failed(&config, &ConfigFileController::failed);
    config.importFrom(path("bad.zpc"));
    ASSERT_TRUE(failed.wait(5000));
    // The colour in the bad file is valid and comes first, yet 255 is not taken. All values must
    // be checked before the first one is assigned.
    EXPECT_EQ(session->theme().slideColor, 0xFF000000u);
    EXPECT_EQ(session->metadata().quickTextScale, 222.0);
}

} // namespace
