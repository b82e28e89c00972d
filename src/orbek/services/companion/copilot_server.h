#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace orbek {

class Clock;
class Prefs;

namespace companion {
class LanSocketListener;
}

// A suggestion sent by a co-pilot device. Two suggestions are the same only when they are the same
// object: compare the pointers.
struct CoPilotSuggestion
{
    QString text;
    QDateTime timestamp; // local time at which it arrived
};
using CoPilotSuggestionPtr = std::shared_ptr<const CoPilotSuggestion>;

// A slide link of the note text, as the co-pilot devices receive it.
struct CoPilotHighlight
{
    QString slideId;
    int start = 0; // first character, UTF-16 offset into the note text
    int end = 0;   // one past the last character
    quint32 color = 0;
    QString label;

    Json toJson() const;
    bool operator==(const CoPilotHighlight&) const = default;
};

// What the co-pilot devices follow: the note of the open item.
struct CoPilotInscription
{
    QString text;
    QList<CoPilotHighlight> highlights;
    QString itemName;
    QString itemType; // "note", "sermon", ...

    bool operator==(const CoPilotInscription&) const = default;
};

// The co-pilot server: devices on the local network follow the sermon notes and send text
// suggestions back. A WebSocket server (port 8766) of JSON text frames; an optional password, held
// in memory only, gates admission:
//   - a device that has not sent the right password within the time-out is closed, in every case;
//   - a connection is closed after three wrong passwords, and its address then has to wait, longer
//     after each such lock-out, before it may try again;
//   - passwords are compared in constant time;
//   - the latest 50 suggestions are kept, each cut to 4 KiB.
class CoPilotServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8766;
    static inline const QString bindAddressKey = QStringLiteral("copilot_bind_address");
    static inline const QString defaultBindAddress = QStringLiteral("0.0.0.0");

    struct Options
    {
        quint16 port = kDefaultPort; // tests pass a free port
        Prefs* prefs = nullptr;      // for the bind address; the default address without
        int maxClients = 32;         // admitted and waiting devices together
        qint64 maxFrameBytes = 64 * 1024;
        // A device with more than this waiting to be sent is not reading: it is dropped at the next
        // broadcast rather than holding the frames in memory.
        qint64 maxQueuedBytes = 4 * 1024 * 1024;
        int closeGraceMs = 1000;
        int authTimeoutMs = 10'000;
        int maxPasswordAttempts = 3; // per connection
        int lockoutMs = 30'000;      // first wait of an address after a lock-out; doubles up to maxLockoutMs
        int maxLockoutMs = 15 * 60'000;
        int maxSuggestions = 50;
        int maxSuggestionBytes = 4096;
        Clock* clock = nullptr;                               // time-outs and lock-outs; the real clock when unset
        std::function<bool(const QHostAddress&)> peerAllowed; // local network only when unset
        std::function<QDateTime()> now;                       // wall clock for frames and suggestions
        std::function<QString()> localAddress;                // the shown address; the first LAN IPv4 when unset
    };

    explicit CoPilotServer(Options options, QObject* parent = nullptr);
    ~CoPilotServer() override;

    // The process-wide server (ORBEK_COPILOT_PORT overrides the port for tests of the program).
    static CoPilotServer& instance();

    // The operator's password, "" for none (anyone on the network may then connect: the interface
    // shows noPasswordWarning()). Nothing while running; a failure leaves it stopped.
    void start(const QString& password);
    void stop();

    // Stores the note and sends "inscription_update" to every admitted device.
    void broadcastInscription(const CoPilotInscription& inscription);
    // Removes the suggestion and tells every admitted device it was accepted.
    void broadcastSuggestionAccepted(const CoPilotSuggestionPtr& suggestion);
    // Removes the suggestion; nothing is sent.
    void dismissSuggestion(const CoPilotSuggestionPtr& suggestion);

    bool isRunning() const { return m_isRunning; }
    bool hasPassword() const { return !m_password.isEmpty(); }
    quint16 port() const { return m_port; }
    const std::optional<QString>& localIp() const { return m_localIp; }
    // "ws://" + localIp (an em dash before the first start) + ":" + port.
    QString connectionUrl() const;
    int clientCount() const { return int(m_clients.size()); }
    // Why the last start failed; empty after a start that bound.
    const QString& lastStartError() const { return m_lastStartError; }
    int pendingCount() const { return int(m_pending.size()); }
    const QList<CoPilotSuggestionPtr>& suggestions() const { return m_suggestions; }
    const CoPilotInscription& inscription() const { return m_inscription; }
    // Running without a password.
    bool isOpenToEveryone() const { return m_isRunning && !hasPassword(); }
    static QString noPasswordWarning();

    // Run for each new suggestion, after it is stored (the suggestionReceived signal follows).
    std::function<void(const CoPilotSuggestionPtr&)> onSuggestion;

signals:
    // Running state, devices or suggestions changed.
    void changed();
    void suggestionReceived(const orbek::CoPilotSuggestionPtr& suggestion);
    void startFailed(const QString& error);

private:
    struct AddressRecord
    {
        int failures = 0;
        int lockouts = 0;
        qint64 blockedUntilMs = 0;
    };

    void onClientConnected(QWebSocket* socket);
    void handlePendingAuthMessage(const QString& frame, QWebSocket* socket);
    void handleClientMessage(const Json& frame, QWebSocket* socket);
    void onAuthTimeout(QWebSocket* socket);
    void forget(QWebSocket* socket);
    void refuseLockedOut(QWebSocket* socket);
    bool isLockedOut(const QString& address) const;
    void recordFailure(QWebSocket* socket);
    bool passwordMatches(const QString& given) const;
    void sendStateTo(QWebSocket* socket);
    void sendTo(QWebSocket* socket, const Json& frame);
    void broadcast(const Json& frame);
    Json inscriptionFrame(const char* type) const;
    QDateTime now() const;
    Clock& clock() const;

    Options m_options;
    companion::LanSocketListener* m_listener;
    QList<QWebSocket*> m_clients;
    QList<QWebSocket*> m_pending;
    QHash<QWebSocket*, int> m_failedAttempts;
    QHash<QString, AddressRecord> m_addresses;
    quint16 m_port;
    bool m_isRunning = false;
    std::optional<QString> m_localIp;
    QString m_lastStartError;
    QString m_password;
    CoPilotInscription m_inscription;
    QList<CoPilotSuggestionPtr> m_suggestions;
};

} // namespace orbek

Q_DECLARE_METATYPE(orbek::CoPilotSuggestionPtr)
