#pragma once

// The /realtime/v1/websocket side of the test backend: Phoenix channels (protocol 1.0.0 JSON
// frames) with heartbeat, join, leave, access-token updates and postgres_changes. Committed row
// changes of the tables in the supabase_realtime publication reach the subscribers whose binding
// matches (event, table, filter) and who may see the row under its row-level policies; deletes and
// the old values of updates carry the primary key only, as with the hosted service.

#include "support/backend_double/caller_transaction.h"
#include "support/loopback_http_server.h"

#include "common/json_read.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace orbek::test {

class AuthEndpoint;
class PgConnection;
class SchemaCatalog;

class RealtimeEndpoint : public QObject
{
    Q_OBJECT
public:
    RealtimeEndpoint(PgConnection& api, const QString& listenConninfo, const SchemaCatalog& catalog,
                     const AuthEndpoint& auth, QString publishableKey, QObject* parent = nullptr);
    ~RealtimeEndpoint() override;

    // The upgrade handler: 0 when the socket was taken, else the refusal status.
    int takeSocket(QTcpSocket* socket, const HttpRequest& request);
    int clientCount() const;
    // Reads and delivers the captured changes now (also done on every notification).
    void deliverChanges();
    // Closes every realtime connection.
    void closeAll();

private:
    struct Binding
    {
        int id = 0;
        QString event; // "*", "INSERT", "UPDATE", "DELETE"
        QString schema;
        QString table;
        QString filter; // as given
        QString filterColumn;
        QString filterOp;
        QStringList filterValues;
    };
    struct Channel
    {
        QString topic;
        QString joinRef;
        QList<Binding> bindings;
        Caller caller;
    };
    struct Client
    {
        QPointer<QWebSocket> socket;
        QList<Channel> channels;
    };

    void onMessage(Client* client, const QString& text);
    void send(Client* client, const Json& message);
    void reply(Client* client, const Json& message, const QString& status, const Json& response);
    bool resolveCaller(const Json& token, Caller* caller) const;
    bool visible(const Channel& channel, const Binding& binding, const QString& op, const Json& record);

    PgConnection& m_api;
    std::unique_ptr<PgConnection> m_listen;
    const SchemaCatalog& m_catalog;
    const AuthEndpoint& m_auth;
    QString m_key;
    QWebSocketServer* m_server;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
    int m_nextBindingId = 1;
};

} // namespace orbek::test
