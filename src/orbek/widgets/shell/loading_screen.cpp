/*
 * Builds a centred column, starts the bar's timed run and then calls onInit, handing it a callback
 * that feeds the status line. The bar and the steps run independently: the bar eases towards 0.7
 * and waits there, while the end of the future triggers finish(), which runs the bar on from
 * wherever it stands. Progress and status are drawn by two small child widgets that repaint
 * themselves on each change. onComplete is called at most once, from a timer that finish() starts.
 */
#include "orbek/widgets/shell/loading_screen.h"

#include "orbek/services/future_watch.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek_version.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek {

namespace {

// The arguments are the two inner control points of a Bézier curve from (0, 0) to (1, 1), as in
// CSS cubic-bezier(). The closing (1, 1) is passed because an easing curve has to end there.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QFont textFont(int pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QLabel* centred(const QString& text, const QFont& font, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(palette);
    return label;
}

} // namespace

// The 260 × 4 bar: a dark track and the white value.
class LoadingProgressBar : public QWidget
{
public:
    explicit LoadingProgressBar(QWidget* parent) : QWidget(parent) { setFixedSize(260, 4); }
    void setValue(qreal value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(track, QColor(DarkTheme::headerSurface));
        // Clipping to the track rounds the value's left end too, and its right end once it gets
        // that far. At 0.7 the white part is 182 of the 260 wide.
        p.setClipPath(track);
        p.fillRect(QRectF(0, 0, width() * m_value, height()), Qt::white);
    }

private:
    qreal m_value = 0;
};

// A line of text that cross-fades to each new text.
class FadingLabel : public QWidget
{
public:
    FadingLabel(int fadeMs, QWidget* parent) : QWidget(parent)
    {
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(fadeMs);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toReal();
            update();
        });
        QFont f;
        f.setPixelSize(11);
        setFont(f);
        setFixedHeight(fontMetrics().height() + 2);
    }

    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        // A text that arrives mid-fade makes the half-shown one the old text at full opacity, and
        // the one before it vanishes at once.
        m_previous = m_text;
        m_text = text;
        m_t = 0;
        m_fade->stop();
        m_fade->start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(0xFF555555));
        p.setOpacity(1.0 - m_t);
        p.drawText(rect(), Qt::AlignCenter, m_previous);
        p.setOpacity(m_t);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QString m_previous;
    qreal m_t = 1;
    QVariantAnimation* m_fade;
};

LoadingScreen::LoadingScreen(OnInit onInit, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_onComplete(std::move(onComplete))
{
    setObjectName("loadingScreen");
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    auto* logo = new QLabel(this);
    logo->setObjectName("loadingLogo");
    logo->setFixedSize(80, 80);
    logo->setPixmap(roundedLogo(80, 20));
    m_backdrop = QImage(QStringLiteral(":/assets/zp-loading-screen.png")); // optional: none is shipped yet
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = centred(QStringLiteral("Zephane Orbek"), textFont(22, QFont::DemiBold, 1.2), 0xFFFFFFFF, this);
    title->setObjectName("loadingTitle");
    column->addWidget(title);
    column->addSpacing(4);
    auto* version = centred(QStringLiteral("v") + QString::fromLatin1(kAppVersion), textFont(11, QFont::Normal, 0.5),
                            0xFF555555, this);
    version->setObjectName("loadingVersion");
    column->addWidget(version);
    column->addSpacing(40);
    m_barView = new LoadingProgressBar(this);
    column->addWidget(m_barView, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_status = new FadingLabel(statusFadeMs, this);
    m_status->setText(QStringLiteral("Initializing..."));
    column->addWidget(m_status);
    column->addStretch(1);

    m_bar = new QVariantAnimation(this);
    connect(m_bar, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        m_barView->setValue(m_progress);
    });
    // This waits until m_barView exists: starting the animation can deliver a value straight away,
    // and the handler above passes it to the bar.
    runBar(firstRunEnd, firstRunMs, true);

    QFuture<void> steps;
    try {
        // The steps may keep this callback longer than the screen lives; the QPointer then turns
        // late reports into nothing.
        steps = onInit([self = QPointer<LoadingScreen>(this)](const QString& status) {
            if (self)
                self->setStatus(status);
        });
    } catch (...) {
        // A throw from onInit itself, or from calling an empty onInit, becomes a finished future,
        // so it reaches finish() by the same path as any other end.
        steps = QtFuture::makeReadyFuture();
    }
    // However the steps ended, the screen moves on.
    whenFinished(this, steps, [this](const QFuture<void>&) { finish(); });
}

QString LoadingScreen::status() const
{
    return m_status->text();
}

void LoadingScreen::setStatus(const QString& status)
{
    m_status->setText(status);
    emit statusChanged(status);
}

void LoadingScreen::runBar(qreal to, int ms, bool easeOut)
{
    // start() does nothing on a running animation, so the old run is stopped first. Starting from
    // m_progress keeps the bar from jumping: if the steps end at 0.3, it runs from 0.3 to 1.
    m_bar->stop();
    m_bar->setStartValue(m_progress);
    m_bar->setEndValue(to);
    m_bar->setDuration(ms);
    m_bar->setEasingCurve(easeOut ? cubic(0, 0, 0.58, 1) : cubic(0.42, 0, 0.58, 1));
    m_bar->start();
}

void LoadingScreen::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    runBar(1.0, finalRunMs, false);
    setStatus(QStringLiteral("Ready"));
    // Counted from the start of the 400 ms run, so the full bar stands for about 100 ms. With this
    // as the context, destroying the screen cancels the call.
    QTimer::singleShot(completeDelayMs, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
}

void LoadingScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(DarkTheme::shellSurface));
    // A null image has width 0, so this check also guards the division below. A 1200 × 800 image
    // is drawn at 600 × 400.
    if (!m_backdrop.isNull()) {
        const QSizeF size(600, 600.0 * m_backdrop.height() / m_backdrop.width());
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setOpacity(0.08);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_backdrop);
    }
}

} // namespace orbek
