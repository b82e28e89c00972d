#pragma once

#include "common/json_read.h"
#include "orbek/render/slide_layer_cache.h"
#include "orbek/render/slide_renderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QToolButton;

namespace orbek {

class MpvPlayer;

// The page of a projector window: the live background over the whole window, the live slide on top of
// it letterboxed as a 16:9 picture of the 1920 x 1080 artboard, cross-fades between slides, and a
// full-screen button while the mouse is over it. It is driven only by the messages of the main window
// (handleMessage); answers and painted-frame reports leave through signals.
class ProjectorWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLeaveFullScreenWaitMs = 200;
    static constexpr int kMoveSettleWaitMs = 300;

    explicit ProjectorWindow(QWidget* parent = nullptr);
    ~ProjectorWindow() override;

    // One message of the main window. Every handled method is answered "ok" (through answered()) when
    // its handling has finished; any other method is answered with null.
    void handleMessage(qint64 id, const QString& method, const Json& arg);

    // State, as the last messages left it.
    const SlideContent& slide() const { return m_slide; }
    QString backgroundType() const { return m_backgroundType; }
    QString backgroundPath() const { return m_backgroundPath; }
    int fadeDurationMs() const { return m_fadeDurationMs; }
    int slideVersion() const { return m_slideVersion; }
    int backgroundVersion() const { return m_backgroundVersion; }
    bool isFullScreenFlag() const { return m_isFullScreen; }
    bool isClosedByMainWindow() const { return m_closed; }
    bool videoReady() const { return m_videoReady; }
    QString currentVideoPath() const { return m_currentVideoPath; }
    MpvPlayer* backgroundPlayer() const { return m_bgPlayer.get(); }
    int videoLoadGeneration() const { return m_videoLoadGeneration; }
    std::vector<QString> elementPlayerIds() const;
    MpvPlayer* elementPlayer(const QString& id) const;
    // 0 at the start of a slide cross-fade, 1 once it is over (or with no fade).
    double slideFadeProgress() const;
    double backgroundFadeProgress() const;
    // The slide layer as drawn for the current window size (transparent outside the slide).
    QImage slideLayer() const { return m_slideLayer; }
    // Finished slide layers: the recently shown slides and those drawn ahead.
    const SlideLayerCache& layerCache() const { return m_layers; }
    // Slides of the last update still to be drawn ahead.
    bool isDrawingAhead() const { return m_prepareAhead.isActive(); }

    void toggleFullscreen();

signals:
    void answered(qint64 id, const Json& result);
    // A frame has been painted that shows the slide of update_slide request requestId;
    // monotonicNs is CLOCK_MONOTONIC at that moment.
    void painted(qint64 requestId, qint64 monotonicNs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateSlide(qint64 id, const Json& arg);
    void videoCommand(const Json& arg);
    void moveToDisplay(qint64 id, const Json& arg);
    void closeWindow();

    void syncVideo(const QString& type, const QString& path, bool looping, bool playing);
    void loadVideoMedia(const QString& path, int generation, bool looping, bool playing);
    void disposeVideo();
    void disposeElementPlayers();
    void startElementPlayers();

    QRect slideRect() const;
    void renderSlideLayer();
    void scheduleSlideLayer();
    SlideBackground currentBackground() const;
    void paintBackgroundLayer(QPainter& painter, const SlideBackground& background);
    QImage backgroundSnapshot();
    void updateFullScreenButton();
    void applyFullScreen();
    void reportPainted();
    void drawOneAhead();

    SlideRenderer m_renderer;
    SlideLayerCache m_layers;

    // Slide
    SlideContent m_slide;
    int m_fadeDurationMs = 0;
    int m_slideVersion = 0;
    QImage m_slideLayer;
    QImage m_outgoingSlideLayer;
    QElapsedTimer m_slideFade;
    bool m_slideLayerQueued = false;
    QElapsedTimer m_sinceSlideLayer;
    std::vector<qint64> m_unpaintedRequests;
    bool m_reportQueued = false;
    std::vector<SlideContent> m_ahead; // likely next slides, drawn in idle time once the live one shows
    QTimer m_prepareAhead;

    // Background
    QString m_backgroundType = QStringLiteral("none");
    QString m_backgroundPath;
    int m_backgroundVersion = 0;
    QImage m_outgoingBackground;
    QElapsedTimer m_backgroundFade;
    QImage m_backgroundImageCache; // the background picture covering the window, for its key
    QString m_backgroundImageKey;

    // Background video
    std::unique_ptr<MpvPlayer> m_bgPlayer;
    QString m_currentVideoPath;
    bool m_videoReady = false;
    int m_videoLoadGeneration = 0;
    int m_openedGeneration = -1;

    // Players of the slide's video and audio elements, by element id
    std::map<QString, std::unique_ptr<MpvPlayer>> m_elemPlayers;

    bool m_isFullScreen = false;
    bool m_closed = false;
    QTimer m_animation;
    QToolButton* m_fullScreenButton = nullptr;
};

} // namespace orbek
