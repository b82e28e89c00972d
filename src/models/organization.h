#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// One row of "organizations".
struct Organization
{
    QString id{};
    QString name{};
    QString ownerId{};
    QDateTime createdAt{};
    QString status = QStringLiteral("pending");
    std::optional<QString> acronym{};
    std::optional<QString> contactMobile{};
    std::optional<QString> contactLandline{};
    std::optional<QString> location{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> website{};
    std::optional<Json> socialMediaLinks{}; // a JSON object, kept as decoded

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError; "social_media_links" must be an
    // object.
    static Organization fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    // Value equality (field by field).
    bool operator==(const Organization& other) const;
};

} // namespace orbek::models
