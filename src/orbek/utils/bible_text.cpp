/*
 * Cleans and checks text for the Bible import. repairBibleText replaces known garbled sequences
 * from a fixed table, and decodeHtmlEntities turns entities into characters, throwing
 * BibleDataError for a numeric reference that names none. Two scanners work on raw bytes without
 * decoding them: isStrictUtf8 accepts only well-formed UTF-8, and jsonNestsDeeperThan measures
 * bracket depth.
 */
#include "orbek/utils/bible_text.h"

#include "orbek/models/bible_model.h"

#include <array>
#include <cstring>
#include <utility>

namespace orbek {

namespace {

// Both texts are null-terminated UTF-16, as they are read without a length.
struct Replacement
{
    const char16_t* from;
    const char16_t* to;
};

// Applied in this order; a later row sees the result of the earlier ones.
constexpr std::array<Replacement, 36> kRepairTable{{
    {u"\u0393\u00C7\u00A3", u"\u201C"},
    {u"\u0393\u00C7\u00A5", u"\u201D"},
    {u"\u0393\u00C7\u00D6", u"\u2019"},
    {u"\u0393\u00C7\u00FF", u"\u2018"},
    {u"\u0393\u00C7\u00F4", u"\u2013"},
    {u"\u0393\u00C7\u00F6", u"\u2014"},
    {u"\u0393\u00C7\u00AA", u"\u2026"},
    {u"\u0393\u00C7\u00C9", u"\u2010"},
    {u"\u0393\u00C7\u00EB", u"\u2014"},
    {u"\u0393\u00C7\u00F2", u"\u2014"},
    {u"\u0393\u00C7\u00BB", u"\u2014"},
    {u"\u251C\u00E2\u252C\u2310", u"\u00EA"},
    {u"\u251C\u00E9\u252C\u255C", u"\u00BD"},
    {u"\u251C\u00E9\u252C\u255B", u"\u2153"},
    {u"\u251C\u00E9\u252C\u255D", u"\u00BC"},
    {u"\u2500\u00C6\u252C\u2524", u"\u00CA"},
    {u"\u256B", u""},
    {u"\u2553\u2563", u""},
    {u"\u252C\u00E1", u" "},
    {u"\u252C\u00A1", u" "},
    {u"\u2569\u255D", u"\u2019"},
    {u"\u251C\u00ED", u"\u00ED"},
    {u"\u251C\u2502", u"\u00F1"},
    {u"\u251C\u00F3", u"\u00E1"},
    {u"\u251C\u00A1", u"\u00ED"},
    {u"\u251C\u2592", u"\u00F1"},
    {u"\u251C\u2310", u"\u00E9"},
    {u"\u2500\u00F4", u"\u00E9"},
    {u"\u251C\u2524", u"\u00F4"},
    {u"\u251C\u2551", u"\u00FA"},
    {u"\u251C\u00E1", u"\u00E2"},
    {u"\u251C\u00AB", u"\u00EC"},
    {u"\u251C\u00BB", u"\u00EF"},
    {u"\u251C\u00AA", u"\u00E6"},
    {u"\u251C\u255D", u"\u00EF"},
    {u"\u251C\u00D1", u"\u00C6"},
}};

// Matched with exact case and the closing semicolon. &amp; is left out on purpose, because
// decodeHtmlEntities must replace it last.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 20> kNamedEntities{{
    {u"&apos;", u"'"},       {u"&quot;", u"\""},       {u"&lt;", u"<"},          {u"&gt;", u">"},
    {u"&nbsp;", u"\u00A0"},  {u"&ndash;", u"\u2013"},  {u"&mdash;", u"\u2014"},  {u"&lsquo;", u"\u2018"},
    {u"&rsquo;", u"\u2019"}, {u"&ldquo;", u"\u201C"},  {u"&rdquo;", u"\u201D"},  {u"&hellip;", u"\u2026"},
    {u"&bull;", u"\u2022"},  {u"&trade;", u"\u2122"},  {u"&copy;", u"\u00A9"},   {u"&reg;", u"\u00AE"},
    {u"&deg;", u"\u00B0"},   {u"&frac12;", u"\u00BD"}, {u"&frac14;", u"\u00BC"}, {u"&frac34;", u"\u00BE"},
}};

// Each "from" text in kRepairTable starts with one of these characters, so text without them needs
// no repair. A new row starting with another character must be added here and to the byte search
// in the QByteArray overload.
bool isRepairTrigger(char16_t unit)
{
    return unit == 0x0393 || (unit >= 0x2500 && unit <= 0x25FF);
}

// Takes ASCII digits only, whereas QChar::isDigit also accepts digits of other scripts.
bool isDigit(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return true;
    return hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
}

// Replaces every "&#<digits>;" (or "&#x<hex>;") by its character, left to right.
QString decodeCharacterReferences(const QString& text, bool hex)
{
    const QString opener = hex ? QStringLiteral("&#x") : QStringLiteral("&#");
    QString out;
    qsizetype from = 0;
    qsizetype at = text.indexOf(opener);
    if (at < 0)
        return text;
    // For "a&#65;b" at is 1, digits 3 and end 5; "a" and "A" are written and from becomes 6, which
    // leaves "b" for the final append.
    while (at >= 0) {
        const qsizetype digits = at + opener.size();
        qsizetype end = digits;
        while (end < text.size() && isDigit(text.at(end), hex))
            ++end;
        // Not a complete reference: from stays put, so the characters are copied unchanged later.
        // This is also how the decimal pass leaves "&#x41;" to the hexadecimal one, as no decimal
        // digit follows "&#".
        if (end == digits || end >= text.size() || text.at(end) != QLatin1Char(';')) {
            at = text.indexOf(opener, at + 1);
            continue;
        }
        const QStringView number = QStringView(text).sliced(digits, end - digits);
        bool ok = false;
        const qulonglong code = number.toULongLong(&ok, hex ? 16 : 10);
        // Zero, surrogates, values above U+10FFFF and numbers that overflow are refused: &#55296;
        // is 0xD800 and throws.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw BibleDataError("character reference " + text.sliced(at, end + 1 - at).toStdString() +
                                 " names no character");
        out += QStringView(text).sliced(from, at - from);
        const char32_t c = static_cast<char32_t>(code);
        // A code above 0xFFFF becomes two UTF-16 units, which a cast to QChar could not hold.
        out += QString::fromUcs4(&c, 1);
        from = end + 1;
        // The search goes on in the source text, so decoded output is not scanned again within
        // this pass.
        at = text.indexOf(opener, from);
    }
    out += QStringView(text).sliced(from);
    return out;
}

// Length of the UTF-8 sequence starting with lead, 0 for a byte that cannot start one.
int sequenceLength(uchar lead)
{
    // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 upwards
    // would pass U+10FFFF; all of them give 0.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

// Empty input counts as valid.
bool isStrictUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = sequenceLength(p[i]);
        // The length test must come before the loop below, which reads up to len - 1 bytes ahead;
        // a sequence cut off at the end is refused here.
        if (len == 0 || i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
        const uchar second = p[i + 1];
        // ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000, so both are refused.
        if ((p[i] == 0xE0 && second < 0xA0) || (p[i] == 0xED && second > 0x9F) || (p[i] == 0xF0 && second < 0x90) ||
            (p[i] == 0xF4 && second > 0x8F))
            return false;
        i += len;
    }
    return true;
}

// Counts brackets outside strings without checking that the JSON is valid or that the pairs match.
// With a limit of 2, "[[[" returns true at the third bracket.
bool jsonNestsDeeperThan(QByteArrayView json, int limit)
{
    int depth = 0;
    bool inString = false;
    const char* p = json.data();
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

QString repairBibleText(const QString& text)
{
    bool triggered = false;
    for (const QChar c : text) {
        if (isRepairTrigger(c.unicode())) {
            triggered = true;
            break;
        }
    }
    if (!triggered)
        return text;
    QString out = text;
    // Each row runs over the whole text before the next, so row order affects the result: once
    // U+256B is removed, the characters on either side of it can form a pair that a later row
    // replaces.
    for (const Replacement& row : kRepairTable)
        out.replace(QString::fromUtf16(row.from), QString::fromUtf16(row.to));
    return out;
}

QByteArray repairBibleText(const QByteArray& utf8)
{
    // U+0393 is CE 93; U+2500..U+25FF are E2 94 80 .. E2 97 BF. Lead bytes never occur inside a
    // sequence, so a search for them finds every candidate.
    const char* begin = utf8.constData();
    const char* end = begin + utf8.size();
    const auto hasTrigger = [&](char lead, uchar low, uchar high) {
        // The bounds test keeps a lead byte at the very end from being read past; the search ends
        // when memchr finds no further one.
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, lead, size_t(end - p)))); ++p) {
            if (p + 1 < end && uchar(p[1]) >= low && uchar(p[1]) <= high)
                return true;
        }
        return false;
    };
    // Only text with a candidate is converted to UTF-16 and back. Other input is returned byte for
    // byte, even where it is not valid UTF-8.
    if (hasTrigger(char(0xCE), 0x93, 0x93) || hasTrigger(char(0xE2), 0x94, 0x97))
        return repairBibleText(QString::fromUtf8(utf8)).toUtf8();
    return utf8;
}

QString decodeHtmlEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out = text;
    for (const auto& [entity, replacement] : kNamedEntities)
        out.replace(QString::fromUtf16(entity), QString::fromUtf16(replacement));
    out = decodeCharacterReferences(out, false);
    out = decodeCharacterReferences(out, true);
    // Last, so that escaped entities are decoded only one level: "&amp;lt;" becomes "&lt;" and not
    // "<".
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

} // namespace orbek
