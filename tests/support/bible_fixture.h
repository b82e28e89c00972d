/*
 * Supplies one JSON document as a literal in the source, so that code reading a Bible export can
 * run without a file or a network. A header object holds a list of versions and one flat list of
 * verses, and a verse points to its version by abbreviation ("ENG"), not by _id ("eng1"). Several
 * entries are irregular, with keys left out and gaps in the verse numbers, so tidying one changes
 * what a reader has to cope with.
 */
#pragma once
// A small hand-made Bible export: an English version "ENG" and a Tagalog version "TAGB", a few
// chapters each. ROM 8 comes before ROM 1 in ENG, and ENG uses the codes JOL and JAS.

#include <QByteArray>

namespace orbek::test {

// The last verse names OTHER, which no listed version has as its abbreviation, so a join leaves it
// out. In ENG, JHN 3 runs 15, 16, 17, 18, 20: asking for 16 to 20 finds four verses, and a verse's
// place in the list does not give its number. TAGB has just 16 and 17 of that chapter, so the same
// range is shorter there.
inline QByteArray sampleBibleExport()
{
    return QByteArrayLiteral(R"({
  "versionCount": 2,
  "verseCount": 30,
  "exportedAt": "2024-01-01T00:00:00Z",
  "versions": [
    {"_id": "eng1", "uuid": "u1", "abbreviation": "ENG", "name": "English &amp; Test", "language": "English",
     "copyright": {"text": "&copy; Public domain", "link": "https://example.org"}},
    {"_id": "tag1", "abbreviation": "TAGB", "name": "Tagalog Test", "language": "Tagalog", "copyright": null}
  ],
  "verses": [
    {"bibleId": "ENG", "bookId": "b1", "bookName": "GEN", "chapter": 1, "verse": 1, "text": "In the beginning God created the heaven and the earth."},
    {"bibleId": "ENG", "bookName": "GEN", "chapter": 1, "verse": 2, "text": "And the earth was without form, and void."},
    {"bibleId": "ENG", "bookName": "PSA", "chapter": 23, "verse": 1, "text": "The LORD is my shepherd; I shall not want."},
    {"bibleId": "ENG", "bookName": "PSA", "chapter": 23, "verse": 2, "text": "He maketh me to lie down in green pastures."},
    {"bibleId": "ENG", "bookName": "ECC", "chapter": 1, "verse": 2, "text": "Vanity of vanities; all is vanity."},
    {"bibleId": "ENG", "bookName": "MAL", "chapter": 1, "verse": 1, "text": "The burden of the word of the LORD to Israel by Malachi."},
    {"bibleId": "ENG", "bookName": "MAT", "chapter": 1, "verse": 1, "text": "The book of the generation of Jesus Christ."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 1, "verse": 1, "text": "In the beginning was the Word."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 1, "verse": 2, "text": "The same was in the beginning with God."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 3, "verse": 15, "text": "That whosoever believeth in him should not perish."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 3, "verse": 16, "text": "For God so loved the world, that he gave his only begotten Son."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 3, "verse": 17, "text": "For God sent not his Son into the world to condemn the world."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 3, "verse": 18, "text": "He that believeth on him is not condemned."},
    {"bibleId": "ENG", "bookName": "JHN", "chapter": 3, "verse": 20, "text": "For every one that doeth evil hateth the light."},
    {"bibleId": "ENG", "bookName": "ROM", "chapter": 8, "verse": 28, "text": "And we know that all things work together for good to them that love God."},
    {"bibleId": "ENG", "bookName": "ROM", "chapter": 1, "verse": 1, "text": "Paul, a servant of Jesus Christ."},
    {"bibleId": "ENG", "bookName": "1CO", "chapter": 13, "verse": 4, "text": "Charity suffereth long, and is kind."},
    {"bibleId": "ENG", "bookName": "1CO", "chapter": 13, "verse": 5, "text": "Doth not behave itself unseemly."},
    {"bibleId": "ENG", "bookName": "JOL", "chapter": 2, "verse": 28, "text": "I will pour out my spirit upon all flesh."},
    {"bibleId": "ENG", "bookName": "JAS", "chapter": 1, "verse": 5, "text": "If any of you lack wisdom, let him ask of God."},
    {"bibleId": "TAGB", "bookName": "JHN", "chapter": 3, "verse": 16, "text": "Sapagka&#x27;t gayon na lamang ang pagsinta ng Dios sa sanglibutan."},
    {"bibleId": "TAGB", "bookName": "JHN", "chapter": 3, "verse": 17, "text": "Sapagka&#39;t hindi sinugo ng Dios ang Anak sa sanglibutan upang hatulan."},
    {"bibleId": "TAGB", "bookName": "ROM", "chapter": 8, "verse": 28, "text": "At alam natin na ang lahat ng mga bagay ay nagkakalakip na gumagawa sa ikabubuti."},
    {"bibleId": "TAGB", "bookName": "PSA", "chapter": 23, "verse": 1, "text": "Ang Panginoon ay aking pastor; hindi ako mangangailangan."},
    {"bibleId": "OTHER", "bookName": "GEN", "chapter": 1, "verse": 1, "text": "Never joined."}
  ]
})");
}

} // namespace orbek::test
