#pragma once

// What the artboard editor draws on its 1920 x 1080 canvas: the theme's images, each element (text,
// image, video and audio cards) with its selection border, and the grids and guides. Everything is in
// artboard units through the painter's current transform, so the view draws at any zoom and a test
// draws into a QImage.
//
// Pictures (image elements and theme images) go through the projector's SlideRenderer, so the
// artboard and the outputs turn, mirror, crop and fade them alike. Text follows the artboard's own
// layout rules (artboard_text.h).

#include "orbek/models/artboard_theme.h"
#include "orbek/models/canvas_element.h"
#include "orbek/render/slide_renderer.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

class QPainter;

namespace orbek {

// What the editor's media service knows of a video or audio element.
struct ArtboardMediaState
{
    bool hasPlayer = false;
    bool playing = false;
    qint64 durationUs = 0; // zero until the player reports one
    QString thumbnailPath; // a video's still frame; empty while there is none
};

struct ElementPaintOptions
{
    bool selected = false;
    // The element's text is being edited in its field, which shows the text instead.
    bool textHidden = false;
    ArtboardMediaState media;
};

class ArtboardPainter
{
public:
    static constexpr quint32 kSelectionText = 0xFFFFFFFF;
    static constexpr quint32 kSelectionMedia = 0xFF4A90D9;
    static constexpr double kBorderWidth = 1.5;

    explicit ArtboardPainter(ImageCache* cache = &ImageCache::shared());

    // The theme's pictures in order, stretched to their boxes, turned, at their opacity; a missing
    // file draws nothing.
    void paintThemeImages(QPainter& painter, const ArtboardTheme& theme) const;

    // One element at its position, turned by its rotation about the centre of its box. Hidden
    // elements are the caller's to skip.
    void paintElement(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options);

    // The element's box relative to its position, as drawn (and as its border encloses it).
    static QSizeF elementBoxSize(const CanvasElement& element);
    // The part of the canvas the element paints, border and spilling text included (canvas units).
    // Text uses the picture of its last paint when there is one.
    QRectF paintedBounds(const CanvasElement& element) const;

    // The slide rectangle (corner radius 2) in its fill, over its shadow (black at 40 %, 8 down, blur 24).
    void paintSlideRect(QPainter& painter, quint32 fill);

    // Forgets cached text pictures of elements that are gone.
    void prune(const QSet<QString>& liveIds);

    // Grids and guides.
    static void paintDotGrid(QPainter& painter, const QSizeF& area); // 20 apart, radius 1, 0xFF2A2A2A
    static void paintGrid(QPainter& painter, const QSizeF& area);    // 40 apart, brighter through the middle
    static void paintTransformGuides(QPainter& painter, const QRectF& box);
    static void paintCenterPoint(QPainter& painter, const QPointF& centre);

    // 00:00, 01:01, 01:00:00, 100:00:00.
    static QString formatDuration(qint64 micros);

private:
    struct CachedText
    {
        QString key;
        QImage image;
        QRectF area; // in element units, relative to the element's position
        QSizeF box;  // the element's box, as elementBoxSize gives it
    };
    void paintText(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options);
    CachedText renderText(const CanvasElement& element, double scale) const;
    void paintVideo(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options) const;
    void paintAudio(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options) const;

    SlideRenderer m_renderer;
    QHash<QString, CachedText> m_textCache; // by element id
    QImage m_slideShadow;                   // for the scale in m_slideShadowScale
    double m_slideShadowScale = 0;
};

} // namespace orbek
