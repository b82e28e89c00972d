/*
 * Converts profile rows between JSON and a struct and compares profiles field by field. Only the
 * id is required; the role has a default and everything else may be absent, so a nearly empty
 * profile still loads.
 */
#include "models/user_profile.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

UserProfile UserProfile::fromJson(const Json& row)
{
    json::expectObject(row, "profile");
    UserProfile p;
    p.id = json::requireString(row, "id");
    p.username = json::readOptionalString(row, "username");
    p.avatarUrl = json::readOptionalString(row, "avatar_url");
    p.fullName = json::readOptionalString(row, "full_name");
    p.address = json::readOptionalString(row, "address");
    p.contactNumber = json::readOptionalString(row, "contact_number");
    p.songContributorStatus = json::readOptionalString(row, "song_contributor_status");
    // A plain date such as "1990-05-17" becomes local midnight and is written as
    // "1990-05-17T00:00:00.000" without "Z", so the day does not shift for a reader in another
    // time zone.
    p.birthday = fields::readOptionalDateTime(row, "birthday");
    p.role = json::readString(row, "role", QStringLiteral("normal"));
    return p;
}

Json UserProfile::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["username"] = value(username);
    j["avatar_url"] = value(avatarUrl);
    j["full_name"] = value(fullName);
    j["address"] = value(address);
    j["contact_number"] = value(contactNumber);
    j["song_contributor_status"] = value(songContributorStatus);
    j["birthday"] = value(birthday);
    j["role"] = value(role);
    return j;
}

// The birthday needs sameDateTime because local midnight and the same moment in UTC can fall on
// different days, yet QDateTime's == calls them equal.
bool UserProfile::operator==(const UserProfile& o) const
{
    return id == o.id && username == o.username && avatarUrl == o.avatarUrl && fullName == o.fullName &&
           address == o.address && contactNumber == o.contactNumber &&
           songContributorStatus == o.songContributorStatus && sameDateTime(birthday, o.birthday) && role == o.role;
}

} // namespace orbek::models
