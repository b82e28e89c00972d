#pragma once

#include "common/json_read.h"

#include <QObject>
#include <QString>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbek::test {

// A second, independent obs-websocket 5 client for tests and benchmarks: what the program under test
// did is checked through it, the way OBS itself sees it. Blocking calls that run the event loop.
class ObsProbe : public QObject
{
    Q_OBJECT
public:
    // Scenes (bit 2) and General (bit 0) events.
    explicit ObsProbe(int eventSubscriptions = (1 << 0) | (1 << 2), QObject* parent = nullptr);

    // Opens, identifies (answering the password challenge) and waits for Identified.
    bool open(quint16 port, const QString& password, int timeoutMs = 10'000);
    // Sends a request and waits for its answer: the response data, or nothing when it failed (error()).
    std::optional<Json> call(const QString& requestType, const Json& requestData = Json::object(),
                             int timeoutMs = 10'000);
    QString error() const { return m_error; }

signals:
    void event(const QString& eventType, const Json& eventData);

private:
    void onText(const QString& text);

    int m_subscriptions;
    QWebSocket m_socket;
    bool m_identified = false;
    QString m_password;
    int m_counter = 0;
    QString m_waitingFor;
    std::optional<Json> m_answer;
    bool m_answered = false;
    QString m_error;
};

} // namespace orbek::test
