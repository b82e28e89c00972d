/*
 * Runs ArrangementService against a real settings file in a temporary directory and checks which
 * colour or shortcut it returns and what text it leaves in the two preferences. Each test builds
 * an Env, changes the service through its setters or plants raw JSON, then calls restart() to see
 * what a new service reads back. Section colours form an ordered table: an exact name wins, then
 * the first stored name that is a prefix, then grey. The order of entries is therefore checked as
 * closely as their values, across saves and reloads.
 */
#include "orbek/services/arrangement_service.h"

#include "common/prefs.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload sits in the global
// namespace, where QString lives. In the anonymous namespace below it would not be found for
// failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace orbek;

namespace {

// Expected colours as 0xAARRGGBB, written out here rather than read from
// SectionColors::defaults(), so that a changed default makes the lookup table below fail.
constexpr quint32 kVerse = 0xFF2196F3;
constexpr quint32 kChorus = 0xFFE91E8A;
constexpr quint32 kPreChorus = 0xFFFF6D00;
constexpr quint32 kIntro = 0xFF4CAF50;
constexpr quint32 kInstrumental = 0xFF009688;
constexpr quint32 kGrey = 0xFF9E9E9E;

const QString kColors = QStringLiteral("arrangement_colors");
const QString kShortcuts = QStringLiteral("arrangement_shortcuts");

// Preferences in a private file; restart() builds a new Prefs and service over the same file, as the
// next program start would.
struct Env
{
    // Members are destroyed in reverse order: the service first, then the Prefs it was built on,
    // then the directory that holds the file. Keep this order when adding fields.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<ArrangementService> service;

    Env() { restart(); }

    // Writes stored values before the (re)start; an empty value is left out.
    void restart(const QString& colors = {}, const QString& shortcuts = {})
    {
        // The service goes before the Prefs it was built on. The old Prefs is then synced and
        // dropped before a new one opens the same path. On the call from the constructor there is
        // no Prefs yet, hence the null check.
        service.reset();
        if (prefs)
            prefs->sync();
        prefs.reset();
        prefs = std::make_unique<Prefs>(dir.filePath("settings.ini"));
        // An omitted argument leaves that key as the file has it, so a plain restart() reloads
        // what the service saved. Values are planted before init(), which is the call that reads
        // them.
        if (!colors.isEmpty())
            prefs->setString(kColors, colors);
        if (!shortcuts.isEmpty())
            prefs->setString(kShortcuts, shortcuts);
        service = std::make_unique<ArrangementService>(*prefs);
        service->init();
    }

    QStringList colorNames() const
    {
        QStringList names;
        for (const auto& entry : service->sectionColors().entries())
            names.append(entry.first);
        return names;
    }
};

struct LookupCase
{
    const char* name;
    quint32 expected;
};

// Without this, GoogleTest would print the struct as raw bytes, including a pointer value.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class DefaultLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(DefaultLookup, ExactThenPrefixThenGrey)
{
    Env env;
    EXPECT_EQ(env.service->getColorForSection(QString::fromUtf8(GetParam().name)), GetParam().expected);
}

// "Chorus 2" has no exact entry and falls to the prefix "Chorus". "Ending" is itself a default
// name, and its colour equals the fallback grey. No default name is a prefix of the empty string,
// so that also ends at grey.
INSTANTIATE_TEST_SUITE_P(Table, DefaultLookup,
                         ::testing::Values(LookupCase{"Chorus", kChorus}, LookupCase{"Chorus 2", kChorus},
                                           LookupCase{"Verse A", kVerse},
                                           LookupCase{"Pre-Chorus 1", kPreChorus}, // "Chorus" is not a prefix of it
                                           LookupCase{"Intro", kIntro}, LookupCase{"Intro 2", kIntro},
                                           LookupCase{"Instrumental", kInstrumental}, LookupCase{"Ending", kGrey},
                                           LookupCase{"verse 1", kGrey}, // case-sensitive
                                           LookupCase{"Tag", kGrey}, LookupCase{"", kGrey}));

TEST(ArrangementService, WithoutStoredTablesTheDefaultsStayAndNothingIsWritten)
{
    Env env;
    EXPECT_EQ(env.service->sectionColors(), SectionColors::defaults());
    EXPECT_TRUE(env.service->shortcuts().isEmpty());
    EXPECT_FALSE(env.prefs->contains(kColors));
    EXPECT_FALSE(env.prefs->contains(kShortcuts));
}

TEST(ArrangementService, AStoredTableReplacesTheDefaultsInItsOwnOrder)
{
    Env env;
    // 4278255360 is 0xFF00FF00. The stored table is not merged with the defaults, which is why
    // "Chorus" drops to grey on the second check.
    env.restart(R"({"Verse":4278255360})");
    EXPECT_EQ(env.service->getColorForSection("Verse 2"), 0xFF00FF00u);
    EXPECT_EQ(env.service->getColorForSection("Chorus"), kGrey);

    // Stored order decides the prefix walk: "Pre" before "Pre-Chorus".
    env.restart(R"({"Pre":4294901760,"Pre-Chorus":4278190335})");
    EXPECT_EQ(env.service->getColorForSection("Pre-Chorus 2"), 0xFFFF0000u);
    EXPECT_EQ(env.service->getColorForSection("Pre-Chorus"), 0xFF0000FFu);
}

TEST(ArrangementService, SetColorNotifiesBeforeSavingAndANewNameGoesLast)
{
    Env env;
    // Two different markers: "unset" would remain if the signal did not fire, while "missing" is
    // the fallback getString returns when the key is not stored yet.
    QString storedWhenNotified = "unset";
    QObject::connect(env.service.get(), &ArrangementService::changed,
                     [&] { storedWhenNotified = env.prefs->getString(kColors, "missing"); });

    env.service->setColor("Ver", 0xFF123456);
    EXPECT_EQ(storedWhenNotified, "missing"); // listeners see the change before it is written
    EXPECT_EQ(env.colorNames().last(), "Ver");
    EXPECT_EQ(env.service->getColorForSection("Verse 1"), kVerse); // "Verse" comes first
    // "Verse" is not a prefix of "Vers", so the walk goes on to the new entry "Ver" at the end.
    EXPECT_EQ(env.service->getColorForSection("Vers"), 0xFF123456u);
    EXPECT_EQ(env.prefs->getString(kShortcuts), "{}"); // both preferences are written

    env.service->setColor("Chorus", 0xFF000001); // an existing name keeps its place
    EXPECT_EQ(env.colorNames().indexOf("Chorus"), 1);

    env.restart();
    EXPECT_EQ(env.colorNames(), (QStringList{"Verse", "Chorus", "Bridge", "Pre-Chorus", "Intro", "Outro",
                                             "Instrumental", "Ending", "Ver"}));
    EXPECT_EQ(env.service->getColorForSection("Chorus"), 0xFF000001u);
    EXPECT_EQ(env.service->getColorForSection("Vers"), 0xFF123456u);
}

TEST(ArrangementService, ColoursAreStoredAsUnsignedArgbAndSignedOnesAreRead)
{
    Env env;
    // All bits set tells the two notations apart: unsigned it is 4294967295, as a signed 32-bit
    // number it would be -1.
    env.service->setColor("Tag", 0xFFFFFFFF);
    EXPECT_TRUE(env.prefs->getString(kColors).contains(R"("Tag":4294967295)"));
    EXPECT_TRUE(env.prefs->getString(kColors).contains(R"("Chorus":4293467786)"));

    // A colour written as a signed 32-bit number (or wider) keeps its low 32 bits.
    env.restart(R"({"Verse":-14575885,"Chorus":8589934591})");
    EXPECT_EQ(env.service->getColorForSection("Verse"), kVerse);
    EXPECT_EQ(env.service->getColorForSection("Chorus"), 0xFFFFFFFFu);
}

TEST(ArrangementService, ShortcutsAreLowerCaseAndAnEmptyKeyRemovesOne)
{
    Env env;
    QSignalSpy changed(env.service.get(), &ArrangementService::changed);
    env.service->setShortcut("Chorus", "C");
    env.service->setShortcut("Verse", "v");
    env.service->setShortcut("Bridge", "B");
    EXPECT_EQ(env.service->shortcuts(),
              (ArrangementService::ShortcutTable{{"Chorus", "c"}, {"Verse", "v"}, {"Bridge", "b"}}));
    // The lookup lowers its argument too, so "V" finds the key stored as "v".
    EXPECT_EQ(env.service->sectionForShortcut("V"), "Verse");
    EXPECT_EQ(env.service->sectionForShortcut("x"), std::nullopt);
    EXPECT_EQ(env.prefs->getString(kShortcuts), R"({"Chorus":"c","Verse":"v","Bridge":"b"})");
    EXPECT_TRUE(env.prefs->contains(kColors));

    env.service->setShortcut("Verse", "");
    env.service->setShortcut("Outro", ""); // removing what is not there still notifies and saves
    // Three assignments and two removals; the removal of "Outro", which had no shortcut, counts as
    // well.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(env.prefs->getString(kShortcuts), R"({"Chorus":"c","Bridge":"b"})");

    env.restart();
    EXPECT_EQ(env.service->shortcuts(), (ArrangementService::ShortcutTable{{"Chorus", "c"}, {"Bridge", "b"}}));
    EXPECT_EQ(env.service->sectionForShortcut("b"), "Bridge");
}

TEST(ArrangementService, InitDoesNotNotify)
{
    Env env;
    // The spy is attached after Env has already run init() once, so it watches the second init()
    // below, which picks up a value written directly to the preferences.
    QSignalSpy changed(env.service.get(), &ArrangementService::changed);
    env.prefs->setString(kColors, R"({"Verse":1})");
    env.service->init();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(env.service->getColorForSection("Verse"), 1u);
}

struct BadColorsCase
{
    // Becomes the test name through the generator at the instantiation, so it may hold only
    // letters, digits and underscores.
    const char* name;
    const char* stored;
    QStringList namesAfterLoad;
};

void PrintTo(const BadColorsCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadStoredColors : public ::testing::TestWithParam<BadColorsCase>
{
};

// An unreadable entry is skipped and the rest loads; with nothing readable the defaults stay. The
// stored text is left alone until the next save, which first copies it to "arrangement_colors_backup".
TEST_P(BadStoredColors, KeepWhatCanBeReadAndBackUpTheRest)
{
    const BadColorsCase& c = GetParam();
    Env env;
    env.restart(QString::fromUtf8(c.stored), R"({"Chorus":"c"})");
    EXPECT_EQ(env.colorNames(), c.namesAfterLoad);
    EXPECT_EQ(env.service->sectionForShortcut("c"), "Chorus"); // the other table still loads
    EXPECT_EQ(env.prefs->getString(kColors), QString::fromUtf8(c.stored));
    EXPECT_FALSE(env.prefs->contains(kColors + "_backup"));

    // A save writes both preferences, but just the one that had unreadable content is backed up;
    // the shortcuts loaded whole and get no copy.
    env.service->setColor("Tag", 0xFF010203);
    EXPECT_EQ(env.prefs->getString(kColors + "_backup"), QString::fromUtf8(c.stored));
    EXPECT_FALSE(env.prefs->contains(kShortcuts + "_backup"));

    // The saved text is now fully readable, so this load and restart must leave the first backup
    // as it was.
    env.restart();
    EXPECT_EQ(env.colorNames(), c.namesAfterLoad + QStringList{"Tag"});
    EXPECT_EQ(env.prefs->getString(kColors + "_backup"), QString::fromUtf8(c.stored));
}

const QStringList kDefaultNames = {"Verse", "Chorus", "Bridge",       "Pre-Chorus",
                                   "Intro", "Outro",  "Instrumental", "Ending"};

// One readable entry is enough to replace the defaults: in the second case 4.5, null and an object
// are skipped and "Intro" stands alone. Valid JSON with no usable entry ends the same way as text
// that does not parse.
INSTANTIATE_TEST_SUITE_P(Table, BadStoredColors,
                         ::testing::Values(BadColorsCase{"OneTextValue",
                                                         R"({"Verse":4280391411,"Chorus":"pink","Bridge":4288423856})",
                                                         {"Verse", "Bridge"}},
                                           BadColorsCase{"RealAndNullAndObject",
                                                         R"({"Verse":4.5,"Tag":null,"Coda":{"a":1},"Intro":1})",
                                                         {"Intro"}},
                                           BadColorsCase{"NothingReadable", R"({"Verse":"blue"})", kDefaultNames},
                                           BadColorsCase{"NotJson", "{Verse: blue", kDefaultNames},
                                           BadColorsCase{"NotAnObject", "[4280391411]", kDefaultNames}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArrangementService, BadStoredShortcutsAreSkippedAndBackedUp)
{
    Env env;
    const QString stored = R"({"Chorus":"c","Verse":1,"Bridge":["b"],"Tag":true})";
    env.restart({}, stored);
    // A number is accepted as a shortcut and becomes its text, "1"; the array and the boolean are
    // skipped. The next save writes it back as a string.
    EXPECT_EQ(env.service->shortcuts(), (ArrangementService::ShortcutTable{{"Chorus", "c"}, {"Verse", "1"}}));
    EXPECT_EQ(env.service->sectionColors(), SectionColors::defaults());

    env.service->setShortcut("Outro", "O");
    EXPECT_EQ(env.prefs->getString(kShortcuts + "_backup"), stored);
    EXPECT_EQ(env.prefs->getString(kShortcuts), R"({"Chorus":"c","Verse":"1","Outro":"o"})");

    // Shortcuts have no defaults, so unreadable text leaves an empty table.
    env.restart({}, "not json");
    EXPECT_TRUE(env.service->shortcuts().isEmpty());
}

TEST(ArrangementService, NamesWithQuotesAndNonAsciiSurviveARestart)
{
    Env env;
    // The quotes must be escaped in the stored JSON and undone on load, and the comma must not
    // split the name. The shortcut is stored as "ä", so lowering has to work beyond ASCII.
    env.service->setColor(QString::fromUtf8("Refrão \"2\", final"), 0xFF0A0B0C);
    env.service->setShortcut(QString::fromUtf8("Refrão \"2\", final"), QString::fromUtf8("Ä"));
    env.restart();
    EXPECT_EQ(env.service->getColorForSection(QString::fromUtf8("Refrão \"2\", final")), 0xFF0A0B0Cu);
    EXPECT_EQ(env.service->sectionForShortcut(QString::fromUtf8("ä")), QString::fromUtf8("Refrão \"2\", final"));
}

} // namespace
