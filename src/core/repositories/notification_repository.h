#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

namespace orbek {

class BackendClient;

// Notifications to the members assigned in a service, sent by the backend function
// "send_service_notifications" (which picks the recipients and checks the caller). Stateless;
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
    QFuture<int> call(const Json& args) const;

    BackendClient& m_client;
};

} // namespace orbek
