/*
 * Feeds small JSON exports to BibleExportReader::parse and checks the BibleData that comes back.
 * Versions keep the order of the export, and each one holds the verses whose bibleId was matched
 * to its abbreviation. Most cases build their text from a versions value and a verses value, so
 * one side can be varied while the other stays fixed. A fault is expected as an exception from the
 * whole call, not as partly filled data.
 */
#include "orbek/utils/bible_export_reader.h"

#include "support/bible_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

BibleData parse(const QByteArray& text)
{
    return BibleExportReader::parse(text);
}

// Both arguments are pasted in as raw JSON, so they must carry their own brackets.
QByteArray exportWith(const QByteArray& versions, const QByteArray& verses)
{
    return "{\"versions\": " + versions + ", \"verses\": " + verses + "}";
}

} // namespace

TEST(BibleExportReader, ReadsTheSampleWithEntitiesAndCopyrights)
{
    const BibleData data = parse(test::sampleBibleExport());
    ASSERT_EQ(data.versions.size(), 2);
    const BibleVersion& eng = *data.versions.at(0);
    EXPECT_EQ(eng.id, "eng1");
    EXPECT_EQ(eng.name, "English & Test");
    ASSERT_TRUE(eng.copyright.has_value());
    EXPECT_EQ(eng.copyright->text, QString::fromUtf16(u"\u00A9 Public domain"));
    EXPECT_EQ(eng.verses.size(), 20);
    EXPECT_EQ(eng.verses.first().bookName, "GEN");

    const BibleVersion& tag = *data.versions.at(1);
    EXPECT_FALSE(tag.copyright.has_value());
    ASSERT_EQ(tag.verses.size(), 4);
    EXPECT_EQ(tag.verses.at(1).text, "Sapagka't hindi sinugo ng Dios ang Anak sa sanglibutan upang hatulan.");
}

TEST(BibleExportReader, JoinsVersesByAbbreviationExactFirstThenByPrefix)
{
    // NLT is a prefix of NLTSE, which sets exact and prefix matching against each other, and the
    // blanks around KJV need trimming before anything matches.
    const QByteArray versions = R"([{"abbreviation": "NLT"}, {"abbreviation": "NLTSE"}, {"abbreviation": " KJV "}])";
    struct Case
    {
        const char* bibleId;
        int version; // -1: dropped
    };
    // "NLTS" goes to version 1 because NLTSE starts with it, and that direction wins over NLTS
    // starting with NLT. "KJV1" can only match the other way round. A blank key is a prefix of
    // every abbreviation, so the first version gets it.
    const Case cases[] = {
        {"NLT", 0}, {" NLT ", 0}, {"NLTS", 1}, {"NLTSE", 1}, {"", 0}, {"   ", 0}, {"KJV", 2}, {"KJV1", 2}, {"XYZ", -1},
    };
    for (const Case& c : cases) {
        const QByteArray verses = QByteArray(R"([{"bibleId": ")") + c.bibleId + R"(", "verse": 1}])";
        const BibleData data = parse(exportWith(versions, verses));
        // Looks at all three versions, so a verse filed twice is caught as well; -1 equals no
        // index and so expects none anywhere.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(data.versions.at(i)->verses.size(), i == c.version ? 1 : 0) << c.bibleId << " version " << i;
    }
    // A version with the empty abbreviation takes the blank keys.
    const BibleData blank =
        parse(exportWith(R"([{"abbreviation": "A"}, {"abbreviation": ""}])", R"([{"bibleId": " "}])"));
    // By prefix alone the blank key would go to "A" at index 0; landing at index 1 shows that the
    // exact match is tried first.
    EXPECT_EQ(blank.versions.at(1)->verses.size(), 1);
}

TEST(BibleExportReader, VersesComeFromVersesOrElseData)
{
    const QByteArray versions = R"([{"abbreviation": "A"}])";
    const QByteArray one = R"([{"bibleId": "A", "chapter": 2}])";
    // The presence of the "verses" key decides, not its value: null still counts as present, and
    // "data" is not read.
    EXPECT_EQ(parse("{\"versions\": " + versions + ", \"verses\": null, \"data\": " + one + "}")
                  .versions.first()
                  ->verses.size(),
              0);
    const BibleData fromData = parse("{\"versions\": " + versions + ", \"data\": " + one + "}");
    ASSERT_EQ(fromData.versions.first()->verses.size(), 1);
    EXPECT_EQ(fromData.versions.first()->verses.first().chapter, 2);
    EXPECT_EQ(fromData.versions.first()->verses.first().verse, 0) << "a missing verse number is 0";
    EXPECT_TRUE(parse("{\"versions\": " + versions + "}").versions.first()->verses.isEmpty());
    // A damaged "data" list only matters when it is the one read.
    const QByteArray badData = R"(, "data": [{"bibleId": "A", "chapter": "2"}]})";
    EXPECT_NO_THROW(parse("{\"versions\": " + versions + ", \"verses\": []" + badData));
    EXPECT_ANY_THROW(parse("{\"versions\": " + versions + badData));
    EXPECT_ANY_THROW(parse("{\"versions\": " + versions + R"(, "data": 7})"));
}

TEST(BibleExportReader, RepairRunsOnTheWholeTextBeforeDecoding)
{
    // Real characters, not JSON escapes: the repair works on the text before it is decoded.
    const QByteArray text =
        QString::fromUtf16(u"{\"versions\": [{\"abbreviation\": \"A\", \"name\": \"Caf\u251C\u2310\"}], "
                           u"\"verses\": [{\"bibleId\": \"A\", \"text\": "
                           u"\"\u0393\u00C7\u00A3Hi\u0393\u00C7\u00A5 \u256B&amp;\"}]}")
            .toUtf8();
    // U+251C U+2310 turns into one é, the U+0393 sequences into curly quotes, and the lone U+256B
    // disappears; &amp; is then decoded as in other text fields.
    const BibleData data = parse(text);
    EXPECT_EQ(data.versions.first()->name, QString::fromUtf16(u"Caf\u00E9"));
    EXPECT_EQ(data.versions.first()->verses.first().text, QString::fromUtf16(u"\u201CHi\u201D &"));
}

TEST(BibleExportReader, AnyFaultFailsTheWholeRead)
{
    // Besides broken JSON and wrong containers, the list covers scalars of the wrong type: 3.0 is
    // refused although it is whole, and 99999999999 does not fit a 32-bit int.
    const char* bad[] = {
        "not json",
        "[]",
        "{}",
        R"({"versions": null})",
        R"({"versions": {}})",
        R"({"versions": [1]})",
        R"({"versions": [{"abbreviation": 5}]})",
        R"({"versions": [{"copyright": "text"}]})",
        R"({"versions": [], "versionCount": "2"})",
        R"({"versions": [], "verses": {}})",
        R"({"versions": [], "verses": [1]})",
        R"({"versions": [{"abbreviation": "A"}], "verses": [{"bibleId": "A", "chapter": "3"}]})",
        R"({"versions": [{"abbreviation": "A"}], "verses": [{"bibleId": "A", "chapter": 3.0}]})",
        R"({"versions": [{"abbreviation": "A"}], "verses": [{"bibleId": "A", "chapter": 99999999999}]})",
        R"({"versions": [{"abbreviation": "A"}], "verses": [{"bibleId": "A", "text": "&#0;"}]})",
        R"({"versions": [{"abbreviation": "A", "name": "&#x110000;"}]})",
    };
    for (const char* text : bad)
        EXPECT_ANY_THROW(parse(text)) << text;

    // This is well-formed JSON, 301 levels deep with the outer brace, so it is the depth that is
    // refused, even under a key the other cases do not use.
    QByteArray deep = R"({"versions": [], "x": )" + QByteArray(300, '[') + QByteArray(300, ']') + "}";
    EXPECT_THROW(parse(deep), BibleDataError);
}
