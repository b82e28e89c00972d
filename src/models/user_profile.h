#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// One row of "profiles".
struct UserProfile
{
    QString id{};
    std::optional<QString> username{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> fullName{};
    std::optional<QString> address{};
    std::optional<QString> contactNumber{};
    std::optional<QString> songContributorStatus{};
    std::optional<QDateTime> birthday{};
    // "normal" when read from a row without one; none for a profile built without a row.
    std::optional<QString> role{};

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError.
    static UserProfile fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    // Value equality (field by field).
    bool operator==(const UserProfile& other) const;
};

} // namespace orbek::models
