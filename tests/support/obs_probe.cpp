/*
 * Speaks the obs-websocket handshake and request protocol over one QWebSocket and makes it look
 * synchronous to the caller. open() and call() send or connect, then spin the event loop with
 * QTest::qWaitFor; meanwhile onText() receives each message and sets the flags those waits look
 * at. open() has to succeed before call() is of use, and one request is outstanding at a time,
 * because there is a single waiting id and a single answer slot.
 */
#include "support/obs_probe.h"

#include <QCryptographicHash>
#include <QTest>

namespace orbek::test {

ObsProbe::ObsProbe(int eventSubscriptions, QObject* parent) : QObject(parent), m_subscriptions(eventSubscriptions)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &ObsProbe::onText);
}

bool ObsProbe::open(quint16 port, const QString& password, int timeoutMs)
{
    m_password = password;
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // Only the Identified message ends this wait early, so a refused connection or a rejected
    // password takes the full timeoutMs.
    if (!QTest::qWaitFor([&] { return m_identified; }, timeoutMs)) {
        m_error = QStringLiteral("not identified: ") + m_socket.closeReason() + m_socket.errorString();
        return false;
    }
    return true;
}

void ObsProbe::onText(const QString& text)
{
    Json message;
    try {
        message = Json::parse(text.toStdString());
    } catch (const std::exception& e) {
        // A message that does not parse is recorded and dropped; a wait in progress goes on until
        // its own timeout.
        m_error = QString::fromUtf8(e.what());
        return;
    }
    const int op = message.value("op", -1);
    const Json d = message.value("d", Json::object());
    if (op == 0) {
        Json identify = {{"rpcVersion", 1}, {"eventSubscriptions", m_subscriptions}};
        // The server's hello carries this object only when it demands a password; without it the
        // identify message goes out with no authentication field.
        if (d.contains("authentication")) {
            const QByteArray salt = QByteArray::fromStdString(d["authentication"]["salt"].get<std::string>());
            const QByteArray challenge = QByteArray::fromStdString(d["authentication"]["challenge"].get<std::string>());
            // Two rounds: base64(SHA-256(password + salt)) gives the secret, then
            // base64(SHA-256(secret + challenge)) is sent. The second round hashes the base64 text
            // of the first, not its raw bytes.
            const QByteArray secret =
                QCryptographicHash::hash(m_password.toUtf8() + salt, QCryptographicHash::Sha256).toBase64();
            identify["authentication"] =
                QCryptographicHash::hash(secret + challenge, QCryptographicHash::Sha256).toBase64().toStdString();
        }
        m_socket.sendTextMessage(QString::fromStdString(Json{{"op", 1}, {"d", identify}}.dump()));
    } else if (op == 2) {
        m_identified = true;
    } else if (op == 5) {
        // Events can arrive while open() or call() is waiting, so directly connected slots run
        // inside those calls.
        emit event(QString::fromStdString(d.value("eventType", std::string())), d.value("eventData", Json::object()));
    } else if (op == 7 && QString::fromStdString(d.value("requestId", std::string())) == m_waitingFor) {
        // Reached only for the id being waited for; a late answer to a request that timed out no
        // longer matches and is ignored.
        m_answered = true;
        const Json status = d.value("requestStatus", Json::object());
        if (status.value("result", false)) {
            // Success without response data still stores an empty object, which keeps it apart
            // from the empty optional of a failure.
            m_answer = d.value("responseData", Json::object());
        } else {
            m_answer.reset();
            m_error = QStringLiteral("OBS error %1: %2")
                          .arg(status.value("code", 0))
                          .arg(QString::fromStdString(status.value("comment", std::string())));
        }
    }
}

std::optional<Json> ObsProbe::call(const QString& requestType, const Json& requestData, int timeoutMs)
{
    // The counter makes each id new (probe_0, probe_1, ...). Id and flags are set before sending
    // so that nothing of the previous answer can end this wait.
    m_waitingFor = QStringLiteral("probe_%1").arg(m_counter++);
    m_answered = false;
    m_answer.reset();
    const Json d = {{"requestType", requestType.toStdString()},
                    {"requestId", m_waitingFor.toStdString()},
                    {"requestData", requestData}};
    m_socket.sendTextMessage(QString::fromStdString(Json{{"op", 6}, {"d", d}}.dump()));
    if (!QTest::qWaitFor([&] { return m_answered; }, timeoutMs)) {
        m_error = QStringLiteral("no answer to ") + requestType;
        return std::nullopt;
    }
    return m_answer;
}

} // namespace orbek::test
