/*
 * Stores and loads services with their items and assignments, and looks up how a song was used
 * before. Model objects are turned into column sets by small helpers that fix how dates, absent
 * values and ids are sent, and answers are decoded back into models. Items and assignments can be
 * added or removed singly, or sent together with their service through updateServiceProgram. The
 * song history comes back as Json entries reduced to distinct combinations.
 */
#include "core/repositories/service_repository.h"

#include "common/log_categories.h"
#include "core/backend_client.h"
#include "core/repositories/repository_support.h"
#include "models/iso_time.h"

#include <QDebug>
#include <QSet>

namespace orbek {

using models::Service;
using models::ServiceAssignment;
using models::ServiceItem;

namespace {

// Dates are written in UTC, so 19:00 at UTC+2 is sent as 17:00. An invalid date becomes null
// instead of a meaningless text.
Json utcText(const QDateTime& value)
{
    if (!value.isValid())
        return nullptr;
    return json::toStd(models::formatIsoDateTime(value.toUTC()));
}

// An absent time and an invalid one both end as null, since a present value still passes through
// the check above.
Json utcText(const std::optional<QDateTime>& value)
{
    return value ? utcText(*value) : Json(nullptr);
}

// Only an absent value becomes null; an empty string is sent as an empty string.
Json text(const std::optional<QString>& value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

// The id is removed even when the item has one, so an insert adds a new row instead of naming an
// existing one. Erasing a missing key does nothing.
Json itemColumns(const ServiceItem& item)
{
    Json row = item.toJson();
    row.erase("id");
    return row;
}

Json assignmentColumns(const ServiceAssignment& assignment)
{
    Json row = assignment.toJson();
    row.erase("id");
    return row;
}

} // namespace

// Both ends of the date range are included. An empty organizationIds adds no organisation filter.
QFuture<QList<Service>> ServiceRepository::getServices(const QDateTime& from, const QDateTime& to,
                                                       const std::optional<QString>& branchId,
                                                       const QStringList& organizationIds, bool strictBranchNull) const
{
    QueryBuilder query = m_client.from(QStringLiteral("services"));
    query.select(QStringLiteral("*"))
        .gte(QStringLiteral("date"), models::formatIsoDateTime(from))
        .lte(QStringLiteral("date"), models::formatIsoDateTime(to));
    if (!organizationIds.isEmpty())
        query.in(QStringLiteral("organization_id"), organizationIds);
    // Three cases: a given branch selects its services, no branch with strictBranchNull selects
    // services that belong to no branch, and no branch without it leaves the branch open. The flag
    // has no effect when a branch is given.
    if (branchId)
        query.eq(QStringLiteral("branch_id"), *branchId);
    else if (strictBranchNull)
        query.isNull(QStringLiteral("branch_id"));
    query.order(QStringLiteral("date"));
    return query.execute().then(&m_client, [](const Json& rows) { return repo::rowsAs<Service>(rows); });
}

QFuture<std::optional<Service>> ServiceRepository::getService(const QString& id) const
{
    return m_client.from(QStringLiteral("services"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("id"), id)
        .maybeSingle()
        .then(&m_client, [](const Json& row) -> std::optional<Service> {
            // An unknown id is an ordinary result here, so it gives none instead of a failure.
            if (row.is_null())
                return std::nullopt;
            return repo::decode([&] { return Service::fromJson(row); });
        });
}

QFuture<QList<ServiceItem>> ServiceRepository::getServiceItems(const QString& serviceId) const
{
    return m_client.from(QStringLiteral("service_items"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("service_id"), serviceId)
        .order(QStringLiteral("order_index"))
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<ServiceItem>(rows); });
}

QFuture<QList<ServiceAssignment>> ServiceRepository::getServiceAssignments(const QString& serviceId) const
{
    return m_client.from(QStringLiteral("service_assignments"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("service_id"), serviceId)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<ServiceAssignment>(rows); });
}

QFuture<Service> ServiceRepository::createService(const QString& title, const QDateTime& date,
                                                  const std::optional<QDateTime>& endTime,
                                                  const std::optional<QString>& worshipLeaderId,
                                                  const QString& organizationId,
                                                  const std::optional<QString>& branchId) const
{
    Json row = Json::object();
    row["date"] = utcText(date);
    row["title"] = json::toStd(title);
    row["worship_leader_id"] = text(worshipLeaderId);
    row["end_time"] = utcText(endTime);
    row["organization_id"] = json::toStd(organizationId);
    row["branch_id"] = text(branchId);
    // serviceColumns leaves this column out, so updateService does not change it later.
    row["is_note"] = false;
    return m_client.from(QStringLiteral("services"))
        .insert(row)
        .select(QStringLiteral("*"))
        .single()
        .then(&m_client,
              [](const Json& inserted) { return repo::decode([&] { return Service::fromJson(inserted); }); });
}

// Absent optional values are sent as null and so clear the stored column in updateService. Pass a
// complete service, not just the changed fields. The id is not among the columns; callers send it
// separately.
Json ServiceRepository::serviceColumns(const Service& service)
{
    Json row = Json::object();
    row["date"] = utcText(service.date);
    row["title"] = json::toStd(service.title);
    row["worship_leader_id"] = text(service.worshipLeaderId);
    row["end_time"] = utcText(service.endTime);
    row["organization_id"] = text(service.organizationId);
    row["branch_id"] = text(service.branchId);
    // The exception to that rule: absent keynotes are left out, so updateService keeps the stored
    // ones.
    if (service.keynotes)
        row["keynotes"] = *service.keynotes;
    return row;
}

QFuture<void> ServiceRepository::updateService(const Service& service) const
{
    return m_client.from(QStringLiteral("services"))
        .update(serviceColumns(service))
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), service.id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

// The new row is not handed back, so a caller that needs its id has to load the items again. The
// item must carry its service_id, which is sent as part of the row.
QFuture<void> ServiceRepository::createServiceItem(const ServiceItem& item) const
{
    return m_client.from(QStringLiteral("service_items"))
        .insert(itemColumns(item))
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> ServiceRepository::createServiceAssignment(const ServiceAssignment& assignment) const
{
    return m_client.from(QStringLiteral("service_assignments"))
        .insert(assignmentColumns(assignment))
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> ServiceRepository::deleteServiceItem(const QString& id) const
{
    return m_client.from(QStringLiteral("service_items"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> ServiceRepository::deleteServiceAssignment(const QString& id) const
{
    return m_client.from(QStringLiteral("service_assignments"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

// Sends the service and both lists in one request, so the program does not have to order or undo
// separate saves. The ids of items and assignments are not sent, so the backend cannot match them
// to stored rows by id.
QFuture<Service> ServiceRepository::updateServiceProgram(const Service& service, const QList<ServiceItem>& items,
                                                         const QList<ServiceAssignment>& assignments) const
{
    // Started as an array so that an empty list is sent as [] and not as null.
    Json itemRows = Json::array();
    for (const ServiceItem& item : items) {
        Json row = itemColumns(item);
        // The service is named once, by p_service_id; a differing service_id inside an item has no
        // influence.
        row.erase("service_id");
        itemRows.push_back(std::move(row));
    }
    Json assignmentRows = Json::array();
    for (const ServiceAssignment& assignment : assignments) {
        Json row = assignmentColumns(assignment);
        row.erase("service_id");
        assignmentRows.push_back(std::move(row));
    }
    Json args = Json::object();
    args["p_service_id"] = json::toStd(service.id);
    args["p_service"] = serviceColumns(service);
    args["p_items"] = std::move(itemRows);
    args["p_assignments"] = std::move(assignmentRows);
    return m_client.rpc(QStringLiteral("update_service_program"), args).then(&m_client, [](const Json& row) {
        return repo::decode([&] { return Service::fromJson(row); });
    });
}

// Keeps the first row of each key and sequence pair, in the order received. Rows G/V1, G/V1 and A
// without a sequence give two entries, G/V1 and A. Rows without a key are skipped, and an absent
// sequence counts as equal to an empty one.
QList<Json> ServiceRepository::usageHistoryFromRows(const Json& rows)
{
    QList<Json> out;
    QSet<QString> seen;
    for (const Json& row : repo::rowsAsMaps(rows)) {
        const std::optional<QString> key = json::readOptionalString(row, "key");
        if (!key)
            continue;
        const std::optional<QString> sequence = json::readOptionalString(row, "sequence");
        const QString pair = *key + QLatin1Char('|') + sequence.value_or(QString());
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        const Json* service = json::findObject(row, "services");
        Json entry = Json::object();
        entry["key"] = json::toStd(*key);
        entry["sequence"] = text(sequence);
        // An entry without a service date is kept with null, as the key and sequence are still of
        // use.
        entry["date"] = service && service->contains("date") ? (*service)["date"] : Json(nullptr);
        out.append(std::move(entry));
    }
    return out;
}

// "!inner" makes the leader filter drop the items themselves; with a plain embed they would stay,
// with an empty service, and use up the limit. The limit counts rows before repeated pairs are
// removed, so 20 rows with 5 distinct pairs give 5 entries.
QFuture<QList<Json>> ServiceRepository::getSongUsageHistory(const QString& songId, const QString& worshipLeaderId) const
{
    // Without both ids there is nothing to look up, so no request is made.
    if (songId.isEmpty() || worshipLeaderId.isEmpty())
        return repo::ready(QList<Json>());
    // The rows are ordered by their service's date: an order on the embedded table alone would sort
    // inside each one-row embed and leave the top-level rows (and so the 20 kept) unordered.
    return m_client.from(QStringLiteral("service_items"))
        .select(QStringLiteral("key, sequence, services!inner(date, worship_leader_id)"))
        .eq(QStringLiteral("song_id"), songId)
        .eq(QStringLiteral("services.worship_leader_id"), worshipLeaderId)
        .orderByRelated(QStringLiteral("services"), QStringLiteral("date"))
        .limit(20)
        .execute()
        .then(&m_client, [](const Json& rows) { return usageHistoryFromRows(rows); })
        .onFailed(&m_client, [](const std::exception& error) {
            // A failed lookup looks like an empty history to the caller; only this warning tells
            // them apart.
            qCWarning(lcBackend).noquote()
                << "[ServiceRepository] Error fetching song history: " + QString::fromUtf8(error.what());
            return QList<Json>();
        });
}

} // namespace orbek
