#pragma once

#include "common/json_read.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QWebSocket;

namespace orbek {

class Clock;
class Prefs;
class SessionStore;

// One item of the program scene, as GetSceneItemList lists it.
struct ObsSceneItem
{
    qint64 sceneItemId = 0;
    QString sourceName;
    QString sourceType;
    QString inputKind;
    bool isGroup = false;
    bool sceneItemEnabled = true;
    qint64 sceneItemIndex = 0;

    bool operator==(const ObsSceneItem&) const = default;
};

// An OBS input with audio: one that answered both GetInputVolume and GetInputMute.
struct ObsAudioInput
{
    QString inputName;
    QString inputKind;
    double inputVolumeDb = -100.0;
    double inputVolumeMul = 0.0;
    bool inputMuted = false;

    bool operator==(const ObsAudioInput&) const = default;
};

// The answer to one request: the response data, or the reason it failed.
struct ObsResult
{
    bool ok = false;
    Json data = Json::object();
    QString error;
};

// The client of OBS's obs-websocket server (protocol 5, RPC version 1): the connection with its
// handshake, requests and reconnects, and a mirror of the OBS state that the controller panel shows
// (scenes, items, audio, transitions, studio mode, outputs, screenshots), kept current by events and
// polls, with the commands that change it. Everything runs on the thread that owns the object; no
// operation throws to its caller: views learn of trouble through errorMessage() and isConnected().
class ObsWebSocketService : public QObject
{
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const ObsResult&)>;

    static constexpr int kRequestTimeoutMs = 10'000;
    static constexpr int kReconnectDelayMs = 5'000;
    static constexpr int kMaxReconnectAttempts = 5;
    static constexpr int kStatusPollMs = 2'000;
    static constexpr int kScreenshotPauseMs = 16;
    // At most ten screenshot passes a second, however fast OBS answers.
    static constexpr int kScreenshotMinPassMs = 100;
    static constexpr int kMeterThrottleMs = 66;
    // Every low-volume category plus InputVolumeMeters (bit 16).
    static constexpr int kEventSubscriptions = 0x1FFFF;
    static constexpr int kCloseAuthenticationFailed = 4009;
    static constexpr int kCloseUnsupportedRpcVersion = 4010;
    static constexpr quint64 kMaxIncomingMessageBytes = 16 * 1024 * 1024;

    // passwordStore keeps the password (the system keychain in the process); clock runs the time-outs,
    // reconnects and polls. Loads the settings at once and connects when auto-connect is on.
    ObsWebSocketService(Prefs& prefs, SessionStore& passwordStore, Clock& clock, QObject* parent = nullptr);
    ~ObsWebSocketService() override;

    // The process-wide client over Prefs::instance() and the keychain; created on first use.
    static ObsWebSocketService& instance();

    // base64(sha256(base64(sha256(password + salt)) + challenge)), texts as UTF-8.
    static QString generateAuth(const QString& password, const QString& salt, const QString& challenge);

    // --- connection ---
    // Opens a socket and identifies; a socket still opening or identifying is closed first.
    // Does nothing while connected.
    void connect();
    // The user's disconnect: no more reconnects, auto-connect off and saved, the connection dropped.
    void disconnect();
    // Stores the settings and turns auto-connect on; takes effect at the next connect.
    void updateSettings(const QString& host, const QString& password, int port);

    bool isConnected() const { return m_isConnected; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const QString& password() const { return m_password; }
    bool autoConnect() const { return m_autoConnect; }
    const QString& errorMessage() const { return m_errorMessage; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool reconnectPending() const { return !m_reconnectToken.isNull(); }
    int pendingRequestCount() const { return int(m_pendingRequests.size()); }

    // --- mirror ---
    const QStringList& scenes() const { return m_scenes; }
    const QString& currentScene() const { return m_currentScene; }
    const QString& previewScene() const { return m_previewScene; }
    bool studioModeEnabled() const { return m_studioModeEnabled; }
    const QList<ObsSceneItem>& sceneItems() const { return m_sceneItems; }
    bool isStreaming() const { return m_isStreaming; }
    const QString& streamTimecode() const { return m_streamTimecode; }
    bool isRecording() const { return m_isRecording; }
    const QString& recordTimecode() const { return m_recordTimecode; }
    const QList<ObsAudioInput>& audioInputs() const { return m_audioInputs; }
    const QMap<QString, double>& audioLevels() const { return m_audioLevels; }
    const QStringList& transitions() const { return m_transitions; }
    const QString& currentTransition() const { return m_currentTransition; }
    int transitionDuration() const { return m_transitionDuration; }
    const std::optional<QByteArray>& programScreenshot() const { return m_programScreenshot; }
    const std::optional<QByteArray>& previewScreenshot() const { return m_previewScreenshot; }
    bool screenshotLoopActive() const { return m_screenshotLoopActive; }

    // Screenshots cost OBS a render each: they are taken only while at least one view shows them.
    // A viewer counts until it is removed or destroyed.
    void addScreenshotViewer(QObject* viewer);
    void removeScreenshotViewer(QObject* viewer);

    // --- commands (while disconnected each fails at once and changes nothing) ---
    void switchScene(const QString& sceneName);
    void switchPreviewScene(const QString& sceneName);
    void toggleSourceVisibility(qint64 sceneItemId, bool enabled);
    void setInputVolume(const QString& inputName, double volumeDb);
    void toggleInputMute(const QString& inputName);
    void triggerStudioTransition();
    void setTransitionDuration(int milliseconds);
    void setTransition(const QString& transitionName);
    void toggleStudioMode();
    void toggleRecord();
    void toggleStream();

    // Sends a request; done gets the response data or the error text. For benchmarks and tests.
    void request(const QString& requestType, const std::optional<Json>& requestData, ResultHandler done);

signals:
    // Any field a view shows changed (levels at most once per kMeterThrottleMs).
    void changed();
    // The live levels changed (throttled like changed()).
    void audioLevelsChanged();
    // A screenshot pass finished.
    void screenshotsChanged();
    // The program scene changed in the mirror (event or switchScene).
    void currentSceneChanged(const QString& sceneName);
    // A request went to the socket (type, id).
    void requestSent(const QString& requestType, const QString& requestId);

private:
    struct Pending
    {
        QString requestType;
        ResultHandler done;
        QPointer<QObject> timeout; // deleted to cancel the time-out
    };

    // connection
    void loadSettings();
    void saveSettings();
    void onSocketConnected();
    void onSocketClosed();
    void onSocketError(int error);
    void onOpenFailed(const QString& error);
    void onMessage(const QString& text);
    void handleHello(const Json& data);
    void handleIdentified();
    void handleRequestResponse(const Json& data);
    void send(const Json& message);
    void dropConnection();
    void abandonSocket();
    void scheduleReconnect();
    void cancelReconnect();
    void setError(const QString& message);

    // mirror
    void fetchInitialState();
    void fetchScenes(std::function<void()> then);
    void fetchSceneSources(std::function<void()> then);
    void fetchStudioMode(std::function<void()> then);
    void fetchTransitions(std::function<void()> then);
    void fetchAudioInputs(std::function<void()> then);
    void fetchAudioInput(const Json& inputs, size_t index, quint64 generation, std::function<void()> then);
    void pollStreamRecordStatus(std::function<void()> then);
    void startStatusPoll();
    void scheduleStatusPollTick();
    void startScreenshotLoop();
    void runScreenshotPass(quint64 generation);
    void handleEvent(const Json& data);
    void handleVolumeMeters(const Json& eventData);
    void clearMirrorOnDrop();
    void command(const char* failureLine, const QString& requestType, const std::optional<Json>& data,
                 std::function<void(const Json&)> onSuccess);

    Prefs& m_prefs;
    SessionStore& m_passwordStore;
    Clock& m_clock;

    // connection
    QWebSocket* m_channel = nullptr;
    bool m_socketOpen = false;
    bool m_isConnected = false;
    QString m_host = QStringLiteral("localhost");
    int m_port = 4455;
    QString m_password;
    bool m_autoConnect = false;
    bool m_settingsUpdated = false; // updateSettings ran: the keychain's late answer is older
    QString m_errorMessage;
    quint64 m_requestCounter = 0;
    QHash<QString, Pending> m_pendingRequests;
    QPointer<QObject> m_reconnectToken;
    int m_reconnectAttempts = 0;

    // mirror
    QStringList m_scenes;
    QString m_currentScene;
    QString m_previewScene;
    bool m_studioModeEnabled = false;
    QList<ObsSceneItem> m_sceneItems;
    bool m_isStreaming = false;
    QString m_streamTimecode = QStringLiteral("00:00:00");
    bool m_isRecording = false;
    QString m_recordTimecode = QStringLiteral("00:00:00");
    QList<ObsAudioInput> m_audioInputs;
    QMap<QString, double> m_audioLevels;
    bool m_meterThrottlePending = false;
    QStringList m_transitions;
    QString m_currentTransition;
    int m_transitionDuration = 300;
    std::optional<QByteArray> m_programScreenshot;
    std::optional<QByteArray> m_previewScreenshot;
    bool m_screenshotLoopActive = false;
    bool m_screenshotLoopRunning = false;
    quint64 m_screenshotLoopGeneration = 0;
    QList<QPointer<QObject>> m_screenshotViewers;
    QPointer<QObject> m_statusPollToken;
    bool m_statusPollOutstanding = false;
    // Raised on every drop, so work of an earlier connection stops.
    quint64 m_connectionGeneration = 0;
};

} // namespace orbek
