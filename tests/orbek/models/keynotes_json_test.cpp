/*
 * Pins down how KeynotesJson turns a stored list of folders, items and slides into a tree and back
 * again, for five sources that differ in what they take. Typically a test parses a literal, passes
 * it through the read helper with a fixed id prefix, and compares the tree or the JSON that build
 * makes from it. Saved verses travel beside the folders in a map keyed by item id, so build needs
 * both parts to restore a document. Two parameterised suites hold the differences between sources
 * as tables: one for accepted input, one for malformed input and the place its error names.
 */
#include "orbek/models/keynotes_json.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

// GoogleTest finds this overload by argument-dependent lookup, so it sits in the global namespace
// beside QString and not inside orbek. Without it a failed comparison would print the string as a
// container of characters instead of readable text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orbek {
namespace {

// The order is part of the test data: letter i of BadCase::expected belongs to source i here.
// Moving or inserting a source means rewriting those strings; for example the "-MM--" of
// ItemIdMissing gives M to serviceDocument and notesDocument.
constexpr std::array<KeynoteSource, 5> kAllSources = {KeynoteSource::cloudService, KeynoteSource::serviceDocument,
                                                      KeynoteSource::notesDocument, KeynoteSource::notesImport,
                                                      KeynoteSource::cloudNoteImport};

// These names become suffixes of the parameterised test names, where GoogleTest accepts only
// letters, digits and underscores, and they must differ from one another. The "?" after the switch
// would not qualify, so a new source needs its own case.
const char* sourceName(KeynoteSource source)
{
    switch (source) {
    case KeynoteSource::cloudService:
        return "cloudService";
    case KeynoteSource::serviceDocument:
        return "serviceDocument";
    case KeynoteSource::notesDocument:
        return "notesDocument";
    case KeynoteSource::notesImport:
        return "notesImport";
    case KeynoteSource::cloudNoteImport:
        return "cloudNoteImport";
    }
    return "?";
}

// A service as the writer stores it: the lineup with a local song (title slide and one lyric slide
// with the standard text element), and a sermon note with a scripture slide, saved verses,
// scripture data, custom tags, inscription ranges, an image slide, and keys of a newer version at
// every level (written after the known keys).
const char* const kService = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "expanded": true, "items": [
    {"id": "item_song_1700000000001", "name": "Amazing Grace", "songId": "local_3f2a9c", "type": "song",
     "smartNote": "", "rawContent": "[Verse 1]\nAmazing grace how sweet the sound\n\n[Chorus]\nMy chains are gone",
     "smartNoteFormats": [], "smartNoteHighlights": [], "serviceKey": "G", "tags": [],
     "sermonTopic": "", "sermonText": "", "sermonPreacher": "", "sermonDescription": "", "sermonKeywords": [],
     "scriptureData": {}, "savedVerses": [], "backgroundType": "video", "backgroundPath": "/home/ann/loops/waves.mp4",
     "slides": [
      {"id": "songtitle_item_song_1700000000001", "content": "Amazing Grace", "label": "♪ Title", "color": 4281545523,
       "slideType": "song", "tagColor": 0, "group": "", "elements": [
        {"id": "songtitle_elem", "px": 0.0, "py": 0.0, "sw": 1920.0, "sh": 1080.0, "content": "Amazing Grace",
         "type": "text", "isAreaText": true, "isVisible": true, "fitToBox": true, "fontSize": 160.0,
         "textColor": 4294967295, "fontFamily": "Segoe UI", "isBold": true, "isItalic": false,
         "isUnderline": false, "textAlign": "center"}]},
      {"id": "slide_0", "content": "Amazing grace how sweet the sound", "label": "Verse 1", "color": 4283215696,
       "slideType": "song", "tagColor": 0, "group": "", "elements": [
        {"id": "lyric_slide_0", "px": 0.0, "py": 0.0, "sw": 1920.0, "sh": 1080.0,
         "content": "Amazing grace how sweet the sound", "type": "text", "isAreaText": true, "isVisible": true,
         "fitToBox": true, "fontSize": 160.0, "textColor": 4294967295, "fontFamily": "Segoe UI", "isBold": true,
         "isItalic": false, "isUnderline": false, "textAlign": "center"}]}]}]},
  {"id": "notes", "name": "Notes", "isSystem": false, "expanded": false, "items": [
    {"id": "note_1700000000500", "name": "Sunday Sermon", "songId": null, "type": "sermon",
     "smartNote": "Grace is a gift.\nJohn 3:16", "rawContent": "",
     "smartNoteFormats": [{"start": 0, "end": 5, "bold": true}],
     "smartNoteHighlights": [{"start": 17, "end": 26, "slideId": "bible_jhn_3_16"}],
     "serviceKey": null, "tags": ["Topic", "Scripture", "Preacher", "Welcome"],
     "sermonTopic": "Grace", "sermonText": "John 3:16", "sermonPreacher": "Pastor Ann",
     "sermonDescription": "Grace as a gift", "sermonKeywords": ["grace", "gift"],
     "scriptureData": {"John 3:16": "For God so loved the world"},
     "savedVerses": [{"reference": "John 3:16", "verseText": "For God so loved the world", "version": "KJV",
                      "bookName": "John", "chapter": "3", "verse": "16"}],
     "backgroundType": "", "backgroundPath": "",
     "slides": [
      {"id": "bible_jhn_3_16", "content": "For God so loved the world", "label": "John 3:16", "color": 4281545523,
       "slideType": "scriptural", "tagColor": 4288423856, "group": "Scripture", "elements": [
        {"id": "elem_1", "px": 120.5, "py": 80, "sw": 1680, "sh": 920, "content": "For God so loved the world",
         "type": "text", "isAreaText": true, "isVisible": true, "fitToBox": false, "fontSize": 96,
         "textColor": 4280427042, "fontFamily": "Noto Serif", "isBold": false, "isItalic": false,
         "isUnderline": false, "textAlign": "left", "richSpans": [{"s": 0, "e": 3, "b": true, "c": 4280427042}],
         "backgroundColor": 2147483648}]},
      {"id": "empty_1700000000600_1", "content": "", "label": "Blank", "color": 4281545523, "slideType": "slide",
       "tagColor": 0, "group": "", "elements": [
        {"id": "elem_2", "px": 0, "py": 0, "sw": 1920, "sh": 1080, "content": "", "type": "image",
         "isAreaText": true, "imagePath": "images/ab12cd.png", "cropL": 0.1, "cropR": 0.9, "glow": {"r": 4}}],
       "backgroundPath": "images/bg01.png"}],
     "pinned": true}],
   "color": "#336699"}
])json";

// Each call parses the text anew, so a test can change its copy, as the one for the document
// readers does, without affecting another test.
Json fixture()
{
    return Json::parse(kService);
}

// Passing the prefix explicitly makes import ids predictable. For notesImport it is
// "imported_1700000000000", so the first folder becomes "imported_1700000000000_0". Sources that
// are not imports keep the stored ids even though they get a prefix too.
KeynotesReadResult read(const Json& keynotes, KeynoteSource source)
{
    return KeynotesJson::read(keynotes, source, KeynotesJson::importPrefix(source) + "1700000000000");
}

// ---- Writer and round trips -------------------------------------------------------------------

TEST(KeynotesJsonTest, CloudServiceRoundTripIsExact)
{
    const Json stored = fixture();
    const KeynotesReadResult tree = read(stored, KeynoteSource::cloudService);

    ASSERT_EQ(tree.folders.size(), 2u);
    const KeynoteItem& song = tree.folders[0].items.at(0);
    EXPECT_EQ(song.songId, "local_3f2a9c");
    EXPECT_EQ(song.serviceKey, "G");
    EXPECT_EQ(song.slides.size(), 2u);
    const KeynoteItem& sermon = tree.folders[1].items.at(0);
    EXPECT_EQ(sermon.songId, std::nullopt);
    EXPECT_EQ(sermon.serviceKey, std::nullopt);
    EXPECT_EQ(sermon.scriptureData, (StringMap{{"John 3:16", "For God so loved the world"}}));
    // Keys the reader does not know land in the extras of the object that held them: pinned on the
    // item, color on the folder.
    EXPECT_EQ(sermon.extras, Json::parse(R"({"pinned": true})"));
    EXPECT_EQ(tree.folders[1].extras, Json::parse(R"({"color": "#336699"})"));
    // Only the sermon has an entry: the song stores an empty savedVerses list, which reads as no
    // entry, so the size is 1 and not 2.
    ASSERT_EQ(tree.savedVerses.size(), 1u);
    const StringMap& verse = tree.savedVerses.at("note_1700000000500").at(0);
    EXPECT_EQ(verse.front(), (std::pair<QString, QString>("reference", "John 3:16")));
    EXPECT_EQ(verse.size(), 6u);

    // Same keys, same order, same values: the fixture is in the writer's own form.
    const Json written = KeynotesJson::build(tree.folders, tree.savedVerses);
    // Comparing dumped text is stricter than comparing Json values: it also catches 0.0 turning
    // into 0, which Json equality treats as the same number. The song's coordinates are stored as
    // 0.0 and the image's as 0, so both spellings must survive.
    EXPECT_EQ(written.dump(1), stored.dump(1));
    EXPECT_EQ(read(written, KeynoteSource::cloudService), tree);
}

TEST(KeynotesJsonTest, DocumentReadersKeepEverythingASaveWritesBack)
{
    // The service document reader changes only the legacy dark text colour; the notes document
    // reader nothing at all, so a save after loading either never loses tags, verses or slide types.
    Json expected = fixture();
    Json& element = expected[1]["items"][0]["slides"][0]["elements"][0];
    // The stored 4280427042 is 0xFF222222, which this reader turns to white. The same number under
    // c in richSpans is expected to stay, so the replacement does not reach into the spans.
    element["textColor"] = 0xFFFFFFFFu;

    const KeynotesReadResult service = read(fixture(), KeynoteSource::serviceDocument);
    EXPECT_EQ(KeynotesJson::build(service.folders, service.savedVerses), expected);
    // Reading the written tree a second time must change nothing more: white is not the colour
    // being replaced, so load and save settle after one pass.
    EXPECT_EQ(read(KeynotesJson::build(service.folders, service.savedVerses), KeynoteSource::serviceDocument), service);

    const KeynotesReadResult notes = read(fixture(), KeynoteSource::notesDocument);
    EXPECT_EQ(KeynotesJson::build(notes.folders, notes.savedVerses), fixture());
}

TEST(KeynotesJsonTest, WriterFillsEveryKeyOfABareTree)
{
    // Only ids, names and the slide's label are given here, so the text below shows the defaults:
    // a null songId, the type note, three starting tags and the slide colour 4281545523, which is
    // 0xFF333333.
    KeynoteItem note("note_1", "Note 1");
    note.slides.push_back(SlideData("empty_1_1", "", "Blank"));
    const Json written = KeynotesJson::build({KeynoteFolder("notes", "Notes", {note})});

    EXPECT_EQ(written.dump(),
              R"([{"id":"notes","name":"Notes","isSystem":false,"expanded":true,"items":[)"
              R"({"id":"note_1","name":"Note 1","songId":null,"type":"note","smartNote":"","rawContent":"",)"
              R"("smartNoteFormats":[],"smartNoteHighlights":[],"serviceKey":null,)"
              R"("tags":["Topic","Scripture","Preacher"],"sermonTopic":"","sermonText":"","sermonPreacher":"",)"
              R"("sermonDescription":"","sermonKeywords":[],"scriptureData":{},"savedVerses":[],)"
              R"("backgroundType":"","backgroundPath":"","slides":[{"id":"empty_1_1","content":"","label":"Blank",)"
              R"("color":4281545523,"slideType":"slide","tagColor":0,"group":"","elements":[]}]}]}])");

    // Unknown keys never replace a known key's value.
    KeynoteItem withExtras = note;
    withExtras.extras = Json{{"id", "other"}, {"pinned", true}};
    const Json item = KeynotesJson::build({KeynoteFolder("notes", "Notes", {withExtras})})[0]["items"][0];
    EXPECT_EQ(item["id"], "note_1");
    // back is the last value in the object, which shows that extras are written after the known
    // keys.
    EXPECT_EQ(item.back(), true);

    // Verses of ids that are no item of the tree are not written; an empty list reads as no entry.
    const SavedVerses verses = {{"note_1", {}}, {"gone", {StringMap{{"reference", "Ps 23:1"}}}}};
    const Json withVerses = KeynotesJson::build({KeynoteFolder("notes", "Notes", {note})}, verses);
    EXPECT_EQ(withVerses[0]["items"][0]["savedVerses"], Json::array());
    EXPECT_TRUE(read(withVerses, KeynoteSource::cloudService).savedVerses.empty());
}

// ---- One input, five readers ------------------------------------------------------------------

// The sermon note again, as older writers and other versions leave it: no tags, a scripture slide
// without slideType, a song slide with its type, a tagged slide, the legacy dark text colour.
const char* const kSparse = R"json([
  {"id": "notes", "name": "Notes", "isSystem": true, "expanded": false, "future": 1, "items": [
    {"id": "n1", "name": "Sermon", "rawContent": "raw", "sermonTopic": "Grace", "sermonKeywords": ["grace"],
     "scriptureData": {"John 3:16": "For God so loved", "count": 3, "skip": null},
     "savedVerses": [{"reference": "John 3:16", "chapter": 3}],
     "smartNote": "Grace", "smartNoteFormats": [{"start": 0, "end": 5}], "songId": null, "pinned": true,
     "slides": [
      {"id": "bible_jhn_3_16", "content": "For God so loved", "label": "John 3:16", "tagColor": 4288423856,
       "group": "Scripture", "elements": [{"id": "e1", "textColor": 4280427042, "unknown": [1, 2]}], "extra": "x"},
      {"id": "s2", "slideType": "song", "elements": [{"id": "e2", "textColor": 4280427043}]},
      {"id": "s3"}]}]}
])json";

// One row per source, giving what that reader must make of kSparse. The rows are filled by
// position, so a new field or a new order here has to be followed in each ReaderCase below.
struct ReaderCase
{
    KeynoteSource source;
    const char* folderId;
    bool isSystem;
    bool expanded;
    const char* itemId;
    const char* firstSlideId;
    QStringList tags;
    const char* rawContent;
    const char* sermonTopic;
    // At most 2 of the 3 stored pairs, since the null one is dropped; 0 where the source does not
    // take scripture data.
    std::size_t scriptureEntries;
    // Counts the items that have verses, not the verses themselves.
    std::size_t savedVerseLists;
    const char* bibleSlideType; // the slide without slideType whose id begins with "bible_"
    quint32 darkTextColor;      // element stored with 0xFF222222
    // Covers the three levels that hold extras: folder, item and slide. Elements are not included,
    // as they keep unknown keys for each source.
    bool keepsUnknownKeys;
};

void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << sourceName(c.source);
}

class KeynotesReaderTableTest : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(KeynotesReaderTableTest, TakesWhatItsSourceTakes)
{
    const ReaderCase& c = GetParam();
    const KeynotesReadResult r = read(Json::parse(kSparse), c.source);

    ASSERT_EQ(r.folders.size(), 1u);
    const KeynoteFolder& folder = r.folders[0];
    EXPECT_EQ(folder.id, c.folderId);
    EXPECT_EQ(folder.name, "Notes");
    EXPECT_EQ(folder.isSystem, c.isSystem);
    EXPECT_EQ(folder.expanded, c.expanded);

    ASSERT_EQ(folder.items.size(), 1u);
    const KeynoteItem& item = folder.items[0];
    EXPECT_EQ(item.id, c.itemId);
    EXPECT_EQ(item.name, "Sermon");
    EXPECT_EQ(item.type, "note"); // neither type nor songId stored
    EXPECT_EQ(item.smartNote, "Grace");
    EXPECT_EQ(item.smartNoteFormats, std::vector<Json>{Json::parse(R"({"start": 0, "end": 5})")});
    EXPECT_EQ(item.tags, c.tags);
    EXPECT_EQ(item.rawContent, c.rawContent);
    EXPECT_EQ(item.sermonTopic, c.sermonTopic);
    // Keywords and topic go together: a source that takes the topic also takes the one stored
    // keyword, and an import takes neither, so the row needs no separate field for the count.
    EXPECT_EQ(item.sermonKeywords.size(), QString(c.sermonTopic).isEmpty() ? 0 : 1);
    EXPECT_EQ(item.scriptureData.size(), c.scriptureEntries);
    EXPECT_EQ(r.savedVerses.size(), c.savedVerseLists);

    ASSERT_EQ(item.slides.size(), 3u);
    const SlideData& bible = item.slides[0];
    EXPECT_EQ(bible.id, c.firstSlideId);
    // No slideType is stored here. cloudService and the two imports still arrive at "scriptural",
    // while the two document readers fall back to "slide".
    EXPECT_EQ(bible.slideType, c.bibleSlideType);
    EXPECT_EQ(bible.color, 0xFF333333u);
    EXPECT_EQ(bible.tagColor, 0xFF9C27B0u);
    EXPECT_EQ(bible.group, "Scripture");
    ASSERT_EQ(bible.elements.size(), 1u);
    EXPECT_EQ(bible.elements[0]["textColor"].get<quint64>(), c.darkTextColor);
    // An element is carried as a whole JSON object, so its unknown key survives even in the
    // imports, which drop unknown keys from folders, items and slides.
    EXPECT_EQ(bible.elements[0]["unknown"], Json::parse("[1, 2]"));
    EXPECT_EQ(item.slides[1].slideType, "song");
    EXPECT_EQ(item.slides[1].elements[0]["textColor"], 4280427043u); // only the exact colour changes
    EXPECT_EQ(item.slides[2].slideType, "slide");

    EXPECT_EQ(!folder.extras.empty(), c.keepsUnknownKeys);
    EXPECT_EQ(!item.extras.empty(), c.keepsUnknownKeys);
    EXPECT_EQ(!bible.extras.empty(), c.keepsUnknownKeys);
}

const QStringList kDefaultTags = {"Topic", "Scripture", "Preacher"};
// The same number as the 4280427042 stored in the first element of kSparse; the second element is
// one higher, to test a near match.
constexpr quint32 kDark = 0xFF222222;
constexpr quint32 kWhite = 0xFFFFFFFF;

// cloudService and serviceDocument leave missing tags empty, while the other three supply the
// defaults; serviceDocument is the one that whitens the dark text. The imports also reset isSystem
// and expanded, leave out raw text, sermon data and verses, and put the prefix and the folder
// position before the stored ids: n1 becomes imported_1700000000000_0_n1.
INSTANTIATE_TEST_SUITE_P(
    FiveReaders, KeynotesReaderTableTest,
    ::testing::Values(ReaderCase{KeynoteSource::cloudService,
                                 "notes",
                                 true,
                                 false,
                                 "n1",
                                 "bible_jhn_3_16",
                                 {},
                                 "raw",
                                 "Grace",
                                 2,
                                 1,
                                 "scriptural",
                                 kDark,
                                 true},
                      ReaderCase{KeynoteSource::serviceDocument,
                                 "notes",
                                 true,
                                 false,
                                 "n1",
                                 "bible_jhn_3_16",
                                 {},
                                 "raw",
                                 "Grace",
                                 2,
                                 1,
                                 "slide",
                                 kWhite,
                                 true},
                      ReaderCase{KeynoteSource::notesDocument, "notes", true, false, "n1", "bible_jhn_3_16",
                                 kDefaultTags, "raw", "Grace", 2, 1, "slide", kDark, true},
                      ReaderCase{KeynoteSource::notesImport, "imported_1700000000000_0", false, true,
                                 "imported_1700000000000_0_n1", "imported_1700000000000_0_bible_jhn_3_16", kDefaultTags,
                                 "", "", 0, 0, "scriptural", kDark, false},
                      ReaderCase{KeynoteSource::cloudNoteImport, "cloud_1700000000000_0", false, true,
                                 "cloud_1700000000000_0_n1", "cloud_1700000000000_0_bible_jhn_3_16", kDefaultTags, "",
                                 "", 0, 0, "scriptural", kDark, false}),
    [](const auto& info) { return std::string(sourceName(info.param.source)); });

TEST(KeynotesJsonTest, MapsOfStringsTurnValuesIntoText)
{
    const KeynotesReadResult r = read(Json::parse(kSparse), KeynoteSource::cloudService);
    // A null value counts as missing; numbers become their text.
    EXPECT_EQ(r.folders[0].items[0].scriptureData, (StringMap{{"John 3:16", "For God so loved"}, {"count", "3"}}));
    EXPECT_EQ(r.savedVerses.at("n1"), (std::vector<StringMap>{{{"reference", "John 3:16"}, {"chapter", "3"}}}));
}

TEST(KeynotesJsonTest, TagsAndTypeDefaultsPerReader)
{
    // The three items separate the rules: a has a songId and no type, so it reads as a song; b has
    // neither and reads as a note; c has both, and its stored type wins over the songId.
    const Json stored = Json::parse(R"([{"items": [
        {"id": "a", "name": "Song", "songId": "song_9"},
        {"id": "b", "name": "Note"},
        {"id": "c", "name": "Sermon", "type": "sermon", "songId": "song_9", "tags": []}]}])");
    for (KeynoteSource source : kAllSources) {
        SCOPED_TRACE(sourceName(source));
        const KeynotesReadResult r = read(stored, source);
        ASSERT_EQ(r.folders.size(), 1u);
        const auto& items = r.folders[0].items;
        EXPECT_EQ(items[0].type, "song");
        EXPECT_EQ(items[1].type, "note");
        EXPECT_EQ(items[2].type, "sermon");
        // Applies to a missing tags key only. notesDocument sits between the groups: it supplies
        // the defaults for a, as the imports do, yet keeps the stored empty list of c, as the
        // other two do.
        const bool emptyWhenMissing = source == KeynoteSource::cloudService || source == KeynoteSource::serviceDocument;
        EXPECT_EQ(items[0].tags, emptyWhenMissing ? QStringList() : kDefaultTags);
        // A stored empty list is what the user left: only the imports start from the defaults.
        EXPECT_EQ(items[2].tags, KeynotesJson::isImport(source) ? kDefaultTags : QStringList());
    }
}

TEST(KeynotesJsonTest, FolderWithOnlyItemsAndNullKeys)
{
    // The first folder stores null for its name, id and flags and the second leaves them out; both
    // must give the same folder, so null means absent here.
    const Json stored = Json::parse(
        R"([{"id": null, "name": null, "isSystem": null, "expanded": null, "items": []}, {"items": null}])");
    // The imports are left out because they skip folders without items, which would leave nothing
    // to compare.
    for (KeynoteSource source :
         {KeynoteSource::cloudService, KeynoteSource::serviceDocument, KeynoteSource::notesDocument}) {
        const KeynotesReadResult r = read(stored, source);
        ASSERT_EQ(r.folders.size(), 2u);
        EXPECT_EQ(r.folders[0], KeynoteFolder("", "", {}, true, false));
        EXPECT_EQ(r.folders[1], KeynoteFolder("", "", {}, true, false));
    }
    // Json() is a null value, not an empty list, and reads as no folders instead of raising a type
    // error.
    EXPECT_TRUE(read(Json(), KeynoteSource::serviceDocument).folders.empty());
}

// ---- Imports ----------------------------------------------------------------------------------

TEST(KeynotesJsonTest, ImportsSkipEmptyFoldersAndCountPositionsOverAll)
{
    // The empty folder at position 0 is dropped but still counted, so the next one gets position 1
    // in its id and, having no name, is called "Folder 2" from position plus one.
    const Json stored = Json::parse(R"([
        {"id": "lineup", "name": "Lineup", "items": []},
        {"id": "x", "items": [{"name": "No id", "slides": [{"content": "no id"}]}]},
        {"id": "notes", "name": "Notes", "isSystem": true, "items": [{"id": "n1", "name": "N",
         "rawContent": 5, "tags": [1], "sermonKeywords": "bad", "scriptureData": [], "savedVerses": 3}]}])");
    const KeynotesReadResult r = KeynotesJson::read(stored, KeynoteSource::notesImport, "imported_99");
    ASSERT_EQ(r.folders.size(), 2u);
    EXPECT_EQ(r.folders[0].id, "imported_99_1");
    EXPECT_EQ(r.folders[0].name, "Folder 2");
    // Prefix, position and an empty stored id give "imported_99_1_". The item and its slide both
    // lack an id, so both end up with this text.
    EXPECT_EQ(r.folders[0].items[0].id, "imported_99_1_");
    EXPECT_EQ(r.folders[0].items[0].slides[0].id, "imported_99_1_");
    EXPECT_EQ(r.folders[1].id, "imported_99_2");
    EXPECT_EQ(r.folders[1].name, "Notes");
    EXPECT_FALSE(r.folders[1].isSystem);
    // Keys an import does not take are not read at all, so their types do not matter.
    EXPECT_EQ(r.folders[1].items[0].rawContent, "");
    EXPECT_EQ(r.folders[1].items[0].tags, kDefaultTags);

    // A folder with an empty list and one with no items key count alike as empty.
    const KeynotesReadResult onlyEmpty =
        KeynotesJson::read(Json::parse(R"([{"items": []}, {}])"), KeynoteSource::cloudNoteImport, "cloud_1");
    EXPECT_TRUE(onlyEmpty.folders.empty());
}

TEST(KeynotesJsonTest, ImportsTwiceGiveDifferentIds)
{
    const Json stored = Json::parse(R"([{"items": [{"id": "n1", "slides": [{"id": "s1"}]}]}])");
    // Without a third argument read makes its own prefix, which has to differ even between two
    // calls made back to back; otherwise the ids of a second import would collide with those of
    // the first.
    const auto first = KeynotesJson::read(stored, KeynoteSource::notesImport);
    const auto second = KeynotesJson::read(stored, KeynoteSource::notesImport);
    EXPECT_TRUE(first.folders[0].id.startsWith("imported_"));
    EXPECT_TRUE(first.folders[0].items[0].id.endsWith("_0_n1"));
    EXPECT_NE(first.folders[0].id, second.folders[0].id);
    EXPECT_NE(first.folders[0].items[0].slides[0].id, second.folders[0].items[0].slides[0].id);
    EXPECT_TRUE(KeynotesJson::read(stored, KeynoteSource::cloudNoteImport).folders[0].id.startsWith("cloud_"));
}

// ---- Malformed input --------------------------------------------------------------------------

struct BadCase
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* json;
    const char* expected; // per reader in kAllSources order: T type error, M missing id, - accepted
    // A path with zero-based indexes, such as keynotes[0].items[0].tags[1]. For a type error it
    // must equal the reported key; for a missing id it has to occur in the message.
    const char* where;    // the place the error names
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeynotesBadInputTest : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(KeynotesBadInputTest, FailsWithTheKeyNamed)
{
    const BadCase& c = GetParam();
    const Json stored = Json::parse(c.json);
    for (std::size_t i = 0; i < kAllSources.size(); ++i) {
        SCOPED_TRACE(sourceName(kAllSources[i]));
        // Stays '-' when read returns normally, which is expected where a source does not take the
        // key or allows it to be missing. An exception of another type is not caught here and
        // fails the test.
        char outcome = '-';
        std::string message;
        try {
            read(stored, kAllSources[i]);
        } catch (const JsonTypeError& e) {
            outcome = 'T';
            message = e.what();
            EXPECT_EQ(e.key(), c.where);
        } catch (const JsonMissingKeyError& e) {
            outcome = 'M';
            message = e.what();
            EXPECT_NE(message.find(c.where), std::string::npos) << message;
        }
        EXPECT_EQ(outcome, c.expected[i]) << message;
    }
}

// Wraps a fragment in one folder and one item that has an id, so that the fragment is the only
// fault. The pieces join as adjacent string literals, so body must itself be a literal: with
// "\"name\": 7" the result is [{"items": [{"id": "a", "name": 7}]}].
#define ITEM(body) "[{\"items\": [{\"id\": \"a\", " body "}]}]"
#define SLIDE(body) ITEM("\"slides\": [{\"id\": \"s\", " body "}]")

// The letters follow from which sources take a key. TTTTT marks a fault that each source meets,
// TTT-- a key that the imports do not read, and -MM-- a missing id, which only the two document
// readers refuse. The cases with a bad folder name or isSystem include an item, because the
// imports skip an empty folder. ColorReal shows that 4281545523.0 is refused although its value is
// whole.
INSTANTIATE_TEST_SUITE_P(
    Malformed, KeynotesBadInputTest,
    ::testing::Values(
        BadCase{"NotAList", R"({"id": "notes", "items": []})", "TTTTT", "keynotes"},
        BadCase{"FolderNotObject", R"(["notes"])", "TTTTT", "keynotes[0]"},
        BadCase{"ItemsNotList", R"([{"items": {"id": "a"}}])", "TTTTT", "keynotes[0].items"},
        BadCase{"ItemNotObject", R"([{"items": [3]}])", "TTTTT", "keynotes[0].items[0]"},
        BadCase{"FolderNameNumber", R"([{"name": 1, "items": [{"id": "a"}]}])", "TTTTT", "keynotes[0].name"},
        BadCase{"IsSystemText", R"([{"isSystem": "true", "items": [{"id": "a"}]}])", "TTT--", "keynotes[0].isSystem"},
        BadCase{"ItemIdNumber", R"([{"items": [{"id": 5}]}])", "TTTTT", "keynotes[0].items[0].id"},
        BadCase{"ItemIdMissing", R"([{"items": [{"name": "x"}]}])", "-MM--", "keynotes[0].items[0].id"},
        BadCase{"NameNumber", ITEM("\"name\": 7"), "TTTTT", "keynotes[0].items[0].name"},
        BadCase{"SongIdNumber", ITEM("\"songId\": 12"), "TTTTT", "keynotes[0].items[0].songId"},
        BadCase{"RawContentNumber", ITEM("\"rawContent\": 5"), "TTT--", "keynotes[0].items[0].rawContent"},
        BadCase{"TagNotText", ITEM("\"tags\": [\"Topic\", 2]"), "TTT--", "keynotes[0].items[0].tags[1]"},
        BadCase{"KeywordsText", ITEM("\"sermonKeywords\": \"grace\""), "TTT--", "keynotes[0].items[0].sermonKeywords"},
        BadCase{"FormatNotObject", ITEM("\"smartNoteFormats\": [[0, 5]]"), "TTTTT",
                "keynotes[0].items[0].smartNoteFormats[0]"},
        BadCase{"ScriptureDataList", ITEM("\"scriptureData\": [\"a\"]"), "TTT--", "keynotes[0].items[0].scriptureData"},
        BadCase{"SavedVersesObject", ITEM("\"savedVerses\": {}"), "TTT--", "keynotes[0].items[0].savedVerses"},
        BadCase{"VerseNotObject", ITEM("\"savedVerses\": [\"John 3:16\"]"), "TTT--",
                "keynotes[0].items[0].savedVerses[0]"},
        BadCase{"SlidesObject", ITEM("\"slides\": {}"), "TTTTT", "keynotes[0].items[0].slides"},
        BadCase{"SlideIdMissing", ITEM("\"slides\": [{\"content\": \"x\"}]"), "-MM--",
                "keynotes[0].items[0].slides[0].id"},
        BadCase{"ColorReal", SLIDE("\"color\": 4281545523.0"), "TTTTT", "keynotes[0].items[0].slides[0].color"},
        BadCase{"TagColorText", SLIDE("\"tagColor\": \"0\""), "TTTTT", "keynotes[0].items[0].slides[0].tagColor"},
        BadCase{"GroupNumber", SLIDE("\"group\": 1"), "TTTTT", "keynotes[0].items[0].slides[0].group"},
        BadCase{"SlideTypeBool", SLIDE("\"slideType\": true"), "TTTTT", "keynotes[0].items[0].slides[0].slideType"},
        BadCase{"ElementsObject", SLIDE("\"elements\": {\"id\": \"e\"}"), "TTTTT",
                "keynotes[0].items[0].slides[0].elements"},
        BadCase{"ElementNotObject", SLIDE("\"elements\": [{\"id\": \"e\"}, \"e2\"]"), "TTTTT",
                "keynotes[0].items[0].slides[0].elements[1]"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef SLIDE
#undef ITEM

} // namespace
} // namespace orbek
