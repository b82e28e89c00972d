#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QPainter;
class QRectF;
class QVariantAnimation;

namespace orbek {

class OnlineImageCache;

// Colours and small pieces shared by the online library screens.
namespace online_ui {

QColor primary();
QColor onPrimary();
QColor muted();      // muted text
QColor card();       // card surface
QColor background(); // page background
QColor destructive();
inline QColor trendingOrange()
{
    return QColor::fromRgba(0xFFFF6B35);
}

// A label of plain text (never rich text: the texts come from the backend).
QLabel* text(const QString& text, QWidget* parent, int pixelSize = 13, int weight = 400,
             const QColor& color = QColor());
// Letter spacing in pixels on a label's font (the small capital captions of the headers).
void setLetterSpacing(QLabel* label, qreal pixels);
// A soft drop shadow under a header's cover picture.
void addDropShadow(QWidget* widget);
// Style of an outline button on a header band, its text and border in the given colour.
QString outlineButtonStyle(const QColor& ink);
// A label that shows at most maxLines lines of plain text, ending the last one with an ellipsis
// when the text is longer.
QLabel* clampedText(const QString& text, QWidget* parent, int pixelSize, const QColor& color, int maxLines);

// A heading and a muted line, centred, with an optional icon glyph above: the empty states.
QWidget* emptyState(const QString& title, const QString& line, QWidget* parent, const QString& glyph = {});

// The picture scaled to cover rect, clipped to rounded corners; a placeholder glyph on the card colour
// when the picture is null.
void paintCover(QPainter& painter, const QRectF& rect, const QImage& image, qreal radius, const QString& glyph,
                qreal glyphSize, const QColor& glyphColor = QColor());

// A song key's badge (11 px bold text on a 15 % tint of the primary colour, 18 px high) whose right
// edge is at right, centred on centreY; gives the badge's left edge.
qreal paintKeyBadge(QPainter& painter, const QString& key, qreal right, qreal centreY, const QFont& base);

// Runs a dialog made on the heap modally and deletes it. A dialog whose parent went away while it was
// open (taking the dialog with it) counts as rejected; the caller checks that it still exists itself.
int execOwned(QDialog* dialog);

// Modal confirmation with "Cancel" and a destructive "Delete"; true on "Delete".
bool confirmDelete(QWidget* parent, const QString& title, const QString& text);
// Modal message with one "OK" button.
void showMessage(QWidget* parent, const QString& title, const QString& message);

} // namespace online_ui

// A clickable piece that keeps a hovered flag (set on enter, cleared on leave), shows the click cursor
// and animates hover changes over 200 ms (hoverProgress runs 0 to 1).
class HoverPiece : public QWidget
{
    Q_OBJECT
public:
    explicit HoverPiece(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    qreal hoverProgress() const { return m_progress; }
    std::function<void()> onTap; // none: clicks do nothing
    // Duration and curve of the hover animation (200 ms, ease-out unless set).
    void setHoverTiming(int milliseconds, QEasingCurve::Type curve);

signals:
    void hoverChanged(bool hovered);
    void hoverProgressChanged(qreal progress);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
};

} // namespace orbek
