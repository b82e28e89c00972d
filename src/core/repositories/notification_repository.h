#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

namespace orbek {

class BackendClient;

// Notifications to the members assigned in a service ("notifications", written only). Stateless;
// failures arrive as BackendError through the future.
class NotificationRepository
{
public:
    explicit NotificationRepository(BackendClient& client) : m_client(client) {}

    // One "assignment" notification per resolved assignment and per resolved assigned item; the
    // number of distinct members that resolved to a user.
    QFuture<int> notifyTeam(const QString& serviceId, const QString& serviceTitle, const QDateTime& serviceDate) const;
    // As notifyTeam, with "⏰ " + the title and the given message, type "reminder".
    QFuture<int> sendReminder(const QString& serviceId, const QString& serviceTitle, const QString& message) const;

    // "Mar 10, 7:00 PM": the date in local time in the default locale.
    static QString dateText(const QDateTime& date);

private:
    struct Texts;
    QFuture<int> notify(const QString& serviceId, std::shared_ptr<const Texts> texts) const;

    BackendClient& m_client;
};

} // namespace orbek
