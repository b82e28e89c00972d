#pragma once
// The records of a Bible export (versions, their verses and copyright notices; BibleExportReader
// reads them) and a version as the download catalog offers it. A missing or null field takes the
// default given here.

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
};

struct BibleVerse
{
    QString bibleId;  // names the version the verse belongs to (matched against abbreviations)
    QString bookName; // the book code, e.g. "JHN"
    int chapter = 0;
    int verse = 0;
    QString text;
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
};

// One parsed export. Versions are shared so that the one loaded copy keeps its identity while the
// list grows and shrinks.
struct BibleData
{
    QList<std::shared_ptr<BibleVersion>> versions;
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

    // A catalog row; "enabled" must be a boolean when present and is not kept. Throws JsonTypeError
    // for a value of the wrong JSON type.
    static BibleVersionInfo fromJson(const Json& value);
};

} // namespace orbek
