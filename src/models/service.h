#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// One row of "services": a planned service or a cloud notes document.
struct Service
{
    QString id{};
    QDateTime date{}; // the start of the service
    QString title{};
    std::optional<QString> worshipLeaderId{};
    std::optional<QDateTime> endTime{};
    std::optional<QString> organizationId{};
    std::optional<QString> branchId{}; // none for a service of the whole organisation
    std::optional<Json> keynotes{};    // the service's keynotes JSON (a list), kept as decoded
    bool isNote = false;

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError; "keynotes" must be a list.
    static Service fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    bool operator==(const Service& other) const;
};

// Leaves the keynotes out: equal services still hash alike.
size_t qHash(const Service& service, size_t seed = 0);

} // namespace orbek::models
