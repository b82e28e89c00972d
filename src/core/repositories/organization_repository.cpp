/*
 * Reads organisations, branches and membership rows, and decides from the latter whether the
 * signed-in user may use the program. The calls about the user look up the id first and answer
 * with an empty result, without a request, when nobody is signed in. Organisations and branches
 * become model objects, while membership rows stay Json, so their keys are exactly the columns
 * named in select(). The access decision is a static function over rows, separate from the request
 * that fetches them.
 */
#include "core/repositories/organization_repository.h"

#include "common/log_categories.h"
#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

#include <QDebug>
#include <QSet>

namespace orbek {

using models::Branch;
using models::Organization;

// Shared by both member lists so that their rows have the same shape. A column not named here does
// not reach the callers.
const QString OrganizationRepository::kMemberSelect =
    QStringLiteral("id, user_id, role, ministry_roles, tags, notes, "
                   "profile:profiles(username, full_name, avatar_url, birthday, contact_number, address)");

QFuture<std::optional<Organization>> OrganizationRepository::getUserOrganization() const
{
    const QString userId = repo::signedInUserId(m_client);
    if (userId.isEmpty())
        return repo::ready(std::optional<Organization>());
    // The membership row is only the way to the organisation, which is embedded under
    // "organization". limit(1) comes before maybeSingle() because a user may have several
    // memberships and a single row is expected.
    return m_client.from(QStringLiteral("organization_members"))
        .select(QStringLiteral("organization:organizations(*)"))
        .eq(QStringLiteral("user_id"), userId)
        .limit(1)
        .maybeSingle()
        .then(&m_client, [](const Json& row) -> std::optional<Organization> {
            // No membership row leaves something other than an object here, which means none
            // rather than a failure.
            if (!row.is_object())
                return std::nullopt;
            const auto it = row.find("organization");
            if (it == row.end() || it->is_null())
                return std::nullopt;
            return repo::decode([&] { return Organization::fromJson(*it); });
        });
}

QFuture<QList<Organization>> OrganizationRepository::getUserOrganizations() const
{
    const QString userId = repo::signedInUserId(m_client);
    if (userId.isEmpty())
        return repo::ready(QList<Organization>());
    return m_client.from(QStringLiteral("organization_members"))
        .select(QStringLiteral("organization:organizations(*)"))
        .eq(QStringLiteral("user_id"), userId)
        .execute()
        .then(&m_client, [](const Json& rows) {
            QList<Organization> out;
            // Several membership rows can lead to the same organisation. The set remembers the ids
            // while the list keeps the order: rows for A, B, A give A, B.
            QSet<QString> seen;
            for (const Json& row : repo::rowsAsMaps(rows)) {
                const auto it = row.find("organization");
                // A membership without an organisation is skipped, but an organisation that cannot
                // be read fails the whole list.
                if (it == row.end() || it->is_null())
                    continue;
                Organization organization = repo::decode([&] { return Organization::fromJson(*it); });
                if (seen.contains(organization.id))
                    continue;
                seen.insert(organization.id);
                out.append(std::move(organization));
            }
            return out;
        });
}

QFuture<QList<Branch>> OrganizationRepository::getBranches(const QString& organizationId) const
{
    return m_client.from(QStringLiteral("branches"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("organization_id"), organizationId)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Branch>(rows); });
}

QFuture<QList<Json>> OrganizationRepository::getUserBranchData(const QString& organizationId) const
{
    const QString userId = repo::signedInUserId(m_client);
    if (userId.isEmpty())
        return repo::ready(QList<Json>());
    // Filtered by user and organisation together, so the rows are the user's own; there can be
    // more than one, with different branches and roles.
    return m_client.from(QStringLiteral("organization_members"))
        .select(QStringLiteral("branch_id, role, ministry_roles"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("organization_id"), organizationId)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAsMaps(rows); });
}

// A row without the list counts as having no ministry roles. An entry that is not a string throws
// instead of being skipped, so a malformed row is not mistaken for one without roles.
static QStringList ministryRolesOf(const Json& row)
{
    QStringList out;
    const Json* roles = json::findArray(row, "ministry_roles");
    if (!roles)
        return out;
    for (const Json& role : *roles) {
        if (!role.is_string())
            throw JsonTypeError("ministry_roles", "a list of strings", role);
        out << QString::fromStdString(role.get<std::string>());
    }
    return out;
}

// The first row that grants access decides alone; later rows are not read and nothing is merged.
// For a "member" row without ministry roles followed by an "admin" row of branch "b2", the answer
// has role "admin", branch "b2" and allowed true. The order of the rows therefore matters when
// several would grant access. A malformed row reached before the decision throws.
std::optional<Json> OrganizationRepository::accessInfoFromRows(const Json& rows)
{
    if (!rows.is_array() || rows.empty())
        return std::nullopt;
    for (const Json& row : rows) {
        const QString role = json::readOptionalString(row, "role").value_or(QString());
        bool global = false;
        bool local = false;
        for (const QString& ministry : ministryRolesOf(row)) {
            // Ministry names are compared without regard to case, unlike the roles below:
            // "Multimedia" counts, while the role "Admin" does not.
            const QString lower = ministry.toLower();
            global = global || lower == QLatin1String("multimedia");
            local = local || lower == QLatin1String("multimedia (local)");
        }
        const bool multimedia = global || local;
        // Global wins when a row has both names. A manager with neither gets a null scope and
        // is_multimedia false, yet is still allowed.
        const Json scope = global ? Json("global") : local ? Json("local") : Json(nullptr);
        // This flag is passed on but does not grant access by itself.
        const bool canUpload = json::readOptionalBool(row, "can_upload_service").value_or(false);
        // The row is const, and operator[] on a const object needs the key to exist, hence the
        // contains() check.
        const Json branch = row.contains("branch_id") ? row["branch_id"] : Json(nullptr);
        const bool manager = role == QLatin1String("owner") || role == QLatin1String("admin") ||
                             role == QLatin1String("manager"); // exact spelling
        if (manager || multimedia) {
            Json info = Json::object();
            info["role"] = json::toStd(role);
            info["is_multimedia"] = multimedia;
            info["multimedia_scope"] = scope;
            info["can_upload_service"] = canUpload;
            info["branch_id"] = branch;
            info["allowed"] = true;
            return info;
        }
    }
    // No row granted access, so the first one describes the user. Its role is copied as it stands
    // and may be null, whereas the granting branch above writes a missing role as an empty string.
    const Json& first = rows.front();
    Json info = Json::object();
    info["role"] = first.contains("role") ? first["role"] : Json(nullptr);
    info["is_multimedia"] = false;
    info["multimedia_scope"] = nullptr;
    info["can_upload_service"] = json::readOptionalBool(first, "can_upload_service").value_or(false);
    info["branch_id"] = first.contains("branch_id") ? first["branch_id"] : Json(nullptr);
    info["allowed"] = false;
    return info;
}

QFuture<std::optional<Json>> OrganizationRepository::getOrbekAccessInfo(const QString& organizationId) const
{
    const QString userId = repo::signedInUserId(m_client);
    if (userId.isEmpty())
        return repo::ready(std::optional<Json>());
    // The handler is attached last so that it catches a failed request as well as a row that
    // accessInfoFromRows rejects. Callers cannot tell a failure from a missing membership by the
    // result; only the log shows the difference.
    return m_client.from(QStringLiteral("organization_members"))
        .select(QStringLiteral("role, ministry_roles, can_upload_service, branch_id"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("organization_id"), organizationId)
        .execute()
        .then(&m_client, [](const Json& rows) { return accessInfoFromRows(rows); })
        .onFailed(&m_client, [](const std::exception& error) -> std::optional<Json> {
            qCWarning(lcBackend).noquote()
                << "[OrganizationRepository] getOrbekAccessInfo: Error: " + QString::fromUtf8(error.what());
            return std::nullopt;
        });
}

QFuture<QList<Json>> OrganizationRepository::getOrganizationMembersHelper(const QString& organizationId) const
{
    return m_client.from(QStringLiteral("organization_members"))
        .select(kMemberSelect)
        .eq(QStringLiteral("organization_id"), organizationId)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAsMaps(rows); });
}

QFuture<QList<Json>> OrganizationRepository::getBranchMembersHelper(const QString& branchId) const
{
    return m_client.from(QStringLiteral("organization_members"))
        .select(kMemberSelect)
        .eq(QStringLiteral("branch_id"), branchId)
        .execute()
        .then(&m_client, [](const Json& rows) {
            QList<Json> members = repo::rowsAsMaps(rows);
            // front() needs a non-empty list. rowsAsMaps has already ensured that the row is an
            // object, which value() requires; missing tags are logged as null.
            if (!members.isEmpty())
                qCDebug(lcBackend).noquote()
                    << "[OrganizationRepository] DEBUG getBranchMembersHelper: first member tags: " +
                           QString::fromStdString(members.front().value("tags", Json()).dump());
            return members;
        });
}

} // namespace orbek
