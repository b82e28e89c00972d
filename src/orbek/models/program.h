#pragma once

#include "common/json_read.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/models/plan_time.h"
#include "orbek/models/roster_item.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace orbek {

// The planning view of one cloud service. Built only by the cloud state, from a "services" row
// with its item and assignment rows; never changed in place.
struct Program
{
    Program(std::optional<QString> id, QString title, QDateTime createdAt, QDateTime updatedAt, QDateTime date,
            QTime startTime, std::optional<QTime> endTime, QList<ServiceItem> items, QList<RosterItem> roster,
            std::optional<Json> keynotes, bool isNote);

    std::optional<QString> id; // the "services" row; none for a program without one
    QString title;
    QDateTime createdAt; // when this object was built
    QDateTime updatedAt;
    QDateTime date;  // the service's start, local time; its day is the service day
    QTime startTime; // local hour and minute
    std::optional<QTime> endTime;
    QList<ServiceItem> items; // the plan without roster-kind items, in order
    QList<RosterItem> roster;
    std::optional<Json> keynotes; // the keynotes JSON list of the cloud row, kept as decoded
    bool isNote;                  // the row holds a notes document rather than a service
    // Whole days from the start's day to the end's day (1 for a service that ends after midnight).
    int endDayOffset = 0;
    // The member id stored as the service's worship leader, if any.
    std::optional<QString> worshipLeaderMemberId{};

    // The end as a plan time counted from the start's day (25:10 for 01:10 the next day).
    std::optional<PlanTime> endPlanTime() const
    {
        if (!endTime)
            return std::nullopt;
        return PlanTime(endTime->hour() + 24 * endDayOffset, endTime->minute());
    }

    // The same program with these keynotes; a null or missing list keeps the old one.
    Program copyWith(const std::optional<Json>& keynotes) const;

    bool operator==(const Program&) const = default;
};

} // namespace orbek
