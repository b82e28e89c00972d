/*
 * Maps a service row to a struct and back, and supplies the equality and hash that let services be
 * compared and used as keys. Reading demands an id, a start date and a title; the rest may be
 * absent. Dates pass through the shared ISO-8601 helpers in both directions, so a local time stays
 * local and a zoned one is written as UTC.
 */
#include "models/service.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Service Service::fromJson(const Json& row)
{
    json::expectObject(row, "service");
    Service s;
    s.id = json::requireString(row, "id");
    s.date = fields::requireDateTime(row, "date");
    s.title = json::requireString(row, "title");
    s.worshipLeaderId = json::readOptionalString(row, "worship_leader_id");
    s.endTime = fields::readOptionalDateTime(row, "end_time");
    s.organizationId = json::readOptionalString(row, "organization_id");
    s.branchId = json::readOptionalString(row, "branch_id");
    if (const Json* keynotes = json::findArray(row, "keynotes"))
        s.keynotes = *keynotes;
    s.isNote = json::readBool(row, "is_note", false);
    return s;
}

Json Service::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["date"] = value(date);
    j["title"] = value(title);
    j["worship_leader_id"] = value(worshipLeaderId);
    j["end_time"] = value(endTime);
    j["organization_id"] = value(organizationId);
    j["branch_id"] = value(branchId);
    j["keynotes"] = value(keynotes);
    // Assigned directly because value() has no overload for bool.
    j["is_note"] = isNote;
    return j;
}

// Dates go through sameDateTime, so two services at the same moment differ if one is held as local
// time and the other as UTC.
bool Service::operator==(const Service& o) const
{
    return id == o.id && sameDateTime(date, o.date) && title == o.title && worshipLeaderId == o.worshipLeaderId &&
           sameDateTime(endTime, o.endTime) && organizationId == o.organizationId && branchId == o.branchId &&
           keynotes == o.keynotes && isNote == o.isNote;
}

// Each step mixes into the running hash, so the order of the fields matters. Any field hashed here
// must also be compared in operator==, or equal services could hash apart.
size_t qHash(const Service& s, size_t seed)
{
    return fields::Hasher(seed)
        .add(s.id)
        .add(s.date)
        .add(s.title)
        .add(s.worshipLeaderId)
        .add(s.endTime)
        .add(s.organizationId)
        .add(s.branchId)
        .add(int(s.isNote))
        .result();
}

} // namespace orbek::models
