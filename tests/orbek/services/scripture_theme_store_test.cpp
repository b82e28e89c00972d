/*
 * Checks how the theme list survives in Prefs. The tests put raw text under the list's key and
 * build a store on it, and a second store on the same prefs shows what was really saved. Text that
 * can't be fully read is kept under a backup key, since a later write replaces the list.
 */
#include "orbek/services/scripture_theme_store.h"

#include "common/prefs.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

QStringList ids(const QList<ScriptureTheme>& themes)
{
    QStringList out;
    for (const ScriptureTheme& t : themes)
        out << t.id;
    return out;
}

class ScriptureThemeStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir's path, so dir has to be declared first.
    Prefs prefs{dir.filePath("prefs.ini")};
};

} // namespace

TEST_F(ScriptureThemeStoreTest, MissingOrUnreadableListsStandForTheBuiltIns)
{
    const QStringList builtIns{"builtin_full_white", "builtin_lower_third"};
    EXPECT_EQ(ids(ScriptureThemeStore(prefs).themes()), builtIns);
    // In "[7]" the list parses but its entry is not a theme, so no theme is left and the built-ins
    // stand in. It comes last, so it is the text found in the backup below.
    for (const char* stored : {"", "[]", "not json", "[7]"}) {
        prefs.setString(ScriptureThemeStore::kThemesKey, stored);
        EXPECT_EQ(ids(ScriptureThemeStore(prefs).themes()), builtIns) << stored;
    }
    EXPECT_EQ(prefs.getString(ScriptureThemeStore::kBackupKey), "[7]");
    EXPECT_EQ(prefs.getString(ScriptureThemeStore::kThemesKey), "[7]") << "reading writes nothing back";
}

TEST_F(ScriptureThemeStoreTest, OneBadEntryIsSkippedAndTheRawListKept)
{
    const QString stored = R"([{"id": "theme_1", "name": "Mine"}, {"id": 2}, {"id": "theme_3", "name": "Other"}])";
    prefs.setString(ScriptureThemeStore::kThemesKey, stored);
    ScriptureThemeStore store(prefs);
    EXPECT_EQ(ids(store.themes()), (QStringList{"theme_1", "theme_3"}));
    EXPECT_EQ(prefs.getString(ScriptureThemeStore::kBackupKey), stored);

    QSignalSpy changed(&store, &ScriptureThemeStore::changed);
    QList<ScriptureTheme> themes = store.themes();
    themes.append(themes.first().copy());
    store.setThemes(themes);
    EXPECT_EQ(changed.count(), 1);
    // The two readable themes and the copy make 3; the entry with the numeric id now remains just
    // in the backup.
    EXPECT_EQ(ScriptureThemeStore(prefs).themes().size(), 3);
    EXPECT_EQ(prefs.getString(ScriptureThemeStore::kBackupKey), stored) << "the backup survives the write";
}

TEST_F(ScriptureThemeStoreTest, TheActiveThemeIsTheSelectedOneOrTheFirst)
{
    prefs.setString(ScriptureThemeStore::kThemesKey, R"([{"id": "theme_1"}, {"id": "theme_2"}])");
    ScriptureThemeStore store(prefs);
    EXPECT_EQ(store.activeTheme().id, "theme_1");
    store.select("theme_2");
    EXPECT_EQ(store.activeTheme().id, "theme_2");
    EXPECT_EQ(prefs.getString(ScriptureThemeStore::kSelectedKey), "theme_2");
    // An unknown id is accepted, and the lookup then falls back to the first theme.
    store.select("gone");
    EXPECT_EQ(store.activeTheme().id, "theme_1");
}
