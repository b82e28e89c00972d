#pragma once

#include "orbek/models/stage_block.h"
#include "orbek/models/stage_layout_config.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTime>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace orbek {

// Everything the stage display shows, as plain values. The stage window fills it from the main
// window's messages; the stage NDI frames can fill it from the live state.
struct StageViewState
{
    QString currentContent;
    QString currentTitle;
    QString currentBody;
    QString nextContent;
    QString nextTitle;
    // The slide after the next one: not shown, only drawn ahead of time.
    QString upcomingContent;
    qint64 slideIndex = 0; // counts from 0
    qint64 totalSlides = 0;
    QString stageMessage;
    qint64 timerTotal = 0; // seconds
    qint64 timerRemaining = 0;
    bool timerRunning = false;
    QList<StageBlock> blocks = StageLayoutConfig::defaultBlocks();
    bool use24Hour = true;
    QTime now = QTime(0, 0);
    // How far the message panel's frame has turned from the placeholder look (0) to the message
    // look (1); the window animates it. Unset: follows whether there is a message.
    std::optional<double> messageFrame;

    bool operator==(const StageViewState&) const = default;

    bool hasMessage() const { return !stageMessage.isEmpty(); }
    // The body of the live slide, or its content when the body is empty.
    QString currentSlideText() const { return currentBody.isEmpty() ? currentContent : currentBody; }
};

enum class StageTimerState
{
    normal,
    warning,  // running, 11..30 s left
    critical, // running, 1..10 s left
    expired,  // running, nothing left
};

enum class StageIcon
{
    enterFullscreen,
    exitFullscreen,
    messageFilled,
    messageOutline,
    screenOff,
    skipNext,
    list,
};

// Draws the stage display with QPainter: the panels of the enabled blocks in list order over the
// dark background. Needs no window, only a QGuiApplication for the fonts. Keeps a small cache of
// fitted slide text sizes, so keep one painter per display rather than one per frame.
class StagePainter
{
public:
    static constexpr quint32 kBackground = 0xFF0A0A0A;
    static constexpr quint32 kPanel = 0xFF141414;
    static constexpr quint32 kPanelBorder = 0xFF2A2A2A;
    static constexpr quint32 kCaption = 0xFF666666;
    static constexpr quint32 kCurrentAccent = 0xFF4CAF50;
    static constexpr quint32 kNextAccent = 0xFF2196F3;
    static constexpr quint32 kServiceOrderAccent = 0xFF9C27B0;
    static constexpr quint32 kMessagePanel = 0xFF1A1A00;
    static constexpr quint32 kMessageBorder = 0xFFFFAB00;
    static constexpr quint32 kMessageText = 0xFFFFD600;
    static constexpr quint32 kPlaceholder = 0xFF555555;
    static constexpr double kMargin = 12.0;
    // The family of the clock, timer and counter values; fontconfig stands in where it is missing.
    static constexpr const char* kValueFamily = "Segoe UI";

    struct TimerColors
    {
        quint32 text;
        quint32 background;
        quint32 border;
    };

    // The whole display, size being the paint device's size in its own pixels.
    // With dirty given, only the panels that reach into it are drawn (the caller clips to it).
    void paint(QPainter& painter, const QSizeF& size, const StageViewState& state, const QRectF& dirty = {});
    QImage render(const StageViewState& state, const QSize& size);

    // Draws ahead of time the texts the current and next panels will show once the next slide is
    // live (the next and the upcoming slide's), so that the change paints finished pictures. Meant
    // for idle time after a frame; cheap when they are already drawn. devicePixelRatio is the target's.
    void prepareNext(const QSizeF& size, const StageViewState& state, qreal devicePixelRatio = 1.0);

    // The area the blocks' fractions refer to: the display less the margin on every side.
    static QRectF contentArea(const QSizeF& size);
    // Where a block's panel goes; it may reach past the content area.
    static QRectF blockRect(const StageBlock& block, const QSizeF& size);

    // 24 hours: 09:05:07. 12 hours: 9:05:07 AM, midnight 12:00:00 AM; twoDigitHour writes 09:05:07 AM.
    static QString formatTime(const QTime& time, bool use24Hour, bool twoDigitHour = false);
    // Whole minutes (at least two digits), ":", seconds: 65 -> 01:05, 6000 -> 100:00. Below 0 reads 00:00.
    static QString formatTimer(qint64 seconds);
    // The timer panel's value: formatTimer(remaining) once a total is set or the timer runs, else --:--.
    static QString timerText(qint64 total, qint64 remaining, bool running);
    // "3 / 12" for index 2 of 12, "- / -" without slides.
    static QString slideCounterText(qint64 slideIndex, qint64 totalSlides);
    static StageTimerState timerState(bool running, qint64 remaining);
    static TimerColors timerColors(StageTimerState state);
    // "bolder" 900, "bold" 700, anything else 400.
    static int resolveFontWeight(const QString& fontWeight);

    // The size a slide text is drawn at in an area: from startSize down in steps of 2 until the
    // wrapped text (90 % of the width, line height 1.3, at most 100 lines) is no taller than 95 % of
    // the area, never below 14 unless startSize already is.
    static double fitSlideTextSize(const QString& text, const QSizeF& area, double startSize, int weight);
    // The height of text laid out as fitSlideTextSize measures it.
    static double slideTextHeight(const QString& text, double width, double size, int weight);

    static void drawIcon(QPainter& painter, StageIcon icon, const QRectF& rect, const QColor& color);

private:
    void paintBlock(QPainter& p, const StageBlock& block, const QRectF& rect, const StageViewState& state);
    void paintSlidePanel(QPainter& p, const QRectF& rect, const StageBlock& block, quint32 accent,
                         const QString& caption, const QString& text, const QString& title, bool current);
    double cachedFitSize(const QString& text, const QSizeF& area, double startSize, int weight);
    // The slide text of a panel drawn into a transparent picture in device pixels, for a painter whose
    // transform only translates; deviceTopLeft is where the picture goes in the device.
    const QImage& slideTextLayer(const QString& text, const QRectF& area, const StageBlock& block,
                                 const QTransform& transform, qreal devicePixelRatio, QPoint& deviceTopLeft);

    struct TextLayer
    {
        QString key; // text, size, weight, width and pixel ratio
        double height = 0.0;
        QPoint subpixel; // where the picture was drawn within its pixel, in eighths
        QImage image;
    };

    QHash<QString, double> m_fitCache;
    // The slide texts drawn last, the most recent at the back: Next and Previous between recent
    // slides only copy pictures, and the shape of large text (drawn from outlines) is the costly part.
    std::vector<TextLayer> m_textLayers;
};

} // namespace orbek
