/*
 * Converts a branch between its backend row and the model, and compares two branches by value. The
 * creation time is mandatory on reading and is written back, so a branch has to carry a valid one
 * before it is sent.
 */
#include "models/branch.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Branch Branch::fromJson(const Json& row)
{
    json::expectObject(row, "branch");
    Branch b;
    b.id = json::requireString(row, "id");
    b.organizationId = json::requireString(row, "organization_id");
    b.name = json::requireString(row, "name");
    b.createdAt = fields::requireDateTime(row, "created_at");
    b.acronym = json::readOptionalString(row, "acronym");
    b.contactMobile = json::readOptionalString(row, "contact_mobile");
    b.contactLandline = json::readOptionalString(row, "contact_landline");
    b.address = json::readOptionalString(row, "address");
    b.avatarUrl = json::readOptionalString(row, "avatar_url");
    // The pointer is null when there are no links to read, and the field then stays unset.
    // Otherwise the object is copied, so the branch does not depend on the row's lifetime.
    if (const Json* links = json::findObject(row, "social_media_links"))
        b.socialMediaLinks = *links;
    return b;
}

Json Branch::toJson() const
{
    using fields::value;
    Json j = Json::object();
    // The id is written even when empty, so a new branch needs its id before this is called.
    j["id"] = value(id);
    j["organization_id"] = value(organizationId);
    j["name"] = value(name);
    j["created_at"] = value(createdAt);
    j["acronym"] = value(acronym);
    j["contact_mobile"] = value(contactMobile);
    j["contact_landline"] = value(contactLandline);
    j["address"] = value(address);
    j["avatar_url"] = value(avatarUrl);
    j["social_media_links"] = value(socialMediaLinks);
    return j;
}

bool Branch::operator==(const Branch& o) const
{
    return id == o.id && organizationId == o.organizationId && name == o.name && sameDateTime(createdAt, o.createdAt) &&
           acronym == o.acronym && contactMobile == o.contactMobile && contactLandline == o.contactLandline &&
           address == o.address && avatarUrl == o.avatarUrl && socialMediaLinks == o.socialMediaLinks;
}

} // namespace orbek::models
