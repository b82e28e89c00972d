/*
 * Reads and writes the rows that tie a member to a role in a service, and hashes them. The four
 * texts that identify the assignment are required, while the confirmation and the team have
 * defaults, so a sparse row still loads.
 */
#include "models/service_assignment.h"

#include "models/row_fields.h"

namespace orbek::models {

ServiceAssignment ServiceAssignment::fromJson(const Json& row)
{
    json::expectObject(row, "service assignment");
    ServiceAssignment a;
    a.id = json::requireString(row, "id");
    a.serviceId = json::requireString(row, "service_id");
    a.memberId = json::requireString(row, "member_id");
    a.roleName = json::requireString(row, "role_name");
    // Without the key the assignment counts as unconfirmed.
    a.confirmed = json::readBool(row, "confirmed", false);
    a.teamName = json::readString(row, "team_name", QStringLiteral("General"));
    return a;
}

Json ServiceAssignment::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["service_id"] = value(serviceId);
    j["member_id"] = value(memberId);
    j["role_name"] = value(roleName);
    j["confirmed"] = confirmed;
    j["team_name"] = value(teamName);
    return j;
}

// Covers the same fields as the defaulted operator==, so equal assignments hash alike.
size_t qHash(const ServiceAssignment& a, size_t seed)
{
    return fields::Hasher(seed)
        .add(a.id)
        .add(a.serviceId)
        .add(a.memberId)
        .add(a.roleName)
        .add(int(a.confirmed))
        .add(a.teamName)
        .result();
}

} // namespace orbek::models
