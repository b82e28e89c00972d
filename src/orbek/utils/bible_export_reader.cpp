/*
 * Turns the text of a Bible export into versions that hold their verses, in one pass over the JSON
 * parser's events. ExportSax keeps a stack of frames, one per open container; the innermost frame
 * decides what each value means, and closing a frame stores the finished record. Verses can come
 * before the versions they belong to, so they are only collected during the pass.
 * BibleExportReader::parse then runs the final checks, decodes HTML entities and has join move
 * each verse into the version that resolve picks for its key.
 */
#include "orbek/utils/bible_export_reader.h"

#include "common/log_categories.h"
#include "orbek/utils/bible_text.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace orbek {

namespace {

// The pointer belongs to the shared pointer in data.versions and lives as long as that does. With
// no exact match, an empty key goes to the first version, since any text starts with an empty one.
BibleVersion* resolve(const BibleData& data, const QString& key)
{
    // The key arrives trimmed but the abbreviation is compared as stored, so one with spaces
    // around it is found only by the looser rules, which trim it.
    for (const auto& version : data.versions) {
        if (version->abbreviation == key)
            return version.get();
    }
    // Looser rules one after the other, so "NLTS" finds "NLTSE" before "NLT".
    const std::function<bool(const QString&)> rules[] = {
        [&](const QString& abbreviation) { return abbreviation.startsWith(key); },
        [&](const QString& abbreviation) { return key.startsWith(abbreviation); },
        [&](const QString& abbreviation) { return abbreviation.contains(key); },
    };
    // Rules form the outer loop so that a weaker rule is tried only once a stronger one has failed
    // for all versions. With the loops swapped, "NLTS" would stop at an earlier "NLT".
    for (const auto& rule : rules) {
        for (const auto& version : data.versions) {
            if (rule(version->abbreviation.trimmed()))
                return version.get();
        }
    }
    return nullptr;
}

// Reads the export straight from the parser's events into records, checking every known key's
// JSON type on the way: an export holds tens of thousands of verses, and no document tree is built.
class ExportSax
{
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BibleData data;
    // Kept apart because "verses" and "data" may come in either order; which list counts is known
    // only once the whole export has been read.
    QList<BibleVerse> verses;
    QList<BibleVerse> dataVerses;
    bool hasVersions = false;
    // Set by the key alone, even when its value is null.
    bool hasVersesKey = false;
    // A fault inside "data", which only counts when "verses" is absent.
    std::optional<std::string> dataFault;
    std::string syntaxError;

    bool null() { return value(Kind::null, {}); }
    bool boolean(bool) { return value(Kind::boolean, {}); }
    // The unsigned copy means something only when v is not negative, and integer() reads it only
    // then.
    bool number_integer(Json::number_integer_t v) { return integer(v >= 0, qint64(v), quint64(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return integer(true, 0, v); }
    // The parser also reports integers too large for 64 bits here, so such a number in an integer
    // field fails as a wrong type.
    bool number_float(Json::number_float_t, const string_t&) { return value(Kind::real, {}); }
    bool string(string_t& v) { return value(Kind::text, v); }
    bool binary(binary_t&) { return value(Kind::real, {}); }

    bool start_object(std::size_t)
    {
        // Depth is checked before the frame is pushed. Each accepted container must then push
        // exactly one frame in value(), because close() pops one for each end event.
        enter();
        return value(Kind::object, {});
    }
    bool start_array(std::size_t)
    {
        enter();
        return value(Kind::array, {});
    }
    bool key(string_t& k)
    {
        // Holds the latest key at any depth. That is enough, because inside an object a key event
        // comes right before each value, and the list frames do not read it.
        m_key = k;
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        // Returning false makes sax_parse return false, and parse then reads this text. Type
        // faults do not pass here; they are thrown straight through the parser.
        syntaxError = e.what();
        return false;
    }

    // To be called once the parser has succeeded. A null "versions" counts as missing, and a fault
    // in "data" is raised only if no "verses" key was seen.
    void finish() const
    {
        if (!m_sawRoot)
            throw JsonTypeError("Bible export", "an object", Json());
        if (!hasVersions)
            throw JsonMissingKeyError("versions");
        if (!hasVersesKey && dataFault)
            throw BibleDataError(*dataFault);
    }

private:
    enum class Kind
    {
        null,
        boolean,
        integer,
        real,
        text,
        object,
        array
    };
    // What the innermost open container is. The "verses" and "data" lists have frames of their
    // own, so that faults and finished verses can be told apart by origin.
    enum class Frame
    {
        top,
        versions,
        version,
        copyright,
        verseList,
        dataList,
        verse,
        dataVerse,
        skip
    };

    // JsonTypeError takes a Json value, and with no document tree there is none to pass, so a
    // minimal value of the same type is built.
    static Json sample(Kind kind)
    {
        switch (kind) {
        case Kind::null:
            return nullptr;
        case Kind::boolean:
            return false;
        case Kind::integer:
            return 0;
        case Kind::real:
            return 0.5;
        case Kind::text:
            return "";
        case Kind::object:
            return Json::object();
        case Kind::array:
            return Json::array();
        }
        return nullptr;
    }

    void enter()
    {
        // The root counts as level 1 and skipped containers count too: with a limit of 256, the
        // 257th open container throws.
        if (++m_depth > BibleExportReader::kMaxNesting)
            throw BibleDataError("the Bible export nests deeper than " +
                                 std::to_string(BibleExportReader::kMaxNesting) + " levels");
    }

    bool close()
    {
        --m_depth;
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        // Records are filled field by field while their frame is open and stored on closing. The
        // reset afterwards matters: without it, a key absent from the next record could leave it
        // with an earlier record's value.
        if (frame == Frame::version) {
            data.versions.append(std::make_shared<BibleVersion>(std::move(m_version)));
            m_version = {};
        } else if (frame == Frame::copyright) {
            m_version.copyright = std::move(m_copyright);
            m_copyright = {};
        } else if (frame == Frame::verse || frame == Frame::dataVerse) {
            (frame == Frame::verse ? verses : dataVerses).append(std::move(m_verse));
            m_verse = {};
        }
        return true;
    }

    // A value in a place this reader does not use: containers are walked through and dropped.
    bool ignore(Kind kind)
    {
        // The skip frame gives the container's end event something to pop, and everything nested
        // in it is ignored in turn.
        if (kind == Kind::object || kind == Kind::array)
            m_frames.push_back(Frame::skip);
        return true;
    }

    [[noreturn]] void wrongType(const std::string& key, const std::string& expected, Kind kind) const
    {
        throw JsonTypeError(key, expected, sample(kind));
    }

    // Inside "data" a fault is remembered rather than raised: the list may never be used.
    bool fault(const std::string& key, const std::string& expected, Kind kind)
    {
        if (!inData())
            wrongType(key, expected, kind);
        // Only the first fault is kept. The bad value is then dropped and parsing goes on, so a
        // sound "verses" list can still be used.
        if (!dataFault)
            dataFault = JsonTypeError(key, expected, sample(kind)).what();
        return ignore(kind);
    }

    // Searches the whole stack because, for a bad field, the top frame is the verse and the list
    // lies beneath it.
    bool inData() const { return std::find(m_frames.cbegin(), m_frames.cend(), Frame::dataList) != m_frames.cend(); }

    QString text(const string_t& v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
    // Codes and version keys repeat on every verse: one shared string each.
    QString shared(const string_t& v)
    {
        // Looked up by the raw UTF-8, so a repeated value needs no new conversion, and the QString
        // copies share one buffer.
        auto it = m_shared.find(v);
        if (it == m_shared.end())
            it = m_shared.emplace(v, text(v)).first;
        return it->second;
    }

    bool integer(bool nonNegative, qint64 signedValue, quint64 unsignedValue)
    {
        // Must be set before value() runs, since intField reads it from there. 9223372036854775808
        // is one above the qint64 maximum: m_int stays empty, which matters only to fields that
        // store the number.
        m_int = nonNegative ? (unsignedValue > quint64(std::numeric_limits<qint64>::max())
                                   ? std::nullopt
                                   : std::optional<qint64>(qint64(unsignedValue)))
                            : std::optional<qint64>(signedValue);
        m_intOutOfRange = !m_int;
        return value(Kind::integer, {});
    }

    // A string field: text or null.
    bool stringField(Kind kind, const string_t& v, QString& target, bool share = false)
    {
        // Null leaves the target at its default, just like an absent key.
        if (kind == Kind::null)
            return true;
        if (kind != Kind::text)
            return fault(m_key, "text", kind);
        target = share ? shared(v) : text(v);
        return true;
    }

    bool intField(Kind kind, int& target)
    {
        if (kind == Kind::null)
            return true;
        if (kind != Kind::integer)
            return fault(m_key, "an integer", kind);
        // The flag is tested first because m_int is empty when it is set. 2147483648 fits m_int
        // but not an int, so it is a fault and does not wrap round.
        if (m_intOutOfRange || *m_int < std::numeric_limits<int>::min() || *m_int > std::numeric_limits<int>::max())
            return fault(m_key, "an integer within range", kind);
        target = int(*m_int);
        return true;
    }

    // Every scalar and every container start comes through here. The text v is filled only for
    // Kind::text.
    bool value(Kind kind, const string_t& v)
    {
        if (m_frames.empty()) {
            if (kind != Kind::object)
                wrongType("Bible export", "an object", kind);
            m_sawRoot = true;
            m_frames.push_back(Frame::top);
            return true;
        }
        switch (m_frames.back()) {
        case Frame::skip:
            return ignore(kind);
        case Frame::top:
            return topValue(kind);
        case Frame::versions:
            if (kind != Kind::object)
                wrongType("version", "an object", kind);
            m_frames.push_back(Frame::version);
            return true;
        case Frame::version:
            return versionValue(kind, v);
        case Frame::copyright:
            if (m_key == "text")
                return stringField(kind, v, m_copyright.text);
            if (m_key == "link") {
                // The link is checked for its type but not kept.
                QString unused;
                return stringField(kind, v, unused);
            }
            return ignore(kind);
        case Frame::verseList:
        case Frame::dataList:
            if (kind != Kind::object)
                return fault("verse", "an object", kind);
            // The verse's frame records which list it came from, and close() uses that to append
            // it to verses or dataVerses.
            m_frames.push_back(m_frames.back() == Frame::verseList ? Frame::verse : Frame::dataVerse);
            return true;
        case Frame::verse:
        case Frame::dataVerse:
            return verseValue(kind, v);
        }
        return true;
    }

    bool topValue(Kind kind)
    {
        if (m_key == "versions") {
            if (kind == Kind::null)
                return true;
            if (kind != Kind::array)
                wrongType(m_key, "a list", kind);
            hasVersions = true;
            m_frames.push_back(Frame::versions);
            return true;
        }
        // The counts are checked for type only; they are not compared with what is read.
        if (m_key == "versionCount" || m_key == "verseCount") {
            if (kind != Kind::null && kind != Kind::integer)
                wrongType(m_key, "an integer", kind);
            return true;
        }
        if (m_key == "exportedAt") {
            if (kind != Kind::null && kind != Kind::text)
                wrongType(m_key, "text", kind);
            return true;
        }
        if (m_key == "verses") {
            // Set before the null test, so "verses": null still wins over "data" and the result
            // has no verses.
            hasVersesKey = true;
            if (kind == Kind::null)
                return true;
            if (kind != Kind::array)
                wrongType(m_key, "a list", kind);
            m_frames.push_back(Frame::verseList);
            return true;
        }
        if (m_key == "data") {
            if (kind == Kind::null)
                return true;
            if (kind != Kind::array) {
                // Recorded by hand because fault() would throw here: the dataList frame is not on
                // the stack yet.
                if (!dataFault)
                    dataFault = JsonTypeError("data", "a list", sample(kind)).what();
                return ignore(kind);
            }
            m_frames.push_back(Frame::dataList);
            return true;
        }
        return ignore(kind);
    }

    bool versionValue(Kind kind, const string_t& v)
    {
        if (m_key == "_id")
            return stringField(kind, v, m_version.id);
        if (m_key == "abbreviation")
            return stringField(kind, v, m_version.abbreviation);
        if (m_key == "name")
            return stringField(kind, v, m_version.name);
        if (m_key == "language")
            return stringField(kind, v, m_version.language);
        if (m_key == "uuid") {
            QString unused;
            return stringField(kind, v, unused);
        }
        if (m_key == "copyright") {
            if (kind == Kind::null)
                return true;
            if (kind != Kind::object)
                wrongType(m_key, "an object", kind);
            m_frames.push_back(Frame::copyright);
            return true;
        }
        return ignore(kind);
    }

    bool verseValue(Kind kind, const string_t& v)
    {
        // Only values that repeat across verses are shared; verse text is converted afresh each
        // time.
        if (m_key == "bibleId")
            return stringField(kind, v, m_verse.bibleId, true);
        if (m_key == "bookName")
            return stringField(kind, v, m_verse.bookName, true);
        if (m_key == "text")
            return stringField(kind, v, m_verse.text);
        if (m_key == "chapter")
            return intField(kind, m_verse.chapter);
        if (m_key == "verse")
            return intField(kind, m_verse.verse);
        if (m_key == "bookId") {
            QString unused;
            return stringField(kind, v, unused, true);
        }
        return ignore(kind);
    }

    // Open containers, innermost last; empty before the root opens and after it closes.
    std::vector<Frame> m_frames;
    std::string m_key;
    int m_depth = 0;
    bool m_sawRoot = false;
    // The number of the latest integer event, to be read only while a Kind::integer value is
    // handled.
    std::optional<qint64> m_int;
    bool m_intOutOfRange = false;
    BibleVersion m_version;
    BibleCopyright m_copyright;
    BibleVerse m_verse;
    std::unordered_map<std::string, QString> m_shared;
};

} // namespace

// Verses keep their input order within each version.
qsizetype BibleExportReader::join(BibleData& data, QList<BibleVerse> verses, qsizetype* unmatched)
{
    QHash<QString, BibleVersion*> resolved;
    qsizetype matched = 0;
    qsizetype dropped = 0;
    for (BibleVerse& verse : verses) {
        const QString key = verse.bibleId.trimmed();
        auto it = resolved.find(key);
        // A null result is cached as well, so an unmatched key is not searched again. The raw
        // pointers stay valid because the version list does not change during the loop.
        if (it == resolved.end())
            it = resolved.insert(key, resolve(data, key));
        if (*it) {
            (*it)->verses.append(std::move(verse));
            ++matched;
        } else {
            ++dropped;
        }
    }
    if (unmatched)
        *unmatched = dropped;
    return matched;
}

BibleData BibleExportReader::parse(const QByteArray& utf8)
{
    // Repair can run on the raw JSON because no replacement in its table contains a quotation mark
    // or a backslash.
    const QByteArray text = repairBibleText(utf8);
    ExportSax reader;
    if (!Json::sax_parse(text.constData(), text.constData() + text.size(), &reader))
        throw BibleDataError("the Bible export is not JSON: " + reader.syntaxError);
    reader.finish();

    BibleData data = std::move(reader.data);
    // Entities are decoded only after parsing: in the raw JSON, &quot; would become a bare
    // quotation mark and end its string early. A reference that names no character throws, and the
    // whole parse fails.
    for (const auto& version : data.versions) {
        version->name = decodeHtmlEntities(version->name);
        if (version->copyright)
            version->copyright->text = decodeHtmlEntities(version->copyright->text);
    }
    QList<BibleVerse> verses = reader.hasVersesKey ? std::move(reader.verses) : std::move(reader.dataVerses);
    for (BibleVerse& verse : verses) {
        verse.bookName = decodeHtmlEntities(verse.bookName);
        verse.text = decodeHtmlEntities(verse.text);
    }
    qsizetype unmatched = 0;
    const qsizetype matched = join(data, std::move(verses), &unmatched);
    qCInfo(lcBible).noquote() << QStringLiteral("Matched %1 verses. Unmatched: %2").arg(matched).arg(unmatched);
    return data;
}

} // namespace orbek
