/*
 * Checks how NDI output settings are read from JSON, written back, created anew and loaded from
 * preferences. A single entry is read strictly: fromJson throws on a wrong kind or a size out of
 * range. The list reader builds on that and is lenient, dropping the entries that throw, giving
 * repeated ids a new one and reporting each problem. load adds the preferences around it and
 * stores the original text under a backup key when something was lost.
 */
#include "orbek/models/ndi_output_config.h"

#include "common/prefs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

using namespace orbek;

namespace {

// Lets a syntax error and a refused entry surface from the same call, which is why the refusal
// test expects std::exception and no narrower type.
NdiOutputConfig parse(const char* text)
{
    return NdiOutputConfig::fromJson(Json::parse(text));
}

} // namespace

TEST(NdiOutputConfig, AStoredEntryReadsWithItsDefaultsAndWritesBackInKeyOrder)
{
    const NdiOutputConfig onlyId = parse(R"json({"id":"ndi_1700000000000"})json");
    EXPECT_EQ(onlyId.id, "ndi_1700000000000");
    EXPECT_EQ(onlyId.name, "Orbek NDI");
    EXPECT_EQ(onlyId.width, 1920);
    EXPECT_EQ(onlyId.height, 1080);
    EXPECT_EQ(onlyId.fps, 30);
    EXPECT_TRUE(onlyId.enabled);
    // The handle belongs to the running program and not to the stored entry: the full text below
    // has six keys, and writing it back adds none for the handle.
    EXPECT_EQ(onlyId.handle, 0);

    // Written without spaces and in the order of toJson, because it is compared directly with the
    // compact dump.
    const char* full =
        R"json({"id":"ndi_7","name":"Lobby feed","width":1280,"height":720,"fps":25,"enabled":false})json";
    const NdiOutputConfig o = parse(full);
    EXPECT_EQ(o.toJson().dump(), full);
    // null counts as missing
    EXPECT_EQ(parse(R"json({"id":"a","name":null,"width":null})json").name, "Orbek NDI");
}

TEST(NdiOutputConfig, AnEntryOfTheWrongKindIsRefused)
{
    // Besides wrong kinds, sizes out of range are refused here, such as a width of 0 or a height
    // of 100000. 1280.0 fails because it is a real number in JSON, even though its value is whole.
    // The last row has the wrong kind at the root.
    for (const char* text : {
             R"json({"name":"no id"})json",
             R"json({"id":7})json",
             R"json({"id":"a","width":1280.5})json",
             R"json({"id":"a","width":1280.0})json",
             R"json({"id":"a","height":"720"})json",
             R"json({"id":"a","fps":29.97})json",
             R"json({"id":"a","name":5})json",
             R"json({"id":"a","enabled":"yes"})json",
             R"json({"id":"a","width":0})json",
             R"json({"id":"a","height":100000})json",
             R"json({"id":"a","fps":0})json",
             R"json(["id","a"])json",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), std::exception);
    }
}

TEST(NdiOutputConfig, MakeNewGivesAStoppedOutputWithATimeIdAndSaneSizes)
{
    const NdiOutputConfig a = NdiOutputConfig::makeNew();
    // Milliseconds since 1970 have 13 digits from 2001 until 2286. The optional number at the end
    // leaves room to tell apart ids made in the same millisecond.
    EXPECT_TRUE(QRegularExpression("^ndi_\\d{13}(_\\d+)?$").match(a.id).hasMatch()) << a.id.toStdString();
    EXPECT_EQ(a.name, "Orbek NDI");
    EXPECT_EQ(QSize(a.width, a.height), QSize(1920, 1080));
    EXPECT_EQ(a.fps, 30);
    EXPECT_TRUE(a.enabled);
    // Enabled and running are separate: a new output is switched on in the settings but has not
    // been started.
    EXPECT_FALSE(a.isRunning());
    EXPECT_NE(NdiOutputConfig::makeNew().id, NdiOutputConfig::makeNew().id);

    // Values passed by code are clamped where the same values in stored text would be refused: -5
    // rises to the smallest side, 999999 drops to the greatest height and 0 frames become 1.
    const NdiOutputConfig wild = NdiOutputConfig::makeNew("x", -5, 999999, 0);
    EXPECT_EQ(QSize(wild.width, wild.height), QSize(NdiOutputConfig::minSide, NdiOutputConfig::maxHeight));
    EXPECT_EQ(wild.fps, 1);
}

TEST(NdiOutputConfigList, ReadsEntryByEntrySkippingTheUnreadableAndRenamingRepeatedIds)
{
    QStringList problems;
    const auto list = NdiOutputConfig::listFromJsonString(QStringLiteral(R"json([
        {"id":"ndi_1","name":"Main"},
        {"id":"ndi_2","width":1280.5},
        "not an object",
        {"id":"ndi_1","name":"Copy"},
        {"id":"ndi_3","width":1280,"height":720}
    ])json"),
                                                          &problems);
    // Five entries go in and three come out: the fractional width and the bare string are dropped,
    // while the second "ndi_1" stays under a new id. ASSERT stops the test here, as the lines
    // below index the list.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, "ndi_1");
    EXPECT_EQ(list[1].name, "Copy");
    EXPECT_NE(list[1].id, "ndi_1");
    EXPECT_TRUE(list[1].id.startsWith("ndi_"));
    EXPECT_EQ(list[2].width, 1280);
    // Two dropped entries and one renamed id make three problems, so a rename is reported too,
    // although no entry is lost by it.
    EXPECT_EQ(problems.size(), 3);

    for (const char* text : {"", "[]"}) {
        QStringList none;
        EXPECT_TRUE(NdiOutputConfig::listFromJsonString(text, &none).isEmpty());
    }
    // Text that cannot be parsed and a root that is no list give an empty result and a single
    // problem instead of an exception.
    for (const char* text : {"{broken", R"json({"id":"ndi_1"})json"}) {
        QStringList one;
        EXPECT_TRUE(NdiOutputConfig::listFromJsonString(text, &one).isEmpty());
        EXPECT_EQ(one.size(), 1) << text;
    }
}

TEST(NdiOutputConfigList, LoadingKeepsTheStoredTextAsABackupWhenPartOfItIsLostAndNeverWritesTheKey)
{
    // Declared before the preferences so that it is destroyed after them; the directory is deleted
    // with this object.
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    const QString stored = QStringLiteral(R"json([{"id":"ndi_1"},{"id":"ndi_2","fps":"fast"}])json");
    prefs.setString(NdiOutputConfig::stagePrefsKey, stored);

    const auto list = NdiOutputConfig::load(prefs, NdiOutputConfig::stagePrefsKey, "Error loading stage NDI outputs: ");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Orbek NDI"); // stage entries without a name are named like program ones
    // Loading leaves the stored text as it was, bad entry included. The shortened list exists only
    // in memory until someone saves it.
    EXPECT_EQ(prefs.getString(NdiOutputConfig::stagePrefsKey), stored);
    EXPECT_EQ(prefs.getString(QStringLiteral("stage_ndi_outputs_backup")), stored);

    // A clean list leaves no backup behind.
    Prefs clean(dir.filePath("clean.ini"));
    // A second file, so that nothing stored in the first part can affect the check for a missing
    // backup.
    clean.setString(NdiOutputConfig::programPrefsKey, QStringLiteral(R"json([{"id":"ndi_1"}])json"));
    EXPECT_EQ(NdiOutputConfig::load(clean, NdiOutputConfig::programPrefsKey, "Error loading NDI outputs: ").size(), 1);
    EXPECT_FALSE(clean.contains(QStringLiteral("ndi_outputs_backup")));
}
