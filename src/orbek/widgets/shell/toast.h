#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace orbek {

// A short message card at the bottom centre of a window that goes away by itself or through its
// close button.
class Toast : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        success,  // green check
        failure,  // red mark
        warning,  // orange triangle
        notified, // green ringing bell
        reminded, // blue clock
        accent,   // purple check: a step the editor finished for the user
    };

    static constexpr int visibleMs = 3000;

    // Shows the card over the window that holds anchor for milliseconds; a card already shown there
    // gives way.
    static Toast* show(QWidget* anchor, Kind kind, const QString& title, const QString& subtitle = {},
                       int milliseconds = visibleMs);

    // The colour of the kind's icon.
    static QColor accentOf(Kind kind);

    Kind kind() const { return m_kind; }
    QString title() const;
    QString subtitle() const;
    // The line under the title is grey unless a caller gives it a colour of its own (an error's text).
    void setSubtitleColour(const QColor& colour);
    QColor subtitleColour() const { return m_subtitleColour; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Toast(Kind kind, const QString& title, const QString& subtitle, int milliseconds, QWidget* window);
    void place();

    Kind m_kind;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_close;
    QColor m_subtitleColour{0xA1, 0xA1, 0xAA};
};

} // namespace orbek
