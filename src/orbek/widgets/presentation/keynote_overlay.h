#pragma once

#include <QWidget>

namespace orbek {

// A modal card over the whole window on a dimmed backdrop. A click on the backdrop or Escape
// dismisses it (finished(false)); the card's own buttons call accept() or dismiss(). Deletes itself
// once finished.
class KeynoteOverlay : public QWidget
{
    Q_OBJECT
public:
    // backdropOpacity: 0..1 of black over the window.
    KeynoteOverlay(QWidget* anchor, double backdropOpacity, QSize cardSize);

    QWidget* card() const { return m_card; }
    // Shows it over the anchor's window and takes the keyboard.
    void open();
    void accept();
    void dismiss();

signals:
    void finished(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void finish(bool accepted);

    double m_opacity;
    QSize m_cardSize;
    QWidget* m_card;
    bool m_done = false;
};

} // namespace orbek
