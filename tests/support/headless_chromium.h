#pragma once

// Debian's chromium, headless, driven over the DevTools protocol with one WebSocket to the browser
// and flat sessions per page. Every call waits on the event loop, so a server under test in the same
// thread keeps serving while the browser talks to it.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace orbek::test {

class HeadlessChromium : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using EventHandler = std::function<void(const QString& sessionId, const QString& method, const Json& params)>;

    HeadlessChromium();
    ~HeadlessChromium() override;

    // The browser program, or empty when it is not installed.
    static QString executable();

    // Starts the browser and connects to it; false with the reason in *error.
    bool start(QString* error = nullptr);
    void stop();

    // A new tab of width x height showing url; gives its session id (empty on failure).
    QString openPage(const QString& url, int width = 1920, int height = 1080);
    // One protocol call; the result object, or a null value on error or time-out (the reason in lastError()).
    Json call(const QString& sessionId, const QString& method, const Json& params = Json::object(),
              int timeoutMs = 15000);
    // The value of a JavaScript expression in the page (promises awaited); null on failure.
    Json evaluate(const QString& sessionId, const QString& expression);
    // Evaluates expression until it is true; false after timeoutMs.
    bool waitFor(const QString& sessionId, const QString& expression, int timeoutMs = 10000);
    // A PNG of the page as it is drawn now.
    QByteArray screenshot(const QString& sessionId);

    void setEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }
    const QString& lastError() const { return m_lastError; }

private:
    void onMessage(const QString& text);

    std::unique_ptr<QTemporaryDir> m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    int m_nextId = 1;
    QList<std::pair<int, Json>> m_replies;
    EventHandler m_onEvent;
    QString m_lastError;
};

} // namespace orbek::test
