/*
 * Supplies the text, file name, time and leftover-key handling that the record types call. A file
 * name is built in steps: forbidden characters are replaced, control characters and a leading dot
 * follow, the result is cut to a byte budget, and the id is joined on. Times and unknown keys pass
 * through small helpers that keep no state between calls.
 */
#include "orbek/models/local_record.h"
#include "common/json_parse.h"

#include "models/iso_time.h"

#include <QTextBoundaryFinder>
#include <QUuid>

namespace orbek {

namespace local_record {

namespace {

// Stands in for ids that are not UUIDs (see fileName); fixed so the same id always maps to the same file.
const QUuid kIdNamespace(QStringLiteral("{5c0b8d4e-2f61-4a7b-9e13-8d2a6f4c7b90}"));

// Unicode files these under Other_Format, which the category test in replaceUnsafeCharacters does
// not cover, so they are listed by code point. Other format characters, such as the zero-width
// joiner in emoji, stay.
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Control, line/paragraph separator and bidi-override characters, and halves of surrogate pairs,
// do not belong in a file name: they break listings, scripts and other systems' file names.
QString replaceUnsafeCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole and the extra ++i skips its second half; the isSurrogate
        // test below would turn both halves into "_".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const QChar::Category category = c.category();
        const bool unsafe = c.isSurrogate() || category == QChar::Other_Control || category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph || isBidiControl(c.unicode());
        out += unsafe ? QLatin1Char('_') : c;
    }
    if (out.startsWith(QLatin1Char('.'))) // would hide the file
        out[0] = QLatin1Char('_');
    return out;
}

// The longest prefix of whole characters (grapheme clusters) that fits into maxBytes of UTF-8.
QString shortenToBytes(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    // toNextBoundary gives -1 at the end, which stops the loop. With a limit of 100, sixty
    // two-byte letters (120 bytes) are cut to fifty; a first cluster that is already too long
    // leaves an empty text.
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        if (QStringView(text).left(pos).toUtf8().size() > maxBytes)
            break;
        cut = pos;
    }
    return text.left(cut).trimmed();
}

} // namespace

QByteArray encode(const Json& map)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    const std::string text = map.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json decode(const QByteArray& bytes)
{
    Json map = json::parse(bytes);
    json::expectObject(map, "the file");
    return map;
}

QString sanitize(const QString& name)
{
    QString out = name;
    for (const QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'})
        out.replace(c, QLatin1Char('_'));
    return out.trimmed();
}

bool isUuid(const QString& id)
{
    if (id.size() != 36)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char16_t c = id.at(i).unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return false;
    }
    // Rejects the nil UUID, which has the right form; fileName then derives a substitute.
    return !QUuid::fromString(id).isNull();
}

QString fileName(const QString& name, const QString& id, const QString& extension)
{
    // Trimming comes before the dot check, so " .x" becomes "_x". An empty name gives
    // "_<id><extension>".
    const QString namePart = shortenToBytes(replaceUnsafeCharacters(sanitize(name)), maxNamePartBytes);
    const QString safeId = isUuid(id) ? id : QUuid::createUuidV5(kIdNamespace, id).toString(QUuid::WithoutBraces);
    return namePart + QLatin1Char('_') + safeId + extension;
}

Json timeValue(const QDateTime& time)
{
    if (!time.isValid())
        return nullptr;
    return json::toStd(models::formatIsoDateTime(time));
}

QDateTime readTime(const Json& map, const char* key, const QDateTime& now)
{
    const std::optional<QString> text = json::readOptionalString(map, key);
    if (!text)
        return now;
    const std::optional<QDateTime> time = models::parseIsoDateTime(*text);
    if (!time)
        throw models::DateFormatError(key, *text);
    return *time;
}

Json unknownKeys(const Json& map, const Json& written)
{
    Json extra = Json::object();
    // Compares top-level keys by name; values play no part.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!written.contains(it.key()))
            extra[it.key()] = it.value();
    }
    return extra;
}

} // namespace local_record

} // namespace orbek
