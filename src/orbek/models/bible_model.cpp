/*
 * Builds version records for the Bible export and the download catalog, applying defaults and type
 * checks to catalog rows as they are read.
 */
#include "orbek/models/bible_model.h"

#include <nlohmann/json.hpp>

namespace orbek {

// Inside the initialisers each name means the parameter, which was taken by value and can be moved
// into the member.
BibleVersion::BibleVersion(QString id, QString abbreviation, QString name, QString language,
                           std::optional<BibleCopyright> copyright)
    : id(std::move(id)), abbreviation(std::move(abbreviation)), name(std::move(name)), language(std::move(language)),
      copyright(std::move(copyright))
{
}

BibleVersionInfo BibleVersionInfo::fromJson(const Json& value)
{
    json::expectObject(value, "catalog row");
    // Called for its type check; the result is dropped.
    json::readBool(value, "enabled", true);
    BibleVersionInfo info;
    info.abbreviation = json::readString(value, "abbreviation");
    info.name = json::readString(value, "name");
    info.language = json::readString(value, "language", QStringLiteral("English"));
    info.copyright = json::readString(value, "copyright");
    info.license = json::readString(value, "license");
    info.verseCount = json::readInt(value, "verse_count");
    return info;
}

} // namespace orbek
