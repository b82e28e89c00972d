#pragma once

#include "common/json_read.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orbek::models {

// One row of "service_items". The planning view's item is orbek::ServiceItem
// (orbek/models/plan_service_item.h).
struct ServiceItem
{
    QString id{};
    QString serviceId{};
    QString title{};
    // "song", "reading", "prayer", "sermon", "roster" or "generic" (see serviceItemTypeCloudWord).
    QString type = QStringLiteral("generic");
    std::optional<QString> description{};
    std::optional<qint64> durationSeconds{};
    qint64 orderIndex = 0; // -1 for a role without assignees
    std::optional<QString> songId{};
    std::optional<QString> assignedTo{}; // id of an "organization_members" row
    // The members assigned after the first ("assigned_to"), in order; "extra_assignees".
    QStringList extraAssignees{};
    std::optional<QString> key{};
    std::optional<QString> sequence{};

    // Throws JsonMissingKeyError / JsonTypeError; the two integers take any number's integer part.
    static ServiceItem fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    bool operator==(const ServiceItem&) const = default;
};

size_t qHash(const ServiceItem& item, size_t seed = 0);

} // namespace orbek::models
