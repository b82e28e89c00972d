#pragma once

#include "common/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// One role of a service's roster. Never changed in place: a change builds a new role (copyWith).
struct RosterItem
{
    QString id{};   // "roster_" + milliseconds, or the cloud row's id for a role loaded from the cloud
    QString role{}; // "New Role" for a role just added
    QString teamName = QStringLiteral("General");
    bool isWorshipLeader = false;
    QStringList assigneeIds{}; // user ids of the members who fill the role

    // The fields copyWith may replace; a field left empty keeps the old value. The id is always kept.
    struct Changes
    {
        std::optional<QString> role{};
        std::optional<QString> teamName{};
        std::optional<bool> isWorshipLeader{};
        std::optional<QStringList> assigneeIds{};
    };
    // role.copyWith({.assigneeIds = QStringList{"user-1"}})
    RosterItem copyWith(const Changes& changes) const;

    // Keys "id", "role", "teamName", "isWorshipLeader", "assigneeIds".
    Json toJson() const;
    // Missing or null keys read as "", "", "General", false and an empty list.
    // Throws JsonTypeError for an entry that is no object or a key of the wrong type.
    static RosterItem fromJson(const Json& map);

    // The key of the roster in a service document's payload.
    static constexpr const char* payloadKey = "roster";
    // The roster stored in a payload; a missing or null key is an empty roster.
    static QList<RosterItem> listFromPayload(const Json& payload);
    static Json toJsonList(const QList<RosterItem>& roster);

    // A fresh id, unique within the process: "roster_" + milliseconds.
    static QString makeId();

    bool operator==(const RosterItem&) const = default;
};

} // namespace orbek
