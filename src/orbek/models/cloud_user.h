#pragma once

#include <QString>

#include <optional>

namespace orbek {

// The signed-in user or a member of the organisation, as the cloud state keeps them.
struct CloudUser
{
    QString userId{};                  // authentication user id; empty in the "not found" placeholder
    QString email{};                   // the signed-in user's e-mail; empty for members
    QString fullName{};                // name shown for the user
    std::optional<QString> memberId{}; // the organization_members row; none for the signed-in user

    // Stands in when a member look-up finds nobody.
    static CloudUser notFound() { return CloudUser{}; }

    bool operator==(const CloudUser& other) const = default;
};

} // namespace orbek
