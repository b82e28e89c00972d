#include "orbek/widgets/companion/tunora_tab.h"

#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/presentation_session.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace orbek {

namespace {

constexpr quint32 kBackground = 0xFF0A0A0A;
constexpr quint32 kBlue = 0xFF4FC3F7;
constexpr quint32 kLightBlue = 0xFF80D8FF;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr int kFade = 40;
constexpr int kScrollMs = 300;
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

QString css(quint32 argb, double opacity = 1.0)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF() * opacity, 'f', 3));
}

// A box that runs an action when pressed.
class Tappable : public QFrame
{
public:
    Tappable(std::function<void()> action, QWidget* parent) : QFrame(parent), m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QFrame::mousePressEvent(event);
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

// The fades at the top and bottom of a roulette; lets the pointer through.
class RouletteFade : public QWidget
{
public:
    explicit RouletteFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor solid = QColor::fromRgba(kBackground);
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient top(0, 0, 0, kFade);
        top.setColorAt(0, solid);
        top.setColorAt(1, clear);
        p.fillRect(QRect(0, 0, width(), kFade), top);
        QLinearGradient bottom(0, height() - kFade, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, solid);
        p.fillRect(QRect(0, height() - kFade, width(), kFade), bottom);
    }
};

// The metronome's beat light.
class BeatLight : public QWidget
{
public:
    explicit BeatLight(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }
    void setState(bool running, bool lit)
    {
        m_running = running;
        m_lit = lit;
        update();
    }
    bool isLit() const { return m_running && m_lit; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF centre(width() / 2.0, height() / 2.0);
        QColor colour = QColor::fromRgba(0xFF333333);
        if (m_running) {
            colour = QColor::fromRgba(kBlue);
            if (!m_lit) {
                colour.setAlphaF(0.15);
            } else {
                QColor glow = colour;
                glow.setAlphaF(0.35);
                p.setBrush(glow);
                p.drawEllipse(centre, 12.5, 12.5);
            }
        }
        p.setBrush(colour);
        p.drawEllipse(centre, 9, 9);
    }

private:
    bool m_running = false;
    bool m_lit = false;
};

// The song card's picture: the song image blurred, under a dark gradient.
class SongCardBackground : public QWidget
{
public:
    explicit SongCardBackground(QWidget* parent) : QWidget(parent) {}
    void setPicture(const QPixmap& picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(kBackground));
        if (!m_picture.isNull()) {
            const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        }
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 128));
        shade.setColorAt(1, QColor::fromRgba(kBackground));
        p.fillRect(rect(), shade);
    }

private:
    QPixmap m_picture;
};

// A strong blur: the picture shrunk to a few pixels and drawn large again, twice.
QPixmap blurred(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage small = image.scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    small = small.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .scaled(8, 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(small.scaled(180, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QHash<QString, QPixmap>& cardImages()
{
    static QHash<QString, QPixmap> images;
    return images;
}

QPushButton* squareButton(const QString& text, int fontPx, std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(28, 28);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #1E1E1E; border: 1px solid #3A3A3A;"
                                         " border-radius: 4px; font-size: %1px; padding: 0; }"
                                         "QPushButton:hover { background: #2A2A2A; }")
                              .arg(fontPx));
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QLabel* badge(const QString& text, quint32 colour, double opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; padding: 1px 6px;"
                                        " font-size: 10px; font-weight: bold; }")
                             .arg(css(colour, opacity)));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: #222222;"));
    return line;
}

// The entry's opacity, eased over 250 ms from what the same entry had in the last build.
void fade(QWidget* widget, double opacity, std::optional<double> previous)
{
    const double from = previous.value_or(opacity);
    if (opacity >= 0.999 && from >= 0.999)
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    if (std::abs(from - opacity) < 0.001)
        return;
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(from);
    animation->setEndValue(opacity);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

TunoraTab::TunoraTab(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_companion(session.controller<CompanionController>())
{
    setObjectName(QStringLiteral("tunoraTab"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);
    setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: #111111; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #333333; border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    connect(&m_companion, &CompanionController::changed, this, &TunoraTab::scheduleRebuild);
    connect(&m_companion, &CompanionController::metronomeChanged, this, &TunoraTab::refreshBeatLight);
    connect(&m_companion, &CompanionController::scrollSlideRoulette, this, &TunoraTab::scrollSlideRouletteTo);
    connect(&m_companion, &CompanionController::scrollChordRoulette, this, &TunoraTab::scrollChordRouletteTo);
    connect(&m_session, &PresentationSession::changed, this, &TunoraTab::scheduleRebuild);
    connect(&m_session, &PresentationSession::slidesChanged, this, &TunoraTab::scheduleRebuild);
    connect(&m_session, &PresentationSession::liveSlideChanged, this, &TunoraTab::scheduleRebuild);
    if (TunoraServer* server = m_companion.server())
        connect(server, &TunoraServer::changed, this, &TunoraTab::refreshServerRow);
    m_companion.setOnScreen(true);
    rebuild();
}

TunoraTab::~TunoraTab()
{
    m_companion.setOnScreen(false);
}

void TunoraTab::keyPressEvent(QKeyEvent* event)
{
    if (m_companion.handleKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    event->ignore(); // on to the presentation tab
}

bool TunoraTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

void TunoraTab::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TunoraTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    updateRoulettePadding();
}

void TunoraTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRoulettePadding();
}

void TunoraTab::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        rebuild();
    });
}

void TunoraTab::rebuild()
{
    const int slideScroll = m_slideRoulette ? m_slideRoulette->verticalScrollBar()->value() : 0;
    const int chordScroll = m_chordRoulette ? m_chordRoulette->verticalScrollBar()->value() : 0;
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
    delete m_content;
    m_slideRoulette = m_chordRoulette = nullptr;
    m_slideList = m_chordList = nullptr;
    m_chordEntries.clear();
    m_serverRow = nullptr;
    m_serverButton = nullptr;
    m_serverUrl = m_serverDevices = nullptr;
    m_beatLight = nullptr;
    m_metronomeButton = nullptr;

    // Entries ease from their look in the last build of the same item.
    const QString itemId = m_session.currentItemId().value_or(QString());
    m_lastChordOpacity = itemId == m_builtItemId ? std::exchange(m_chordOpacity, {}) : QHash<int, double>();
    m_lastSlideOpacity = itemId == m_builtItemId ? std::exchange(m_slideOpacity, {}) : QHash<int, double>();
    m_chordOpacity.clear();
    m_slideOpacity.clear();
    m_builtItemId = itemId;
    m_view = m_companion.songView();
    m_content = m_view.isSong ? buildSongView() : buildEmptyState();
    layout()->addWidget(m_content);
    // A press anywhere in the tab, on a control too, gives the tab the keys.
    m_content->installEventFilter(this);
    for (QWidget* child : m_content->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    updateRoulettePadding();
    refreshServerRow();
    refreshBeatLight();

    // The lists keep their place; then the scrolls asked for meanwhile run.
    QPointer<QScrollArea> slides = m_slideRoulette;
    QPointer<QScrollArea> chords = m_chordRoulette;
    QTimer::singleShot(0, this, [this, slides, chords, slideScroll, chordScroll] {
        if (slides)
            slides->verticalScrollBar()->setValue(slideScroll);
        if (chords)
            chords->verticalScrollBar()->setValue(chordScroll);
        runPendingScrolls();
    });
}

QWidget* TunoraTab::buildEmptyState()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("tunoraEmpty"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    auto* icon = new QLabel(QStringLiteral("\u266B"), box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: #555555; font-size: 48px;"));
    auto* text = new QLabel(QStringLiteral("Select a song"), box);
    text->setObjectName(QStringLiteral("tunoraEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #777777; font-size: 14px;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

QWidget* TunoraTab::buildSongView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("tunoraSongView"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftColumn(), 1);
    row->addWidget(divider(view));
    row->addWidget(buildMiddleColumn());
    row->addWidget(divider(view));
    row->addWidget(buildRightColumn(), 1);
    return view;
}

QWidget* TunoraTab::buildLeftColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(6);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Tunora App"), column);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    heading->addWidget(title);
    heading->addStretch();
    const bool chords = m_companion.chordsEnabled();
    auto* toggle = new QPushButton(
        QStringLiteral("%1 Chords").arg(chords ? QStringLiteral("\u266A") : QStringLiteral("\u2205")), column);
    toggle->setObjectName(QStringLiteral("tunoraChordsToggle"));
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setFlat(true);
    toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                              .arg(css(chords ? kBlue : 0xFF555555)));
    connect(toggle, &QPushButton::clicked, this,
            [this] { m_companion.setChordsEnabled(!m_companion.chordsEnabled()); });
    heading->addWidget(toggle);
    layout->addLayout(heading);
    layout->addWidget(buildServerRow());

    m_chordList = new QWidget;
    auto* list = new QVBoxLayout(m_chordList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    list->addSpacing(0); // top padding, set by updateRoulettePadding
    for (int i = 0; i < m_view.rows.size(); ++i) {
        QWidget* entry = buildChordEntry(i);
        m_chordEntries.append(entry);
        list->addWidget(entry);
    }
    list->addSpacing(0); // bottom padding
    m_chordRoulette = makeRoulette(m_chordList);
    m_chordRoulette->setObjectName(QStringLiteral("tunoraChordRoulette"));
    layout->addWidget(m_chordRoulette, 1);
    return column;
}

QWidget* TunoraTab::buildServerRow()
{
    m_serverRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_serverRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_serverButton = new QPushButton(m_serverRow);
    m_serverButton->setObjectName(QStringLiteral("tunoraServerButton"));
    m_serverButton->setFocusPolicy(Qt::NoFocus);
    connect(m_serverButton, &QPushButton::clicked, this, [this] { m_companion.toggleServer(); });
    row->addWidget(m_serverButton);
    auto* info = new QVBoxLayout;
    info->setSpacing(0);
    m_serverUrl = new QLabel(m_serverRow);
    m_serverUrl->setObjectName(QStringLiteral("tunoraServerUrl"));
    m_serverUrl->setStyleSheet(QStringLiteral("color: #888888; font-family: monospace; font-size: 11px;"));
    m_serverDevices = new QLabel(m_serverRow);
    m_serverDevices->setObjectName(QStringLiteral("tunoraServerDevices"));
    m_serverDevices->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    info->addWidget(m_serverUrl);
    info->addWidget(m_serverDevices);
    row->addLayout(info, 1);
    return m_serverRow;
}

void TunoraTab::refreshServerRow()
{
    if (!m_serverButton)
        return;
    TunoraServer* server = m_companion.server();
    const bool running = server && server->isRunning();
    m_serverButton->setText(running ? QStringLiteral("\u25C9 Server ON") : QStringLiteral("\u2298 Start Server"));
    m_serverButton->setStyleSheet(
        running ? QStringLiteral("QPushButton { color: %1; background: rgba(76,175,80,0.15); border: 1px solid %1;"
                                 " border-radius: 4px; padding: 4px 8px; }")
                      .arg(css(kGreen))
                : QStringLiteral("QPushButton { color: #888888; background: #1A1A1A; border: 1px solid #333333;"
                                 " border-radius: 4px; padding: 4px 8px; }"));
    m_serverUrl->setVisible(running);
    const QString error = server ? server->lastStartError() : QString();
    m_serverDevices->setVisible(running || !error.isEmpty());
    if (running) {
        const QString url = server->connectionUrl();
        m_serverUrl->setToolTip(url);
        m_serverUrl->setText(m_serverUrl->fontMetrics().elidedText(url, Qt::ElideRight, 220));
        const int n = server->clientCount();
        m_serverDevices->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
        m_serverDevices->setText(QStringLiteral("%1 device%2 connected").arg(n).arg(n == 1 ? "" : "s"));
    } else if (!error.isEmpty()) {
        // A start that failed says so until the next one.
        m_serverDevices->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 11px;"));
        m_serverDevices->setToolTip(error);
        m_serverDevices->setText(m_serverDevices->fontMetrics().elidedText(QStringLiteral("Could not start: ") + error,
                                                                           Qt::ElideRight, 260));
    }
}

QWidget* TunoraTab::buildMiddleColumn()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(180);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(buildSongCard());
    layout->addWidget(buildControls());
    QWidget* chips = buildChips();
    if (chips)
        layout->addWidget(chips, 1);
    else
        layout->addStretch(1);
    layout->addWidget(buildNavigation());
    return column;
}

QWidget* TunoraTab::buildSongCard()
{
    auto* card = new SongCardBackground(this);
    card->setObjectName(QStringLiteral("tunoraSongCard"));
    card->setFixedHeight(80);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    layout->addStretch();
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("tunoraSongTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 13px; background: transparent;"));
    title->setText(title->fontMetrics().elidedText(m_view.title, Qt::ElideRight, 165));
    layout->addWidget(title);
    if (!m_view.artist.isEmpty()) {
        auto* artist = new QLabel(card);
        artist->setAlignment(Qt::AlignCenter);
        artist->setStyleSheet(QStringLiteral("color: #BBBBBB; font-size: 10px; background: transparent;"));
        artist->setText(artist->fontMetrics().elidedText(m_view.artist, Qt::ElideRight, 165));
        layout->addWidget(artist);
    }
    auto* badges = new QHBoxLayout;
    badges->addStretch();
    if (!m_view.shownKey.isEmpty()) {
        QLabel* key = badge(m_view.shownKey + m_view.transposeSuffix, 0xFF2196F3, 0.8, card);
        key->setObjectName(QStringLiteral("tunoraKeyBadge"));
        badges->addWidget(key);
    }
    if (m_view.bpm) {
        QLabel* bpm = badge(QString::number(*m_view.bpm), kGreen, 0.8, card);
        bpm->setObjectName(QStringLiteral("tunoraBpmBadge"));
        badges->addWidget(bpm);
    }
    badges->addStretch();
    layout->addLayout(badges);
    layout->addStretch();

    if (m_view.imageUrl) {
        const QString url = *m_view.imageUrl;
        if (cardImages().contains(url)) {
            card->setPicture(cardImages().value(url));
        } else {
            QPointer<SongCardBackground> target = card;
            const QUrl address(url);
            const QString scheme = address.scheme().toLower();
            if (address.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))) {
                static QNetworkAccessManager* network = new QNetworkAccessManager(qApp);
                QNetworkReply* reply = network->get(QNetworkRequest(address));
                connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
                    if (received > kMaxImageBytes)
                        reply->abort();
                });
                connect(reply, &QNetworkReply::finished, reply, [reply, url, target] {
                    reply->deleteLater();
                    if (reply->error() != QNetworkReply::NoError)
                        return; // the card stays without a picture
                    const QPixmap picture = blurred(QImage::fromData(reply->readAll()));
                    if (picture.isNull())
                        return;
                    cardImages().insert(url, picture);
                    if (target)
                        target->setPicture(picture);
                });
            }
        }
    }
    return card;
}

QWidget* TunoraTab::buildControls()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    auto caption = [box](const QString& text) {
        auto* label = new QLabel(text, box);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #777777; font-size: 10px;"));
        return label;
    };

    auto* transposeColumn = new QVBoxLayout;
    transposeColumn->addWidget(caption(QStringLiteral("Trans")));
    auto* transposeRow = new QHBoxLayout;
    QPushButton* down = squareButton(
        QStringLiteral("-"), 16, [this] { m_companion.changeTranspose(-1); }, box);
    down->setObjectName(QStringLiteral("tunoraTransposeDown"));
    auto* value = new QLabel(QString::number(m_companion.manualTranspose()), box);
    value->setObjectName(QStringLiteral("tunoraTransposeValue"));
    value->setAlignment(Qt::AlignCenter);
    value->setMinimumWidth(20);
    value->setStyleSheet(QStringLiteral("color: white;"));
    QPushButton* up = squareButton(
        QStringLiteral("+"), 16, [this] { m_companion.changeTranspose(+1); }, box);
    up->setObjectName(QStringLiteral("tunoraTransposeUp"));
    transposeRow->addWidget(down);
    transposeRow->addWidget(value);
    transposeRow->addWidget(up);
    transposeColumn->addLayout(transposeRow);
    row->addLayout(transposeColumn);

    auto* bpmColumn = new QVBoxLayout;
    bpmColumn->addWidget(caption(QStringLiteral("BPM")));
    auto* bpmRow = new QHBoxLayout;
    m_metronomeButton = squareButton(
        QString(), 12, [this] { m_companion.toggleMetronome(); }, box);
    m_metronomeButton->setObjectName(QStringLiteral("tunoraMetronome"));
    auto* light = new BeatLight(box);
    light->setObjectName(QStringLiteral("tunoraBeatLight"));
    m_beatLight = light;
    bpmRow->addWidget(m_metronomeButton);
    bpmRow->addWidget(light);
    bpmColumn->addLayout(bpmRow);
    row->addLayout(bpmColumn);
    return box;
}

void TunoraTab::refreshBeatLight()
{
    if (!m_beatLight || !m_metronomeButton)
        return;
    const bool running = m_companion.metronomeRunning();
    static_cast<BeatLight*>(m_beatLight)->setState(running, m_companion.metronomeBeat());
    m_beatLight->setProperty("lit", running && m_companion.metronomeBeat());
    m_metronomeButton->setText(running ? QStringLiteral("\u25A0") : QStringLiteral("\u25B6"));
    m_metronomeButton->setStyleSheet(
        running ? QStringLiteral("QPushButton { color: %1; background: rgba(76,175,80,0.2); border: 1px solid %1;"
                                 " border-radius: 4px; font-size: 12px; padding: 0; }")
                      .arg(css(kGreen))
                : QStringLiteral("QPushButton { color: #888888; background: #1E1E1E; border: 1px solid #888888;"
                                 " border-radius: 4px; font-size: 12px; padding: 0; }"));
}

QWidget* TunoraTab::buildChips()
{
    if (m_view.chipLabels.isEmpty())
        return nullptr;
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    const QString currentLabel = m_view.rows.isEmpty() ? QString() : m_view.rows[m_view.currentRow].label;
    for (qsizetype i = 0; i < m_view.chipLabels.size(); ++i) {
        const QString label = m_view.chipLabels[i];
        const TunoraRouletteItem& row = m_view.rows[m_view.chipRows[i]];
        const bool current = label == currentLabel;
        const double fill = row.isInstrumental ? (current ? 0.3 : 0.15) : (current ? 1.0 : 0.5);
        const QString border = current              ? QStringLiteral("2px solid white")
                               : row.isInstrumental ? QStringLiteral("1px solid %1").arg(css(row.color, 0.5))
                                                    : QStringLiteral("none");
        auto* chip = new QPushButton((row.isInstrumental ? QStringLiteral("\U0001F3B8 ") : QString()) + label, list);
        chip->setObjectName(QStringLiteral("tunoraChip"));
        chip->setProperty("current", current);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: %2; border-radius: 6px;"
                                           " padding: 5px; font-weight: %3; }")
                                .arg(css(row.color, fill), border, current ? "bold" : "normal"));
        connect(chip, &QPushButton::clicked, this, [this, label] { m_companion.chooseChip(label); });
        layout->addWidget(chip);
    }
    layout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tunoraSections"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

QWidget* TunoraTab::buildNavigation()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    const std::pair<QString, std::function<void()>> buttons[] = {
        {QStringLiteral("\u21C8"), [this] { m_companion.changeSong(-1); }},
        {QStringLiteral("\u2191"), [this] { m_companion.previousRow(); }},
        {QStringLiteral("\u2193"), [this] { m_companion.nextRow(); }},
        {QStringLiteral("\u21CA"), [this] { m_companion.changeSong(+1); }},
    };
    const char* names[] = {"tunoraPreviousSong", "tunoraPreviousRow", "tunoraNextRow", "tunoraNextSong"};
    int i = 0;
    for (const auto& [icon, action] : buttons) {
        QPushButton* button = squareButton(icon, 14, action, box);
        button->setObjectName(QString::fromLatin1(names[i++]));
        row->addWidget(button);
    }
    row->addStretch();
    return box;
}

QWidget* TunoraTab::buildRightColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 0);
    auto* title = new QLabel(QStringLiteral("Projector"), column);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    layout->addWidget(title);

    m_slideList = new QWidget;
    auto* list = new QVBoxLayout(m_slideList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    list->addSpacing(0);
    const KeynoteItem* item = m_session.currentItem();
    for (size_t i = 0; item && i < item->slides.size(); ++i)
        list->addWidget(buildSlideCard(int(i)));
    list->addSpacing(0);
    m_slideRoulette = makeRoulette(m_slideList);
    m_slideRoulette->setObjectName(QStringLiteral("tunoraSlideRoulette"));
    layout->addWidget(m_slideRoulette, 1);
    return column;
}

QWidget* TunoraTab::buildChordEntry(int row)
{
    const TunoraRouletteItem& item = m_view.rows[row];
    const bool current = row == m_view.currentRow;
    const int d = std::abs(row - m_view.currentRow);
    const double opacity = d == 0 ? 1.0 : std::clamp(1.0 - 0.25 * d, 0.1, 0.4);
    const double scale = d == 0 ? 1.0 : std::clamp(1.0 - 0.06 * d, 0.7, 0.94);

    auto* entry = new Tappable([this, row] { m_companion.tapChordRow(row); }, nullptr);
    entry->setObjectName(QStringLiteral("tunoraChordRow"));
    entry->setProperty("current", current);
    entry->setProperty("instrumental", item.isInstrumental);
    QString box;
    if (current && !item.isInstrumental)
        box = QStringLiteral("background: #1A2A3A; border: 1.5px solid %1;").arg(css(kBlue, 0.4));
    else if (current)
        box = QStringLiteral("background: %1; border: 1.5px solid %2;").arg(css(item.color, 0.2), css(item.color, 0.6));
    else if (item.isInstrumental)
        box = QStringLiteral("background: %1; border: 1px solid %2;").arg(css(item.color, 0.08), css(item.color, 0.3));
    else
        box = QStringLiteral("background: transparent; border: none;");
    entry->setStyleSheet(QStringLiteral("#tunoraChordRow { %1 border-radius: 8px; }").arg(box));
    auto* layout = new QVBoxLayout(entry);
    const int pad = current ? 16 : 10;
    layout->setContentsMargins(12, pad, 12, pad);
    layout->setSpacing(2);

    if (!item.label.isEmpty()) {
        auto* heading = new QHBoxLayout;
        if (item.isInstrumental) {
            auto* guitar = new QLabel(QStringLiteral("\U0001F3B8 "), entry);
            guitar->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
            heading->addWidget(guitar);
        }
        heading->addWidget(badge(item.label, item.color, 1.0, entry));
        heading->addStretch();
        layout->addLayout(heading);
    }

    const int px = std::max(9, int(std::lround(14 * scale)));
    const QString mono = QStringLiteral("font-family: 'Roboto Mono', 'DejaVu Sans Mono', monospace; font-size: %1px;"
                                        " background: transparent; border: none;")
                             .arg(px);
    auto addLine = [&](const QString& text, const QString& style) {
        auto* label = new QLabel(entry);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setStyleSheet(mono + style);
        layout->addWidget(label);
    };
    if (item.isInstrumental) {
        const QString colour = css(current ? kLightBlue : kBlue);
        QStringList lines;
        for (const QString& line : item.content.split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines.append(line);
        if (lines.isEmpty())
            lines.append(QStringLiteral("\u266A \u266A \u266A"));
        for (const QString& line : lines)
            addLine(line, QStringLiteral("font-weight: bold; color: %1;").arg(colour));
    } else {
        for (const ChordRouletteLine& line : m_companion.chordLines(m_view, row)) {
            switch (line.kind) {
            case ChordRouletteLine::Kind::chord:
                addLine(line.text,
                        QStringLiteral("font-weight: bold; color: %1;").arg(css(current ? kLightBlue : kBlue)));
                break;
            case ChordRouletteLine::Kind::lyric:
                addLine(line.text, QStringLiteral("color: %1;").arg(current ? "#FFFFFF" : "#CCCCCC"));
                break;
            case ChordRouletteLine::Kind::blank:
                addLine(line.text, QStringLiteral("color: #555555; font-style: italic; font-size: 11px;"));
                break;
            }
        }
    }
    fade(entry, opacity,
         m_lastChordOpacity.contains(row) ? std::optional(m_lastChordOpacity.value(row)) : std::nullopt);
    m_chordOpacity.insert(row, opacity);
    return entry;
}

QWidget* TunoraTab::buildSlideCard(int index)
{
    const SlideData& slide = m_session.currentItem()->slides[size_t(index)];
    const int c = m_view.currentSlide.value_or(0);
    const int d = std::abs(index - c);
    const bool current = m_view.currentSlide && *m_view.currentSlide == index;
    const double opacity = d == 0 ? 1.0 : std::clamp(1.0 - 0.2 * d, 0.15, 0.6);
    const double scale = d == 0 ? 1.0 : std::clamp(1.0 - 0.06 * d, 0.7, 0.94);

    auto* card = new Tappable([this, index] { m_companion.tapSlideCard(index); }, nullptr);
    card->setObjectName(QStringLiteral("tunoraSlideCard"));
    card->setProperty("current", current);
    card->setStyleSheet(QStringLiteral("#tunoraSlideCard { background: %1; border-radius: 8px; }")
                            .arg(current ? QStringLiteral("#1A1A1A") : QStringLiteral("transparent")));
    auto* layout = new QVBoxLayout(card);
    const int pad = current ? 20 : 12;
    layout->setContentsMargins(10, pad, 10, pad);
    layout->setAlignment(Qt::AlignHCenter);
    if (!slide.label.isEmpty()) {
        QLabel* label = badge(slide.label, slide.color, 1.0, card);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    auto* text = new QLabel(card);
    text->setObjectName(QStringLiteral("tunoraSlideText"));
    text->setTextFormat(Qt::PlainText);
    text->setText(slide.content.isEmpty() ? QStringLiteral("(blank)") : slide.content);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(
        current ? QStringLiteral("color: white; font-size: 22px; font-weight: bold;")
                : QStringLiteral("color: #888888; font-size: %1px;").arg(std::max(9, int(std::lround(14 * scale)))));
    layout->addWidget(text);
    fade(card, opacity,
         m_lastSlideOpacity.contains(index) ? std::optional(m_lastSlideOpacity.value(index)) : std::nullopt);
    m_slideOpacity.insert(index, opacity);
    return card;
}

QScrollArea* TunoraTab::makeRoulette(QWidget* list)
{
    auto* scroll = new QScrollArea(this);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* fadeOverlay = new RouletteFade(scroll);
    fadeOverlay->setObjectName(QStringLiteral("tunoraFade"));
    fadeOverlay->raise();
    return scroll;
}

void TunoraTab::updateRoulettePadding()
{
    for (QScrollArea* scroll : {m_slideRoulette, m_chordRoulette}) {
        if (!scroll)
            continue;
        const int padding = std::max(0, scroll->viewport()->height() / 2 - kFade);
        auto* list = static_cast<QVBoxLayout*>(scroll->widget()->layout());
        if (list->count() >= 2) {
            list->itemAt(0)->spacerItem()->changeSize(0, padding, QSizePolicy::Minimum, QSizePolicy::Fixed);
            list->itemAt(list->count() - 1)
                ->spacerItem()
                ->changeSize(0, padding, QSizePolicy::Minimum, QSizePolicy::Fixed);
            list->invalidate();
        }
        if (QWidget* overlay = scroll->findChild<RouletteFade*>(QString(), Qt::FindDirectChildrenOnly)) {
            overlay->setGeometry(scroll->viewport()->geometry());
            overlay->raise();
        }
    }
}

void TunoraTab::scrollSlideRouletteTo(int slideIndex)
{
    m_pendingSlideScroll = slideIndex;
    if (!m_rebuildScheduled)
        QTimer::singleShot(0, this, &TunoraTab::runPendingScrolls);
}

void TunoraTab::scrollChordRouletteTo(int row)
{
    m_pendingChordScroll = row;
    if (!m_rebuildScheduled)
        QTimer::singleShot(0, this, &TunoraTab::runPendingScrolls);
}

void TunoraTab::runPendingScrolls()
{
    auto animate = [](QScrollArea* scroll, int target) {
        QScrollBar* bar = scroll->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(kScrollMs);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(std::clamp(target, 0, bar->maximum()));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
    if (m_pendingSlideScroll && m_slideRoulette && m_slideRoulette->isVisible()) {
        const KeynoteItem* item = m_session.currentItem();
        const int n = item ? int(item->slides.size()) : 1;
        const int max = m_slideRoulette->verticalScrollBar()->maximum();
        if (n > 1)
            animate(m_slideRoulette, int(std::lround(double(*m_pendingSlideScroll) / (n - 1) * max)));
    }
    if (m_pendingChordScroll && m_chordRoulette && m_chordRoulette->isVisible()) {
        const int row = *m_pendingChordScroll;
        if (row >= 0 && row < m_chordEntries.size()) {
            QWidget* entry = m_chordEntries[row];
            animate(m_chordRoulette, entry->y() + entry->height() / 2 - m_chordRoulette->viewport()->height() / 2);
        } else if (m_chordRoulette->verticalScrollBar()->maximum() > 0 && m_companion.rouletteItemCount() >= 2) {
            const int max = m_chordRoulette->verticalScrollBar()->maximum();
            animate(m_chordRoulette, int(std::lround(double(row) / (m_companion.rouletteItemCount() - 1) * max)));
        }
    }
    m_pendingSlideScroll.reset();
    m_pendingChordScroll.reset();
}

} // namespace orbek
