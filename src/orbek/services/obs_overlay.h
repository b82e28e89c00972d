#pragma once

#include "common/json_read.h"
#include "orbek/models/custom_overlay.h"
#include "orbek/models/obs_theme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWebSocket;
class QUrlQuery;

namespace orbek {

class Clock;
class LiveOutput;
class ObsOverlayServer;
class ObsWebSocketService;
class Prefs;
struct OverlayReply;
struct OverlayRequest;

// The OBS overlay output: the overlay settings and the theme chosen per slide type, the loopback
// server whose pages OBS loads as browser sources (the live slide in its theme, and custom overlays),
// and the custom overlays with the one that is active and its countdown.
//
// Listens to the live output's broadcast hook (after the automatic scene switch): while the output
// is on, every slide page gets the theme for its filter (or the live type) and then the slide, and
// the optional text file is rewritten whole. Custom overlay pages get their overlay's state whenever
// it changes, whether or not the output is on.
class ObsOverlay : public QObject
{
    Q_OBJECT
public:
    // The custom fonts the pages may ask for: the registered family names and the folder of the files.
    struct FontSource
    {
        std::function<QStringList()> families;
        QString folder;
    };

    // Loads every overlay setting from prefs at once and starts the server when the output is on.
    // obs may be null (no scene switch when a countdown ends). clock times the countdown.
    ObsOverlay(Prefs& prefs, LiveOutput& live, ObsWebSocketService* obs, Clock& clock, QObject* parent = nullptr);
    ~ObsOverlay() override;

    void setFontSource(FontSource source) { m_fonts = std::move(source); }

    // --- settings ---
    bool obsOutputEnabled() const { return m_outputEnabled; }
    const QString& obsOutputPath() const { return m_outputPath; }
    int obsPort() const { return m_port; }
    bool obsServerRunning() const { return m_serverRunning; }
    const QList<ObsTheme>& obsThemes() const { return m_themes; }
    const std::optional<QString>& obsThemeIdScriptural() const { return m_themeIdScriptural; }
    const std::optional<QString>& obsThemeIdSong() const { return m_themeIdSong; }
    const std::optional<QString>& obsThemeIdSlide() const { return m_themeIdSlide; }
    // The theme for "scriptural", "song" or any other type: the chosen one, else the first; none
    // when there are no themes.
    std::optional<ObsTheme> obsThemeFor(const QString& slideType) const;

    void setObsOutputEnabled(bool enabled);
    void setObsThemeId(const QString& slideType, const std::optional<QString>& themeId);
    // Stores the themes and the three chosen ids, then sends each slide page its theme.
    void saveObsThemes();
    void updateObsThemes(const QList<ObsTheme>& themes);

    // --- server ---
    // Page sockets (slide and custom overlay pages together) beyond this are closed at once.
    static constexpr int maxPageSockets = 256;
    void startObsServer();
    void stopObsServer();
    // The port the server listens on while it runs (obsPort(), or the one the system chose for 0).
    quint16 listeningPort() const;
    int obsClientCount() const { return int(m_slideClients.size()); }
    int overlayClientCount() const { return int(m_overlayClients.size()); }

    // --- custom overlays ---
    const QList<CustomOverlay>& customOverlays() const { return m_overlays; }
    const std::optional<QString>& activeOverlayId() const { return m_activeOverlayId; }
    int overlayCountdown() const { return m_countdown; }
    // The countdown tick is scheduled (an active overlay still counting).
    bool hasOverlayTimer() const { return m_ticking; }
    const CustomOverlay* activeCustomOverlay() const;

    void addCustomOverlay(const CustomOverlay& overlay);
    void updateCustomOverlay(const CustomOverlay& overlay);
    // Stops it when active, removes it and its "custom_overlay_" theme, and stores both lists.
    void removeCustomOverlay(const QString& id);
    void activateCustomOverlay(const QString& id);
    void stopCustomOverlay();

    // --- what the pages are sent ---
    Json buildObsSlideData() const;
    QString extractSlideText() const;
    static Json blankSlide(const QString& filter);
    // The overlay's state: the socket form (with titleText and bodyText) or the form of the data route.
    Json customOverlayState(const CustomOverlay& overlay, bool forSocket) const;
    QByteArray obsHtmlPage(const std::optional<QString>& filter) const;
    QByteArray customOverlayHtmlPage(const CustomOverlay& overlay) const;

    // One HTTP request to the overlay routes (the server calls this; tests may too).
    OverlayReply handleRequest(const OverlayRequest& request) const;

signals:
    void changed();

private:
    struct SlideClient
    {
        QPointer<QWebSocket> socket;
        std::optional<QString> filter;
    };
    struct OverlayClient
    {
        QPointer<QWebSocket> socket;
        QString overlayId;
    };

    void loadObsSettings();
    void saveCustomOverlays();
    void broadcastObsSlide();
    void broadcastObsTheme();
    void broadcastCustomOverlayState(const QString& id);
    QByteArray themeMessage(const QString& typeOrFilter) const;
    void sendObsThemeToClient(QWebSocket* socket, const std::optional<QString>& filter) const;
    void sendObsSlideToClient(QWebSocket* socket, const std::optional<QString>& filter) const;
    void onWebSocket(QWebSocket* socket, const QString& path, const QUrlQuery& query);
    void removeSlideClient(QWebSocket* socket, bool notify);
    const CustomOverlay* findOverlay(const QString& id) const;
    QByteArray fontCss() const;
    OverlayReply serveImage(const QString& path) const;
    OverlayReply serveFont(const QString& family) const;
    void scheduleTick();
    void onCustomOverlayTick();
    qint64 activeForMs() const;

    Prefs& m_prefs;
    LiveOutput& m_live;
    QPointer<ObsWebSocketService> m_obs;
    Clock& m_clock;
    FontSource m_fonts;

    bool m_outputEnabled = false;
    QString m_outputPath;
    int m_port = 8686;
    ObsOverlayServer* m_server = nullptr;
    bool m_serverRunning = false;
    QList<SlideClient> m_slideClients;
    QList<OverlayClient> m_overlayClients;
    QList<ObsTheme> m_themes;
    std::optional<QString> m_themeIdScriptural;
    std::optional<QString> m_themeIdSong;
    std::optional<QString> m_themeIdSlide;

    QList<CustomOverlay> m_overlays;
    std::optional<QString> m_activeOverlayId;
    int m_countdown = 0;
    // The countdown runs against the clock: activation moment and length, not a count of ticks.
    long long m_activatedAtMs = 0;
    qint64 m_countdownTotal = 0;
    bool m_ticking = false;
    quint64 m_tickGeneration = 0;
};

} // namespace orbek
