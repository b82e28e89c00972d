#pragma once

#include "common/json_read.h"
#include "models/branch.h"
#include "models/organization.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace orbek {

class BackendClient;

// Organisations, branches and memberships of the signed-in user. Stateless; failures arrive as
// BackendError through the future unless an operation says otherwise.
class OrganizationRepository
{
public:
    explicit OrganizationRepository(BackendClient& client) : m_client(client) {}

    // The organisation of the user's first membership row; none without a user, row or organisation.
    QFuture<std::optional<models::Organization>> getUserOrganization() const;
    // Every organisation the user belongs to, each once, in the order of their first membership row.
    QFuture<QList<models::Organization>> getUserOrganizations() const;
    QFuture<QList<models::Branch>> getBranches(const QString& organizationId) const;
    // The user's membership rows in the organisation: {"branch_id", "role", "ministry_roles"}.
    QFuture<QList<Json>> getUserBranchData(const QString& organizationId) const;
    // Whether the user may use the program in the organisation: {"role", "is_multimedia",
    // "multimedia_scope", "can_upload_service", "branch_id", "allowed"}, or none without a user or
    // membership row. Never fails: a failure is logged and gives none.
    QFuture<std::optional<Json>> getOrbekAccessInfo(const QString& organizationId) const;
    // Members with their profile embedded under "profile".
    QFuture<QList<Json>> getOrganizationMembersHelper(const QString& organizationId) const;
    QFuture<QList<Json>> getBranchMembersHelper(const QString& branchId) const;

    // The access rule over membership rows, in the order received (exposed for tests).
    static std::optional<Json> accessInfoFromRows(const Json& rows);

    static const QString kMemberSelect;

private:
    BackendClient& m_client;
};

} // namespace orbek
