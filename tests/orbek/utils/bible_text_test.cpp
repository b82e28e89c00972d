/*
 * Checks the helpers that prepare Bible text: repair of wrongly decoded characters, decoding of
 * HTML entities, and two yes-or-no tests on raw bytes, for strict UTF-8 and for JSON nesting
 * depth. Repair and entity decoding return new text and leave what they do not recognise as it
 * was. An entity that names an impossible character throws BibleDataError.
 */
#include "orbek/models/bible_model.h"
#include "orbek/utils/bible_text.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {
QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}
} // namespace

TEST(BibleText, RepairOnlyWhenATriggerCharacterIsPresent)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // The broken sequences are UTF-8 bytes read as code page 437: U+2019 is E2 80 99, and those
    // three bytes read that way are U+0393 U+00C7 U+00D6.
    const Case cases[] = {
        // No U+0393 and nothing in U+2500..U+25FF: unchanged, even with table look-alikes.
        {u(u"Plain \u00C7\u00A3 \u2019quoted\u2019 \u00E6 \u0394"),
         u(u"Plain \u00C7\u00A3 \u2019quoted\u2019 \u00E6 \u0394")},
        {u(u"\u0393\u00C7\u00A3Hi\u0393\u00C7\u00A5"), u(u"\u201CHi\u201D")},
        {u(u"it\u0393\u00C7\u00D6s \u0393\u00C7\u00F6 done\u0393\u00C7\u00AA"), u(u"it\u2019s \u2014 done\u2026")},
        {u(u"Ni\u251C\u2592o caf\u251C\u2310 \u251C\u00E9\u252C\u255C"), u(u"Ni\u00F1o caf\u00E9 \u00BD")},
        // One genuine box-drawing character triggers the whole table; a lone U+256B is removed.
        {u(u"a\u2502b \u256Bc \u252C\u00E1d"), u(u"a\u2502b c  d")},
        // Rows apply in order: row 12 before row 31, so "├â┬⌐" becomes ê, not "â┬⌐".
        {u(u"\u251C\u00E2\u252C\u2310"), u(u"\u00EA")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repairBibleText(c.in), c.out) << c.in.toStdString();
        // The byte overload has to agree with the QString one.
        EXPECT_EQ(repairBibleText(c.in.toUtf8()), c.out.toUtf8()) << c.in.toStdString();
    }
}

TEST(BibleText, EntitiesDecodeInTheirOrderAndAmpersandLast)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // Because &amp; is decoded last, "&amp;lt;" ends as "&lt;" and not as "<". Only a small x
    // marks a hexadecimal number, and entities without digits or without a semicolon stay as
    // typed.
    const Case cases[] = {
        {"no entity here", "no entity here"},
        {"salt & light", "salt & light"},
        {"&amp;lt;", "&lt;"},
        {"&#8220;Yes&#8221;", u(u"\u201CYes\u201D")},
        {"&#x2014;&#X41;", u(u"\u2014&#X41;")},
        {"&quot;a&quot; &lt;b&gt; &nbsp;&mdash;&hellip;&frac34;", u(u"\"a\" <b> \u00A0\u2014\u2026\u00BE")},
        {"&#128512;", u(u"\U0001F600")},
        {"&#;&#x;&#12", "&#;&#x;&#12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeHtmlEntities(c.in), c.out) << c.in.toStdString();

    // Zero, surrogates (57343 is 0xDFFF), values past 0x10FFFF (1114112 is 0x110000) and numbers
    // too long for an integer all throw, unlike the incomplete forms above.
    for (const char* bad :
         {"&#0;", "&#x0;", "&#xD800;", "&#57343;", "&#1114112;", "&#x110000;", "&#99999999999999999999999;"})
        EXPECT_THROW(decodeHtmlEntities(QString::fromLatin1(bad)), BibleDataError) << bad;
}

TEST(BibleText, StrictUtf8RefusesEveryMalformedForm)
{
    EXPECT_TRUE(isStrictUtf8("plain"));
    EXPECT_TRUE(isStrictUtf8(QString::fromUtf16(u"caf\u00E9 \u2014 \U0001F600").toUtf8()));
    // In order: two overlong forms, a surrogate, a value past U+10FFFF, a sequence cut short, a
    // lone continuation byte, and a byte that UTF-8 does not use.
    for (const QByteArray& bad :
         {QByteArray("\xC0\x80", 2), QByteArray("\xE0\x80\xAF"), QByteArray("\xED\xA0\x80"),
          QByteArray("\xF4\x90\x80\x80"), QByteArray("\xE2\x82"), QByteArray("\x80"), QByteArray("ab\xFF")})
        EXPECT_FALSE(isStrictUtf8(bad)) << bad.toHex().toStdString();
}

TEST(BibleText, NestingLimitCountsBracketsOutsideStrings)
{
    EXPECT_FALSE(jsonNestsDeeperThan(QByteArray(256, '[') + QByteArray(256, ']'), 256));
    // The limit itself is allowed and one more is not. The brackets need not be closed for the
    // depth to count.
    EXPECT_TRUE(jsonNestsDeeperThan(QByteArray(257, '['), 256));
    // The escaped quote must not end the string; if it did, the four brackets after it would count
    // and give depth 5.
    EXPECT_FALSE(jsonNestsDeeperThan("{\"a\": \"[[[[[\\\"[[[[\"}", 2));
}
