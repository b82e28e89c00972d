#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace orbek {

class PresentationSession;
class SlideTagController;

namespace slide_tag_bar {

// "Slide Color" | "Scripture Color", with a pill that slides to the chosen one.
class ModeSwitch : public QWidget
{
    Q_OBJECT
public:
    ModeSwitch(SlideTagController& tags, QWidget* parent = nullptr);
    void sync();
    QSize sizeHint() const override { return {85 + 105 + 6, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<SlideTagController> m_tags; // gone before the widgets when the tab closes
    QVariantAnimation* m_pill;
    double m_pillX = 0;
};

// The ten swatches, overlapping, spread out while the pointer is over them.
class SwatchStack : public QWidget
{
    Q_OBJECT
public:
    SwatchStack(SlideTagController& tags, QWidget* parent = nullptr);
    void sync();
    // The swatch under a point (the topmost, the later ones lie on top), or -1.
    int swatchAt(const QPoint& pos) const;
    double step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<SlideTagController> m_tags; // gone before the widgets when the tab closes
    QVariantAnimation* m_spread;
    double m_step = 12;
};

// The item's tags as chips in one horizontally scrolling row: tap, drag to reorder, right-click to
// delete, wheel to scroll.
class TagRow : public QWidget
{
    Q_OBJECT
public:
    TagRow(SlideTagController& tags, QWidget* parent = nullptr);
    // Chip rectangles in widget coordinates, in tag order.
    QList<QRectF> chipRects() const;
    int chipAt(const QPoint& pos) const;
    double scrollOffset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList tags() const;
    double contentWidth() const;
    void clampOffset();
    int dropIndexAt(double x) const;

    QPointer<SlideTagController> m_tags; // gone before the widgets when the tab closes
    double m_offset = 0;
    std::optional<int> m_pressed;
    QPoint m_pressPos;
    bool m_dragging = false;
    double m_dragX = 0;
};

} // namespace slide_tag_bar

// The tag bar between the slide grid's header and its cards (not for songs): colour mode, swatches,
// the new-tag input and the tag row.
class SlideTagBar : public QWidget
{
    Q_OBJECT
public:
    SlideTagBar(PresentationSession& session, QWidget* parent = nullptr);

    slide_tag_bar::SwatchStack* swatches() const { return m_swatches; }
    slide_tag_bar::TagRow* tagRow() const { return m_row; }
    QLineEdit* newTagInput() const { return m_input; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    PresentationSession& m_session;
    SlideTagController& m_tags;
    QPointer<SlideTagController> m_alive; // the tab deletes its session before its widgets
    slide_tag_bar::ModeSwitch* m_mode;
    slide_tag_bar::SwatchStack* m_swatches;
    QWidget* m_addButton;
    QWidget* m_inputBox;
    QLineEdit* m_input;
    slide_tag_bar::TagRow* m_row;
};

} // namespace orbek
