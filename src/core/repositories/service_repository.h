#pragma once

#include "common/json_read.h"
#include "models/service.h"
#include "models/service_assignment.h"
#include "models/service_item.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

class BackendClient;

// Service programs: "services" with their "service_items" and "service_assignments". Stateless;
// failures arrive as BackendError through the future unless an operation says otherwise.
class ServiceRepository
{
public:
    explicit ServiceRepository(BackendClient& client) : m_client(client) {}

    // Services dated from..to (both as given, ISO-8601 without conversion), newest first. Only the
    // given organisations when the list is not empty; only the branch when given, else only services
    // of the whole organisation when strictBranchNull.
    QFuture<QList<models::Service>> getServices(const QDateTime& from, const QDateTime& to,
                                                const std::optional<QString>& branchId = std::nullopt,
                                                const QStringList& organizationIds = {},
                                                bool strictBranchNull = false) const;
    QFuture<std::optional<models::Service>> getService(const QString& id) const;
    // Descending "order_index": a caller that wants the plan's order sorts them.
    QFuture<QList<models::ServiceItem>> getServiceItems(const QString& serviceId) const;
    QFuture<QList<models::ServiceAssignment>> getServiceAssignments(const QString& serviceId) const;

    QFuture<models::Service> createService(const QString& title, const QDateTime& date,
                                           const std::optional<QDateTime>& endTime,
                                           const std::optional<QString>& worshipLeaderId, const QString& organizationId,
                                           const std::optional<QString>& branchId) const;
    // Writes the row's columns; "keynotes" only when the service carries keynotes.
    QFuture<void> updateService(const models::Service& service) const;
    QFuture<void> createServiceItem(const models::ServiceItem& item) const;
    QFuture<void> createServiceAssignment(const models::ServiceAssignment& assignment) const;
    QFuture<void> deleteServiceItem(const QString& id) const;
    QFuture<void> deleteServiceAssignment(const QString& id) const;

    // Writes the service row and replaces all its items and assignments in one backend transaction
    // (remote procedure "update_service_program"): a failure leaves the stored service as it was.
    // The ids and service ids of the items and assignments are not sent. Returns the written row.
    QFuture<models::Service> updateServiceProgram(const models::Service& service,
                                                  const QList<models::ServiceItem>& items,
                                                  const QList<models::ServiceAssignment>& assignments) const;

    // The last uses of a song under a worship leader, one per distinct key and sequence, most recent
    // first: [{"key", "sequence", "date"}]. Never fails: a failure is logged and gives an empty list.
    QFuture<QList<Json>> getSongUsageHistory(const QString& songId, const QString& worshipLeaderId) const;
    // Step 3 of the history over the rows received (exposed for tests).
    static QList<Json> usageHistoryFromRows(const Json& rows);

    // The columns of a service row as written by updateService and updateServiceProgram.
    static Json serviceColumns(const models::Service& service);

private:
    BackendClient& m_client;
};

} // namespace orbek
