#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace orbek {

// A short message card at the bottom centre of a window that goes away by itself.
class Toast : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        success, // green check
        failure, // red mark
    };

    static constexpr int visibleMs = 3000;

    // Shows the card over the window that holds anchor; a card already shown there gives way.
    static Toast* show(QWidget* anchor, Kind kind, const QString& title, const QString& subtitle = {});

    Kind kind() const { return m_kind; }
    QString title() const;
    QString subtitle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Toast(Kind kind, const QString& title, const QString& subtitle, QWidget* window);
    void place();

    Kind m_kind;
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace orbek
