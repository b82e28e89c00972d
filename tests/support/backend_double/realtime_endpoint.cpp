/*
 * Speaks the server side of a realtime websocket protocol for tests and turns database changes
 * into messages for subscribed clients. A socket accepted by takeSocket becomes a client once its
 * handshake is done, and onMessage then keeps that client's channels, with their caller and
 * bindings. A notification on the listening connection wakes deliverChanges, which empties the
 * table _double.changes and matches its rows against the bindings. For a binding that fits,
 * visible asks the database, in a transaction for the channel's caller, whether the row may be
 * seen. The client list is shared by the socket handlers, deliverChanges and closeAll.
 */
#include "support/backend_double/realtime_endpoint.h"

#include "support/backend_double/auth_endpoint.h"
#include "support/backend_double/pg_connection.h"
#include "support/backend_double/schema_catalog.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <libpq-fe.h>

namespace orbek::test {

namespace {

// Doubles embedded quotes before wrapping the name, so a"b becomes "a""b" and stays one SQL
// identifier with its case kept.
QString quoteIdent(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A present ref is echoed with the type it came in; an absent one becomes null, so the key is in
// the reply either way.
Json nullableRef(const Json& message)
{
    return message.contains("ref") ? message["ref"] : Json(nullptr);
}

} // namespace

RealtimeEndpoint::RealtimeEndpoint(PgConnection& api, const QString& listenConninfo, const SchemaCatalog& catalog,
                                   const AuthEndpoint& auth, QString publishableKey, QObject* parent)
    : QObject(parent), m_api(api), m_listen(std::make_unique<PgConnection>(listenConninfo)), m_catalog(catalog),
      m_auth(auth), m_key(std::move(publishableKey)),
      m_server(new QWebSocketServer(QStringLiteral("realtime"), QWebSocketServer::NonSecureMode, this))
{
    // The notification serves as a wake-up and its content is not used: the changes themselves are
    // read from _double.changes. The subscription stands before the notifier starts watching the
    // socket.
    m_listen->exec(QStringLiteral("listen _double_changes"));
    m_notifier = new QSocketNotifier(m_listen->socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { deliverChanges(); });

    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        // Takes connections until the server returns null, so several that are pending at one
        // signal are all picked up.
        while (QWebSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto client = std::make_unique<Client>();
            client->socket = socket;
            // The Client sits on the heap behind its unique_ptr, so this pointer stays valid for
            // the handlers below when m_clients grows and moves its elements.
            Client* raw = client.get();
            m_clients.push_back(std::move(client));
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, raw](const QString& text) { onMessage(raw, text); });
            // Looks the client up by address without dereferencing it first, so after closeAll has
            // emptied the list this does nothing. The socket is released with deleteLater because
            // its own signal is still running, and the loop must stop after erase, which
            // invalidates the iterator.
            connect(socket, &QWebSocket::disconnected, this, [this, raw] {
                for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
                    if (it->get() == raw) {
                        if (raw->socket)
                            raw->socket->deleteLater();
                        m_clients.erase(it);
                        break;
                    }
                }
            });
        }
    });
}

RealtimeEndpoint::~RealtimeEndpoint()
{
    delete m_notifier; // before the connection whose socket it watches
    m_notifier = nullptr;
    // Runs while the members still exist, because aborting a socket can trigger the disconnected
    // handler, which reads m_clients.
    closeAll();
}

// Returns 0 when the websocket server has taken the socket; otherwise an HTTP status, with the
// socket left untouched. A missing vsn is accepted, a value other than 1.0.0 is refused.
int RealtimeEndpoint::takeSocket(QTcpSocket* socket, const HttpRequest& request)
{
    if (request.path != "/realtime/v1/websocket")
        return 404;
    const QUrlQuery query(QString::fromLatin1(request.query));
    if (query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) != m_key)
        return 401;
    const QString vsn = query.queryItemValue(QStringLiteral("vsn"));
    if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0"))
        return 400;
    // The client entry is made when newConnection fires after the handshake, so clientCount need
    // not have risen when this returns.
    m_server->handleConnection(socket);
    return 0;
}

int RealtimeEndpoint::clientCount() const
{
    return int(m_clients.size());
}

void RealtimeEndpoint::closeAll()
{
    // The list is moved out before the sockets are aborted. A disconnected handler running inside
    // abort then searches an empty m_clients and cannot erase from the list being walked here.
    const auto clients = std::move(m_clients);
    m_clients.clear();
    for (const auto& c : clients)
        if (c->socket)
            c->socket->abort();
}

void RealtimeEndpoint::send(Client* client, const Json& message)
{
    if (client->socket)
        client->socket->sendTextMessage(QString::fromStdString(message.dump()));
}

// Copies topic and ref from the request, which lets the client match the answer to what it sent; a
// request without a topic gets an empty one.
void RealtimeEndpoint::reply(Client* client, const Json& message, const QString& status, const Json& response)
{
    Json out = Json::object();
    out["topic"] = message.value("topic", Json(""));
    out["event"] = "phx_reply";
    out["payload"] = Json{{"status", status.toStdString()}, {"response", response}};
    out["ref"] = nullableRef(message);
    send(client, out);
}

// A token that is missing, not a string, empty or equal to the publishable key yields the default
// Caller and counts as success. False means a real token was given and did not verify.
bool RealtimeEndpoint::resolveCaller(const Json& token, Caller* caller) const
{
    *caller = Caller{};
    if (!token.is_string() || token.get<std::string>().empty() ||
        QString::fromStdString(token.get<std::string>()) == m_key)
        return true;
    return m_auth.verify(QByteArray::fromStdString(token.get<std::string>()), caller) ==
           AuthEndpoint::TokenState::Valid;
}

void RealtimeEndpoint::onMessage(Client* client, const QString& text)
{
    Json message;
    try {
        message = Json::parse(text.toStdString());
    } catch (const Json::exception&) {
        return; // the service ignores what it cannot decode
    }
    // The object test must come first, because value() throws on JSON that is not an object.
    if (!message.is_object() || !message.value("topic", Json()).is_string() ||
        !message.value("event", Json()).is_string())
        return;
    const QString topic = QString::fromStdString(message["topic"].get<std::string>());
    const QString event = QString::fromStdString(message["event"].get<std::string>());
    const Json payload = message.value("payload", Json::object());

    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        reply(client, message, QStringLiteral("ok"), Json::object());
        return;
    }
    // Points at the channel already joined under this topic, or at end. The branches below rely on
    // it staying valid, so the list must not change before they use it.
    auto channel = std::find_if(client->channels.begin(), client->channels.end(),
                                [&](const Channel& c) { return c.topic == topic; });

    if (event == QLatin1String("phx_join")) {
        if (!topic.startsWith(QLatin1String("realtime:"))) {
            reply(client, message, QStringLiteral("error"), Json{{"reason", "unknown topic"}});
            return;
        }
        // The new channel is built aside and stored after its bindings have all been accepted. A
        // refused join therefore leaves an earlier channel of the same topic as it was.
        Channel joined;
        joined.topic = topic;
        joined.joinRef = message.value("ref", Json()).is_string()
                             ? QString::fromStdString(message["ref"].get<std::string>())
                             : QString();
        if (!resolveCaller(payload.value("access_token", Json()), &joined.caller)) {
            reply(client, message, QStringLiteral("error"),
                  Json{{"reason", "Invalid JWT: the access token is not valid"}});
            return;
        }
        const Json config = payload.value("config", Json::object());
        const Json changes = config.is_object() ? config.value("postgres_changes", Json::array()) : Json::array();
        Json accepted = Json::array();
        if (!changes.is_array()) {
            reply(client, message, QStringLiteral("error"), Json{{"reason", "postgres_changes must be a list"}});
            return;
        }
        for (const Json& wanted : changes) {
            Binding b;
            // The counter belongs to the endpoint, so ids differ between clients too. A refused
            // join still uses up the ids it drew.
            b.id = m_nextBindingId++;
            b.event = QString::fromStdString(wanted.value("event", std::string("*")));
            b.schema = QString::fromStdString(wanted.value("schema", std::string("public")));
            b.table = QString::fromStdString(wanted.value("table", std::string()));
            b.filter = QString::fromStdString(wanted.value("filter", std::string()));
            const QString upper = b.event.toUpper();
            const CatalogTable* table = m_catalog.table(b.table);
            bool ok = b.schema == QLatin1String("public") && table &&
                      (upper == QLatin1String("*") || upper == QLatin1String("INSERT") ||
                       upper == QLatin1String("UPDATE") || upper == QLatin1String("DELETE"));
            // Splits column=op.value at the first "=" and the first dot after it. For id=in.(1,2),
            // eq is 2 and dot is 5, giving column id, op in and values 1 and 2. For price=gt.1.5
            // the later dot stays in the value, 1.5.
            if (ok && !b.filter.isEmpty()) {
                const int eq = b.filter.indexOf(QLatin1Char('='));
                const int dot = b.filter.indexOf(QLatin1Char('.'), eq);
                b.filterColumn = b.filter.left(eq);
                b.filterOp = eq > 0 && dot > eq ? b.filter.mid(eq + 1, dot - eq - 1) : QString();
                const QString value = dot > 0 ? b.filter.mid(dot + 1) : QString();
                static const QStringList ops = {QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("lt"),
                                                QStringLiteral("lte"), QStringLiteral("gt"),  QStringLiteral("gte"),
                                                QStringLiteral("in")};
                // The column must exist in the catalog and the operator must be listed, because
                // visible() builds SQL from both.
                ok = eq > 0 && table->column(b.filterColumn) && ops.contains(b.filterOp);
                if (ok && b.filterOp == QLatin1String("in")) {
                    ok = value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'));
                    // Empty parentheses give one empty value rather than an empty list, so the IN
                    // list built later has at least one entry.
                    b.filterValues = value.mid(1, value.size() - 2).split(QLatin1Char(','));
                } else {
                    b.filterValues = {value};
                }
            }
            // One unacceptable binding refuses the whole join, including bindings already checked.
            if (!ok) {
                reply(client, message, QStringLiteral("error"),
                      Json{{"reason", QStringLiteral("Unable to subscribe to changes with given parameters: %1")
                                          .arg(QString::fromStdString(wanted.dump()))
                                          .toStdString()}});
                return;
            }
            Json out = Json::object();
            // The client gets the id here and sees it again in the ids of later change messages,
            // which ties a change to its binding.
            out["id"] = b.id;
            out["event"] = b.event.toStdString();
            out["schema"] = b.schema.toStdString();
            out["table"] = b.table.toStdString();
            if (wanted.contains("filter"))
                out["filter"] = b.filter.toStdString();
            accepted.push_back(out);
            joined.bindings.append(b);
        }
        // Joining a topic again replaces its channel. The erase has to precede the append, which
        // could invalidate the iterator.
        if (channel != client->channels.end())
            client->channels.erase(channel);
        client->channels.append(joined);
        reply(client, message, QStringLiteral("ok"), Json{{"postgres_changes", accepted}});
        if (!joined.bindings.isEmpty()) {
            Json system = Json::object();
            system["topic"] = topic.toStdString();
            system["event"] = "system";
            // "realtime:" is 9 characters long, so the topic realtime:room is reported as channel
            // room.
            system["payload"] = Json{{"channel", topic.mid(9).toStdString()},
                                     {"extension", "postgres_changes"},
                                     {"message", "Subscribed to PostgreSQL"},
                                     {"status", "ok"}};
            system["ref"] = nullptr;
            send(client, system);
        }
        return;
    }
    // Leaving a topic that was not joined is answered with ok as well.
    if (event == QLatin1String("phx_leave")) {
        if (channel != client->channels.end())
            client->channels.erase(channel);
        reply(client, message, QStringLiteral("ok"), Json::object());
        return;
    }
    // Swaps the caller used for later visibility checks and sends no reply. A token that fails to
    // verify leaves the former caller in place, while an absent one resets the channel to the
    // default caller.
    if (event == QLatin1String("access_token")) {
        if (channel != client->channels.end()) {
            Caller caller;
            if (resolveCaller(payload.value("access_token", Json()), &caller))
                channel->caller = caller;
        }
        return;
    }
    if (channel == client->channels.end()) {
        reply(client, message, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
        return;
    }
    // Broadcast and presence are accepted and not relayed.
    if (message.value("ref", Json()).is_string())
        reply(client, message, QStringLiteral("ok"), Json::object());
}

// Turns the JSON record into a typed row r of the table, so the filter compares by column type,
// and reports whether that row passes the conditions. Values travel as parameters; only quoted
// identifiers and fixed operators enter the SQL text.
bool RealtimeEndpoint::visible(const Channel& channel, const Binding& binding, const QString& op, const Json& record)
{
    const CatalogTable* table = m_catalog.table(binding.table);
    if (!table)
        return false;
    PgParams params;
    // The record is $1, so the first filter value becomes $2. Pushing a value before reading
    // params.size() yields its own number.
    params.push_back(QByteArray::fromStdString(record.dump()));
    const QString target = QStringLiteral("public.") + quoteIdent(table->name);
    QStringList conditions;
    if (!binding.filterColumn.isEmpty()) {
        static const QHash<QString, QString> ops = {
            {QStringLiteral("eq"), QStringLiteral("=")}, {QStringLiteral("neq"), QStringLiteral("<>")},
            {QStringLiteral("lt"), QStringLiteral("<")}, {QStringLiteral("lte"), QStringLiteral("<=")},
            {QStringLiteral("gt"), QStringLiteral(">")}, {QStringLiteral("gte"), QStringLiteral(">=")}};
        const QString column = QStringLiteral("r.") + quoteIdent(binding.filterColumn);
        if (binding.filterOp == QLatin1String("in")) {
            QStringList ps;
            for (const QString& v : binding.filterValues) {
                params.push_back(v.trimmed().toUtf8());
                ps << QStringLiteral("$%1").arg(params.size());
            }
            conditions << column + QStringLiteral(" IN (") + ps.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else {
            params.push_back(binding.filterValues.value(0).toUtf8());
            conditions << column + QLatin1Char(' ') + ops.value(binding.filterOp) +
                              QStringLiteral(" $%1").arg(params.size());
        }
    }
    // Looks the row up by primary key in the real table, so a row the caller's transaction cannot
    // read, or one deleted meanwhile, is not reported. A DELETE skips this because its row is
    // gone, and a table without a primary key has nothing to look up by; there the filter alone
    // decides.
    if (op != QLatin1String("DELETE") && !table->primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString& k : table->primaryKey)
            keys << QStringLiteral("x.%1 = r.%1").arg(quoteIdent(k));
        conditions
            << QStringLiteral("EXISTS (SELECT 1 FROM %1 x WHERE %2)").arg(target, keys.join(QStringLiteral(" AND ")));
    }
    // The two-argument arg() fills both places in one pass, so a percent sign inside a name is not
    // taken for a placeholder.
    const QString sql =
        QStringLiteral("SELECT 1 FROM jsonb_populate_record(NULL::%1, $1::jsonb) r WHERE %2")
            .arg(target, conditions.isEmpty() ? QStringLiteral("TRUE") : conditions.join(QStringLiteral(" AND ")));
    try {
        CallerTransaction tx(m_api, channel.caller);
        const bool seen = m_api.exec(sql, params).rows() > 0;
        tx.commit();
        return seen;
    } catch (const PgError&) {
        // A database error counts as not visible, for example a filter value that does not convert
        // to the column's type. Delivery to other bindings goes on.
        return false;
    }
}

// Repeats until a pass finds no rows. A notification that arrives while exec runs may already have
// been read from the socket by libpq, so the notifier might not fire again for it.
void RealtimeEndpoint::deliverChanges()
{
    for (;;) {
        // Reads the waiting bytes, without which the socket would stay readable and the notifier
        // would keep firing. The notifications are then taken off libpq's queue and freed, as the
        // caller owns them.
        PQconsumeInput(m_listen->raw());
        while (PGnotify* n = PQnotifies(m_listen->raw()))
            PQfreemem(n);
        // Deleting and returning in one statement hands out a change once. The outer select is
        // needed for the order, since the rows returned by a delete have none guaranteed.
        const PgResult rows = m_listen->exec(QStringLiteral(R"sql(
            with d as (delete from _double.changes returning *)
            select id, table_schema, table_name, op, record::text, old_record::text,
                   to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
            from d order by id)sql"));
        for (int r = 0; r < rows.rows(); ++r) {
            const QString table = rows.text(r, 2);
            const QString op = rows.text(r, 3);
            const Json record = rows.isNull(r, 4) ? Json(nullptr) : Json::parse(rows.bytes(r, 4).toStdString());
            const Json old = rows.isNull(r, 5) ? Json(nullptr) : Json::parse(rows.bytes(r, 5).toStdString());
            // A change to a table outside the catalog is dropped, as its row has already been
            // deleted from the queue.
            const CatalogTable* info = m_catalog.table(table);
            if (!info)
                continue;
            Json columns = Json::array();
            for (const CatalogColumn& c : info->columns)
                columns.push_back(Json{{"name", c.name.toStdString()}, {"type", c.typeName.toStdString()}});
            // Clients get just the primary key of the old row. For a DELETE, visible() still
            // receives the full old row, so a filter can test columns that are not sent.
            Json oldKeys = Json::object();
            if (old.is_object())
                for (const QString& k : info->primaryKey)
                    oldKeys[k.toStdString()] = old.value(k.toStdString(), Json(nullptr));

            for (const auto& client : m_clients) {
                for (const Channel& channel : client->channels) {
                    // Matching bindings of one channel share a single message: if bindings 3 and 5
                    // both fit, one message goes out with ids [3,5].
                    Json ids = Json::array();
                    for (const Binding& b : channel.bindings) {
                        // The comparisons in memory come first because visible() costs a database
                        // query per binding.
                        if (b.table != table || rows.text(r, 1) != b.schema)
                            continue;
                        if (b.event != QLatin1String("*") && b.event.toUpper() != op)
                            continue;
                        if (!visible(channel, b, op, op == QLatin1String("DELETE") ? old : record))
                            continue;
                        ids.push_back(b.id);
                    }
                    if (ids.empty())
                        continue;
                    Json data = Json::object();
                    data["columns"] = columns;
                    data["commit_timestamp"] = rows.text(r, 6).toStdString();
                    data["errors"] = nullptr;
                    // An INSERT carries record alone, a DELETE old_record alone, and an UPDATE
                    // both.
                    if (op != QLatin1String("INSERT"))
                        data["old_record"] = oldKeys;
                    if (op != QLatin1String("DELETE"))
                        data["record"] = record;
                    data["schema"] = rows.text(r, 1).toStdString();
                    data["table"] = table.toStdString();
                    data["type"] = op.toStdString();
                    Json out = Json::object();
                    out["topic"] = channel.topic.toStdString();
                    out["event"] = "postgres_changes";
                    out["payload"] = Json{{"data", data}, {"ids", ids}};
                    out["ref"] = nullptr;
                    send(client.get(), out);
                }
            }
        }
        if (rows.rows() == 0)
            return;
    }
}

} // namespace orbek::test
