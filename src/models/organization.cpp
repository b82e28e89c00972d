/*
 * Converts one organisation row between JSON and a struct, and compares two such structs. Reading
 * checks that the row is an object, then fills the fields one by one, and the first bad field ends
 * it with an exception, so no half-filled record gets out. Writing uses the same keys through the
 * shared value() overloads, which turn absent optionals into null.
 */
#include "models/organization.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Organization Organization::fromJson(const Json& row)
{
    json::expectObject(row, "organization");
    Organization o;
    o.id = json::requireString(row, "id");
    o.name = json::requireString(row, "name");
    o.ownerId = json::requireString(row, "owner_id");
    // The one date here is mandatory: a missing or null "created_at" throws just as a missing id
    // does.
    o.createdAt = fields::requireDateTime(row, "created_at");
    o.status = json::readString(row, "status", QStringLiteral("pending"));
    o.acronym = json::readOptionalString(row, "acronym");
    o.contactMobile = json::readOptionalString(row, "contact_mobile");
    o.contactLandline = json::readOptionalString(row, "contact_landline");
    o.location = json::readOptionalString(row, "location");
    o.avatarUrl = json::readOptionalString(row, "avatar_url");
    o.website = json::readOptionalString(row, "website");
    // Without links the optional stays empty, and toJson writes null rather than an empty object.
    if (const Json* links = json::findObject(row, "social_media_links"))
        o.socialMediaLinks = *links;
    return o;
}

Json Organization::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["name"] = value(name);
    j["owner_id"] = value(ownerId);
    // An invalid date, as in a default-made Organization, is written as null, which fromJson would
    // refuse.
    j["created_at"] = value(createdAt);
    j["status"] = value(status);
    j["acronym"] = value(acronym);
    j["contact_mobile"] = value(contactMobile);
    j["contact_landline"] = value(contactLandline);
    j["location"] = value(location);
    j["avatar_url"] = value(avatarUrl);
    j["website"] = value(website);
    j["social_media_links"] = value(socialMediaLinks);
    return j;
}

// Written out by hand because a defaulted comparison would use QDateTime's own ==, which ignores
// whether a time is local or UTC. A new field must be added here too.
bool Organization::operator==(const Organization& o) const
{
    return id == o.id && name == o.name && ownerId == o.ownerId && sameDateTime(createdAt, o.createdAt) &&
           status == o.status && acronym == o.acronym && contactMobile == o.contactMobile &&
           contactLandline == o.contactLandline && location == o.location && avatarUrl == o.avatarUrl &&
           website == o.website && socialMediaLinks == o.socialMediaLinks;
}

} // namespace orbek::models
