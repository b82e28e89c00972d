/*
 * Builds the arguments for one backend function and reads the number it answers with. notifyTeam
 * and sendReminder differ only in the kind and in whether a date or a message goes along; both end
 * in call(), which sends the request and checks the answer.
 */
#include "core/repositories/notification_repository.h"

#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

#include <QLocale>

#include <memory>

namespace orbek {

QString NotificationRepository::dateText(const QDateTime& date)
{
    // Converted first because QLocale prints the fields the date already has: 19:00 UTC shows as
    // 9:00 PM at UTC+2.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

// The backend finds the assigned members itself and refuses a caller who may not change the
// service, so the program never chooses recipients.
QFuture<int> NotificationRepository::notifyTeam(const QString& serviceId, const QString& serviceTitle,
                                                const QDateTime& serviceDate) const
{
    Json args = Json::object();
    args["p_service_id"] = json::toStd(serviceId);
    args["p_kind"] = "assignment";
    args["p_service_title"] = json::toStd(serviceTitle);
    args["p_date_text"] = json::toStd(dateText(serviceDate));
    // The argument a kind does not use goes as null, so both kinds send the same five names.
    args["p_message"] = nullptr;
    return call(args);
}

QFuture<int> NotificationRepository::sendReminder(const QString& serviceId, const QString& serviceTitle,
                                                  const QString& message) const
{
    Json args = Json::object();
    args["p_service_id"] = json::toStd(serviceId);
    args["p_kind"] = "reminder";
    args["p_service_title"] = json::toStd(serviceTitle);
    args["p_date_text"] = nullptr;
    args["p_message"] = json::toStd(message);
    return call(args);
}

QFuture<int> NotificationRepository::call(const Json& args) const
{
    return m_client.rpc(QStringLiteral("send_service_notifications"), args).then(&m_client, [](const Json& answer) {
        return repo::decode([&] {
            // Without this check a fraction would be cut silently, 2.5 becoming 2.
            if (!answer.is_number_integer())
                throw JsonTypeError("send_service_notifications", "an integer", answer);
            return int(answer.get<qint64>());
        });
    });
}

} // namespace orbek
