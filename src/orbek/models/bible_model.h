#pragma once
// The records of a Bible export: versions, their verses and copyright notices, and a version as the
// download catalog offers it. Readers are strict about JSON types (a present, non-null value of the
// wrong type throws JsonTypeError); a missing or null key takes the default. Texts are kept as
// stored: the export reader repairs the text and decodes HTML entities.

#include "common/json_read.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orbek {

// A Bible file or text that cannot be read: too short, wrong key, bad padding or UTF-8, a bad
// character entity. Nothing partial is returned with it.
class BibleDataError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct BibleCopyright
{
    QString text;

    static BibleCopyright fromJson(const Json& value);
};

struct BibleVerse
{
    QString bibleId;  // names the version the verse belongs to (matched against abbreviations)
    QString bookName; // the book code, e.g. "JHN"
    int chapter = 0;
    int verse = 0;
    QString text;

    static BibleVerse fromJson(const Json& value);
};

struct BibleVersion
{
    BibleVersion() = default;
    BibleVersion(QString id, QString abbreviation, QString name, QString language,
                 std::optional<BibleCopyright> copyright = std::nullopt);

    QString id;
    QString abbreviation; // the key by which verses, files, the catalog and the user name a version
    QString name;
    QString language;
    std::optional<BibleCopyright> copyright;
    QList<BibleVerse> verses;

    // The not-found value of version lookups: all four strings empty.
    bool isEmpty() const { return id.isEmpty() && abbreviation.isEmpty() && name.isEmpty() && language.isEmpty(); }

    // The version object; its verse list starts empty.
    static BibleVersion fromJson(const Json& value);
};

// One parsed export. Versions are shared so that the one loaded copy keeps its identity while the
// list grows and shrinks.
struct BibleData
{
    QList<std::shared_ptr<BibleVersion>> versions;

    // The "versions" array (required) read into versions with empty verse lists; the other top-level
    // keys are checked for their type.
    static BibleData fromJson(const Json& value);
};

// A version as offered to the user: a row of the hosted catalog, or one known only locally.
struct BibleVersionInfo
{
    QString abbreviation;
    QString name;
    QString language = QStringLiteral("English");
    QString copyright;
    QString license;
    qint64 verseCount = 0;

    static BibleVersionInfo fromJson(const Json& value);
};

} // namespace orbek
