#pragma once

#include "common/json_read.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/models/plan_time.h"
#include "orbek/models/roster_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orbek {

// What a planning tab edits and saves: the title, the schedule and the plan's items and roster.
struct PlanFields
{
    QString title = QStringLiteral("New Service");
    std::optional<QDateTime> scheduledDate{}; // local; its day is the service day
    PlanTime startTime{};
    PlanTime endTime{}; // may pass 23 (the start + 2 h, not wrapped)
    QList<ServiceItem> items{};
    QList<RosterItem> roster{};

    // A new plan at `now`: "New Service", today, now, two hours later, nothing planned.
    static PlanFields defaults(const QDateTime& now);

    bool operator==(const PlanFields&) const = default;
};

// The plan keys of a service document's payload and the change snapshot.
namespace plan_document {

// The title a plan document shows: its file name without folders and extension.
QString titleFromPath(const QString& path);

// Reads "items", "roster", "scheduledDate", "scheduledTime" and "scheduledEndTime" into fields, in
// that order. Throws (JsonTypeError, std::invalid_argument) at the first entry it cannot read;
// what was read before stays in fields.
void readPayload(const Json& payload, PlanFields& fields);

// Sets the six plan keys of the payload; every other key stays as it is.
void writeKeys(Json& payload, const PlanFields& fields);

// "2026-03-09T10:30:00.000": local date-time, no zone.
QString scheduledDateText(const QDateTime& date);
// An ISO-8601 date or date-time (a zone is turned into local time); none when it does not parse.
std::optional<QDateTime> parseScheduledDate(const QString& text);

// The JSON text compared to tell whether the plan changed since it was loaded or saved.
QString snapshot(const PlanFields& fields);

} // namespace plan_document

} // namespace orbek
