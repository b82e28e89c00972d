#pragma once

#include <nlohmann/json.hpp> // the value classes copy through their map form

#include "orbek/models/custom_overlay.h"
#include "orbek/models/obs_theme.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QPoint>
#include <QRectF>
#include <QString>

class QPainter;

namespace orbek {

// Draws the overlay theme editor's preview: the 1920 x 1080 overlay at a reduced scale over a camera
// placeholder, with the theme's title badge, body text and pictures in their stacking order, or a
// custom overlay's elements; selection outlines and the resize handle on top. Decoded pictures and
// laid-out texts are kept between paints, so a drag step only moves what is already made; a
// picture's file is looked at on every paint and read again when it changed or went away.
class OverlayPreviewPainter
{
public:
    struct Scene
    {
        const ObsTheme* theme = nullptr;
        const CustomOverlay* overlay = nullptr; // custom-overlay mode when set
        QString slideType;
        QString previewType;
        QString selectedKey; // frame key of the selection ("title", "body", "img_...", "coel_...")
    };

    static constexpr double kCanvasWidth = 1920.0;
    static constexpr double kCanvasHeight = 1080.0;
    static constexpr int kHandleSize = 12;
    static constexpr int kHandleReach = 5;

    // The first rgb()/rgba() colour of a CSS background as ARGB; 0x88800080 without one.
    static quint32 parseGradientFirstColor(const QString& css);
    // (x, y), each -1 (start), 0 (centre) or 1 (end).
    static QPoint combinedAlignment(const QString& horizontal, const QString& vertical);
    // A custom countdown element's text: whole minutes (two digits at least) and seconds.
    static QString countdownText(qint64 seconds);
    // Whether a CSS background draws no fill.
    static bool isClearBackground(const QString& css);
    // The fill of a box: the first colour of its background with the alpha from opacity; none when clear.
    static std::optional<QColor> boxFill(const QString& background, double opacity);

    // The layers drawn, back to front: frame key and rectangle in overlay pixels.
    static QList<QPair<QString, QRectF>> layers(const Scene& scene);
    // The largest 16:9 rectangle inside area.
    static QRectF canvasRect(const QRectF& area);
    // The resize handle of a layer drawn in canvas at the given rectangle (overlay pixels).
    static QRectF handleRect(const QRectF& canvas, const QRectF& layer);
    // Maps a layer rectangle in overlay pixels into the canvas.
    static QRectF toCanvas(const QRectF& canvas, const QRectF& layer);

    void paint(QPainter& painter, const QRectF& canvas, const Scene& scene);

    // Cached pictures (for tests and benchmarks).
    int cachedImages() const { return int(m_images.size()); }
    int cachedTexts() const { return int(m_texts.size()); }

private:
    struct ImageEntry
    {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
        QImage scaled;
        QSize scaledFor;
        QString scaledFit;
    };

    struct TextStyle
    {
        QString text;
        QString family;
        double pixelSize = 0;
        bool bold = false;
        double lineHeight = 1.2;
        QString align;
        bool singleLine = false;
        double wrapWidth = 0;
    };

    struct TextBlock
    {
        QPainterPath path;
        QSizeF size;
    };

    // The picture at path scaled for target with fit ("cover", "fill", anything else contain); null
    // when the file does not exist or cannot be read.
    const QImage* picture(const QString& path, const QSize& target, const QString& fit, QRectF* drawn,
                          const QRectF& box);
    const TextBlock& textBlock(const TextStyle& style);
    void drawText(QPainter& painter, const QRectF& inner, const TextStyle& style, const QString& horizontal,
                  const QString& vertical, quint32 color, double shadowX, double shadowY, double shadowBlur,
                  quint32 shadowColor, double strokeWidth, quint32 strokeColor);
    void drawBox(QPainter& painter, const QRectF& rect, double scale, const ObsBoxStyle& box, const QString& text,
                 bool singleLine, double lineHeight);
    static void fillPicture(QPainter& painter, const QRectF& rect, double radius, const QImage& picture,
                            const QRectF& drawn, double scale, double opacity);
    static QRectF pictureRect(const QRectF& rect, const QImage& picture, double scale);
    void drawPicture(QPainter& painter, const QRectF& rect, double scale, const ObsImageElement& image);
    void drawElement(QPainter& painter, const QRectF& rect, double scale, const CustomOverlayElement& element,
                     qint64 countdownSeconds);

    QHash<QString, ImageEntry> m_images;
    QHash<QString, TextBlock> m_texts;
    QHash<QString, QImage> m_textImages;
};

} // namespace orbek
