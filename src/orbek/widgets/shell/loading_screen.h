#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace orbek {

class FadingLabel;
class LoadingProgressBar;

// The first screen of the main window: logo, name, version, a progress bar and the status text of
// the loading step under way. The bar runs to 0.7 in 2 s whatever the steps do; once they are done
// it runs to full in 400 ms, the status reads "Ready", and 500 ms later onComplete is called.
class LoadingScreen : public QWidget
{
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QString& status)>;
    // Runs the steps, reporting each one's text; the screen finishes when the future does (a failed
    // future counts as done).
    using OnInit = std::function<QFuture<void>(const StatusCallback& status)>;

    static constexpr int firstRunMs = 2000;
    static constexpr qreal firstRunEnd = 0.7;
    static constexpr int finalRunMs = 400;
    static constexpr int completeDelayMs = 500;
    static constexpr int statusFadeMs = 200;

    // Starts at once.
    LoadingScreen(OnInit onInit, std::function<void()> onComplete, QWidget* parent = nullptr);

    QString status() const;
    qreal progress() const { return m_progress; }
    // The final 400 ms run has started.
    bool isFinishing() const { return m_finishing; }

signals:
    void statusChanged(const QString& status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setStatus(const QString& status);
    void finish();
    void runBar(qreal to, int ms, bool easeOut);

    std::function<void()> m_onComplete;
    QVariantAnimation* m_bar;
    qreal m_progress = 0;
    bool m_finishing = false;
    LoadingProgressBar* m_barView;
    FadingLabel* m_status;
    QImage m_backdrop;
};

} // namespace orbek
