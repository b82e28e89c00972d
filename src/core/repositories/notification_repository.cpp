#include "core/repositories/notification_repository.h"

#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace orbek {

// How the rows of one kind of notification read.
struct NotificationRepository::Texts
{
    QString type;
    std::function<QString(const Json& assignment)> assignmentTitle;
    std::function<QString(const Json& assignment)> assignmentBody;
    std::function<QString(const Json& item)> itemTitle;
    std::function<QString(const Json& item)> itemBody;
};

QString NotificationRepository::dateText(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

static QString textOf(const Json& row, const char* key)
{
    return json::readOptionalString(row, key).value_or(QString());
}

QFuture<int> NotificationRepository::notifyTeam(const QString& serviceId, const QString& serviceTitle,
                                                const QDateTime& serviceDate) const
{
    const QString when = dateText(serviceDate);
    auto texts = std::make_shared<Texts>();
    texts->type = QStringLiteral("assignment");
    texts->assignmentTitle = [](const Json&) { return QStringLiteral("New Service Assignment"); };
    texts->assignmentBody = [serviceTitle, when](const Json& a) {
        return QStringLiteral("You have been assigned as ") + textOf(a, "role_name") + QStringLiteral(" (") +
               textOf(a, "team_name") + QStringLiteral(") for ") + serviceTitle + QStringLiteral(" on ") + when +
               QLatin1Char('.');
    };
    texts->itemTitle = [](const Json&) { return QStringLiteral("New Service Duty"); };
    texts->itemBody = [serviceTitle, when](const Json& item) {
        return QStringLiteral("You have been assigned to \"") + textOf(item, "title") + QStringLiteral("\" for ") +
               serviceTitle + QStringLiteral(" on ") + when + QLatin1Char('.');
    };
    return notify(serviceId, texts);
}

QFuture<int> NotificationRepository::sendReminder(const QString& serviceId, const QString& serviceTitle,
                                                  const QString& message) const
{
    auto texts = std::make_shared<Texts>();
    texts->type = QStringLiteral("reminder");
    const QString title = QString(QChar(0x23F0)) + QLatin1Char(' ') + serviceTitle;
    texts->assignmentTitle = [title](const Json&) { return title; };
    texts->assignmentBody = [message](const Json&) { return message; };
    texts->itemTitle = texts->assignmentTitle;
    texts->itemBody = texts->assignmentBody;
    return notify(serviceId, texts);
}

namespace {

struct Gathered
{
    Json assignments = Json::array();
    Json items = Json::array();
    QStringList memberIds; // each once, assignments first
};

void addMember(QStringList& ids, const Json& row, const char* key)
{
    const std::optional<QString> id = json::readOptionalString(row, key);
    if (id && !id->isEmpty() && !ids.contains(*id))
        ids << *id;
}

} // namespace

QFuture<int> NotificationRepository::notify(const QString& serviceId, std::shared_ptr<const Texts> texts) const
{
    QPointer<BackendClient> client(&m_client);
    auto gathered = std::make_shared<Gathered>();
    return client->from(QStringLiteral("service_assignments"))
        .select(QStringLiteral("member_id, team_name, role_name"))
        .eq(QStringLiteral("service_id"), serviceId)
        .execute()
        .then(client.data(),
              [client, serviceId, gathered](const Json& assignments) {
                  gathered->assignments = repo::decode([&] {
                      for (const Json& row : repo::rowsAsMaps(assignments))
                          addMember(gathered->memberIds, row, "member_id");
                      return assignments;
                  });
                  return client->from(QStringLiteral("service_items"))
                      .select(QStringLiteral("title, assigned_to"))
                      .eq(QStringLiteral("service_id"), serviceId)
                      .notNull(QStringLiteral("assigned_to"))
                      .execute();
              })
        .unwrap()
        .then(client.data(),
              [client, gathered](const Json& items) {
                  gathered->items = repo::decode([&] {
                      for (const Json& row : repo::rowsAsMaps(items))
                          addMember(gathered->memberIds, row, "assigned_to");
                      return items;
                  });
                  if (gathered->memberIds.isEmpty())
                      return repo::ready(Json(Json::array()));
                  return client->from(QStringLiteral("organization_members"))
                      .select(QStringLiteral("id, user_id"))
                      .in(QStringLiteral("id"), gathered->memberIds)
                      .execute();
              })
        .unwrap()
        .then(client.data(),
              [client, serviceId, gathered, texts](const Json& members) {
                  QHash<QString, QString> userOf;
                  repo::decode([&] {
                      for (const Json& row : repo::rowsAsMaps(members)) {
                          const std::optional<QString> id = json::readOptionalString(row, "id");
                          const std::optional<QString> user = json::readOptionalString(row, "user_id");
                          if (id && user)
                              userOf.insert(*id, *user);
                      }
                      return 0;
                  });
                  Json rows = Json::array();
                  QSet<QString> reached;
                  auto add = [&](const Json& source, const char* memberKey, const QString& title, const QString& body) {
                      const QString member = textOf(source, memberKey);
                      const auto user = userOf.constFind(member);
                      if (user == userOf.constEnd())
                          return;
                      reached.insert(member);
                      Json row = Json::object();
                      row["user_id"] = json::toStd(*user);
                      row["title"] = json::toStd(title);
                      row["body"] = json::toStd(body);
                      row["type"] = json::toStd(texts->type);
                      row["related_id"] = json::toStd(serviceId);
                      row["is_read"] = false;
                      rows.push_back(std::move(row));
                  };
                  repo::decode([&] {
                      for (const Json& a : gathered->assignments)
                          add(a, "member_id", texts->assignmentTitle(a), texts->assignmentBody(a));
                      for (const Json& item : gathered->items)
                          add(item, "assigned_to", texts->itemTitle(item), texts->itemBody(item));
                      return 0;
                  });
                  const int count = int(reached.size());
                  if (rows.empty())
                      return repo::ready(count);
                  // Recipients may read their notifications, the sender may not: no representation.
                  return client->from(QStringLiteral("notifications"))
                      .insert(rows)
                      .execute()
                      .then(client.data(), [count](const Json&) { return count; });
              })
        .unwrap();
}

} // namespace orbek
