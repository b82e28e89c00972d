/*
 * Converts setlist rows to structs and back, makes edited copies, and compares and hashes
 * setlists. The two directions are not mirror images: reading takes the id and both timestamps,
 * while writing leaves out the timestamps and an empty id. A setlist read back from its own JSON
 * has therefore lost its times, and equality, which includes them, can fail.
 */
#include "models/setlist.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Setlist Setlist::fromJson(const Json& row)
{
    json::expectObject(row, "setlist");
    Setlist s;
    s.id = json::requireString(row, "id");
    s.name = json::requireString(row, "name");
    s.description = json::readOptionalString(row, "description");
    s.userId = json::requireString(row, "user_id");
    s.organizationId = json::requireString(row, "organization_id");
    s.visibility = json::readString(row, "visibility", QStringLiteral("private"));
    s.coverUrl = json::readOptionalString(row, "cover_url");
    s.createdAt = fields::readOptionalDateTime(row, "created_at");
    s.updatedAt = fields::readOptionalDateTime(row, "updated_at");
    return s;
}

Json Setlist::toJson() const
{
    using fields::value;
    Json j = Json::object();
    // An empty id would otherwise be sent as a real value. The result has no "id" key, so fromJson
    // would refuse it.
    if (!id.isEmpty())
        j["id"] = value(id);
    j["name"] = value(name);
    j["description"] = value(description);
    j["user_id"] = value(userId);
    j["organization_id"] = value(organizationId);
    j["visibility"] = value(visibility);
    j["cover_url"] = value(coverUrl);
    return j;
}

Setlist Setlist::copyWith(const QString& newName, const QString& newVisibility,
                          const std::optional<QString>& newDescription) const
{
    // Starts from a full copy, so the id, owner and timestamps carry over and the result still
    // stands for the same row.
    Setlist copy = *this;
    copy.name = newName;
    copy.visibility = newVisibility;
    // nullopt means "keep", so this method cannot remove a description; passing an empty text
    // blanks it instead.
    if (newDescription)
        copy.description = newDescription;
    return copy;
}

bool Setlist::operator==(const Setlist& o) const
{
    return id == o.id && name == o.name && description == o.description && userId == o.userId &&
           organizationId == o.organizationId && visibility == o.visibility && coverUrl == o.coverUrl &&
           sameDateTime(createdAt, o.createdAt) && sameDateTime(updatedAt, o.updatedAt);
}

// An absent timestamp still mixes in a fixed constant, so each field takes its turn whether or not
// it is set.
size_t qHash(const Setlist& s, size_t seed)
{
    return fields::Hasher(seed)
        .add(s.id)
        .add(s.name)
        .add(s.description)
        .add(s.userId)
        .add(s.organizationId)
        .add(s.visibility)
        .add(s.coverUrl)
        .add(s.createdAt)
        .add(s.updatedAt)
        .result();
}

} // namespace orbek::models
