#pragma once

#include "common/json_read.h"

#include <QString>

namespace orbek::models {

// One row of "service_assignments": a member in a role of a service.
struct ServiceAssignment
{
    QString id{};
    QString serviceId{};
    QString memberId{}; // id of an "organization_members" row
    QString roleName{};
    bool confirmed = false;
    QString teamName = QStringLiteral("General");

    // Throws JsonMissingKeyError / JsonTypeError.
    static ServiceAssignment fromJson(const Json& row);
    // Every key, in field order.
    Json toJson() const;

    bool operator==(const ServiceAssignment&) const = default;
};

size_t qHash(const ServiceAssignment& assignment, size_t seed = 0);

} // namespace orbek::models
