#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// One row of "branches": a branch of an organisation.
struct Branch
{
    QString id{};
    QString organizationId{};
    QString name{};
    QDateTime createdAt{};
    std::optional<QString> acronym{};
    std::optional<QString> contactMobile{};
    std::optional<QString> contactLandline{};
    std::optional<QString> address{};
    std::optional<QString> avatarUrl{};
    std::optional<Json> socialMediaLinks{}; // a JSON object, kept as decoded

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError; "social_media_links" must be an
    // object.
    static Branch fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    // Value equality (field by field).
    bool operator==(const Branch& other) const;
};

} // namespace orbek::models
