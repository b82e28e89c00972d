/*
 * Shows the current song in three columns: chord rows on the left, song card, controls and section
 * chips in the middle, slides on the right. Changes signalled by the companion controller and the
 * session are gathered into one rebuild() per turn of the event loop, which takes a SongView
 * snapshot into m_view that the build and entry functions then read. When the frame around the
 * lists is unchanged, the lists just get new entries; otherwise the whole content widget is
 * deleted and built again, with scroll places, looks, focus and beat light carried over. Taps,
 * buttons and keys go back to the controller, whose answer arrives as another change. Scroll
 * requests are held until the lists have their new entries, and finished downloads reach the song
 * card through caches that outlive it.
 */
#include "orbek/widgets/companion/tunora_tab.h"

#include "orbek/render/gaussian_blur.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/utils/plural_text.h"
#include "orbek/widgets/companion/roulette_list.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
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
#include <QRadialGradient>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

namespace orbek {

namespace {

constexpr quint32 kBackground = 0xFF0A0A0A;
constexpr quint32 kBlue = 0xFF4FC3F7;
constexpr quint32 kLightBlue = 0xFF80D8FF;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr int kScrollMs = 300;
// Compared with the bytes received so far, so a picture is given up while it is still loading: 8 *
// 1024 * 1024 is 8388608 bytes.
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

// Turns a colour into style sheet text, with `opacity` multiplied into the colour's own alpha
// rather than replacing it. css(kGreen, 0.8) gives rgba(76,175,80,0.800).
QString css(quint32 argb, double opacity = 1.0)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF() * opacity, 'f', 3));
}

// The metronome's beat light: an 18 px circle whose colour and glow change over 80 ms.
class BeatLight : public QWidget
{
public:
    // The comparison lets setState() tell a real change of state from a repeated call.
    struct Look
    {
        QColor core;
        QColor glow;
        bool operator==(const Look&) const = default;
    };
    // The animation carries no colour, just a progress from 0 to 1 whose steps ask for a repaint;
    // the colours are mixed when painting. The 26 px side leaves room for the glow's radius of 13
    // around the core's radius of 9.
    explicit BeatLight(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(26, 26);
        m_change.setDuration(80);
        m_change.setStartValue(0.0);
        m_change.setEndValue(1.0);
        QObject::connect(&m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // Compares with the look being eased to, not the one on screen, so repeated calls with the
    // same state do not restart a change that is still running.
    void setState(bool running, bool lit)
    {
        const Look target = lookOf(running, lit);
        if (target == m_to)
            return;
        // Has to come before the next two statements: shown() mixes towards m_to and needs the
        // animation still running. Read later, it would give the end of a look, and a change that
        // interrupts another would jump.
        m_from = shown();
        m_to = target;
        m_change.stop();
        m_change.start();
        update();
    }
    // A light built anew goes on from where the last one was.
    void continueFrom(const Look& last) { m_from = m_to = last; }
    // The look as painted now.
    Look shown() const { return shownNow(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const Look look = shown();
        // The gradient is solid up to 0.6 * 13 = 7.8 px, which lies under the 9 px core, so what
        // shows is the part fading out between 9 and 13 px.
        if (look.glow.alpha() > 0) {
            QRadialGradient glow(centre, 13);
            glow.setColorAt(0.6, look.glow);
            // The outer stop is the same colour with no alpha, so the glow fades without shifting
            // towards another hue.
            QColor clear = look.glow;
            clear.setAlpha(0);
            glow.setColorAt(1, clear);
            p.setBrush(glow);
            p.drawEllipse(centre, 13, 13);
        }
        // Painted after the glow, so that it covers the glow's solid middle.
        p.setBrush(look.core);
        p.drawEllipse(centre, 9, 9);
    }

private:
    // A stopped metronome is grey whatever `lit` says, so callers may pass a leftover beat. While
    // running, the light is full blue with a glow on the beat and the same blue at 0.15 alpha
    // between beats.
    static Look lookOf(bool running, bool lit)
    {
        if (!running)
            return {QColor::fromRgba(0xFF333333), QColor(0, 0, 0, 0)};
        QColor blue = QColor::fromRgba(kBlue);
        if (lit) {
            QColor glow = blue;
            glow.setAlphaF(0.6f);
            return {blue, glow};
        }
        blue.setAlphaF(0.15f);
        return {blue, QColor(0, 0, 0, 0)};
    }
    // With the animation at rest the target is the look. Otherwise each channel, alpha included,
    // is mixed linearly: halfway from the dim blue (0.15) to the lit one (1.0) the core's alpha is
    // 0.15 + 0.85 * 0.5 = 0.575.
    Look shownNow() const
    {
        if (m_change.state() != QAbstractAnimation::Running)
            return m_to;
        const double t = m_change.currentValue().toDouble();
        auto mixed = [t](const QColor& a, const QColor& b) {
            return QColor::fromRgbF(
                float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
        };
        return {mixed(m_from.core, m_to.core), mixed(m_from.glow, m_to.glow)};
    }

    // Both ends start as the stopped look, so a first setState() for a stopped metronome finds
    // nothing to change and starts no animation.
    Look m_from = lookOf(false, false);
    Look m_to = lookOf(false, false);
    QVariantAnimation m_change;
};

// The song card's picture: the song image covering the card, blurred, under a dark gradient.
class SongCardBackground : public QWidget
{
public:
    explicit SongCardBackground(QWidget* parent) : QWidget(parent) {}
    // The address is kept beside the image because cardPicture() finds the blurred version by
    // address and size, not by the image itself.
    void setPicture(const QString& url, const QImage& picture)
    {
        m_url = url;
        m_picture = picture;
        update();
    }

protected:
    // The plain background goes down first, so a card whose picture is missing or still loading is
    // complete too. The shade ends in the same opaque colour, which lets the picture run out into
    // the tab's background at the lower edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(kBackground));
        if (!m_picture.isNull())
            p.drawPixmap(0, 0, TunoraTab::cardPicture(m_url, m_picture, size()));
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 128));
        shade.setColorAt(1, QColor::fromRgba(kBackground));
        p.fillRect(rect(), shade);
    }

private:
    QString m_url;
    QImage m_picture;
};

constexpr double kCardBlurSigma = 30;
// Limits the longer side, with the proportions kept: a 1920 x 1080 picture is held as 640 x 360,
// and a smaller one is left as it is.
constexpr int kMaxKeptPictureSide = 640;

// Song pictures as loaded (held to a modest size), by address.
QHash<QString, QImage>& cardImages()
{
    // Static, so it outlives the cards: a card built anew for the same address shows its picture
    // at once instead of loading it again.
    static QHash<QString, QImage> images;
    return images;
}

// The button takes no focus, so a click on it leaves the keys with the tab. The action is stored
// in a connection that belongs to the button and goes away with it, which is why it may capture
// the tab.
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

// `opacity` applies to the background alone; the text stays fully white.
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

} // namespace

// Connects the signals first and then builds directly instead of through scheduleRebuild(), so the
// tab already has its content when the constructor returns.
TunoraTab::TunoraTab(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_companion(session.controller<CompanionController>())
{
    setObjectName(QStringLiteral("tunoraTab"));
    setFocusPolicy(Qt::StrongFocus);
    // The background comes from the palette, so the style sheet below can be limited to the scroll
    // bars and the child widgets can bring their own.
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

    // Signals that can alter the song, its rows or its slides go through scheduleRebuild(), since
    // one action may raise several of them together.
    connect(&m_companion, &CompanionController::changed, this, &TunoraTab::scheduleRebuild);
    // A beat touches the light and its button alone and goes straight there, so the tab is not
    // rebuilt in time with the music.
    connect(&m_companion, &CompanionController::metronomeChanged, this, &TunoraTab::refreshBeatLight);
    connect(&m_companion, &CompanionController::scrollSlideRoulette, this, &TunoraTab::scrollSlideRouletteTo);
    connect(&m_companion, &CompanionController::scrollChordRoulette, this, &TunoraTab::scrollChordRouletteTo);
    connect(&m_session, &PresentationSession::changed, this, &TunoraTab::scheduleRebuild);
    connect(&m_session, &PresentationSession::slidesChanged, this, &TunoraTab::scheduleRebuild);
    connect(&m_session, &PresentationSession::liveSlideChanged, this, &TunoraTab::scheduleRebuild);
    // There may be no server; refreshServerRow() allows for that as well and then shows the row as
    // stopped.
    if (TunoraServer* server = m_companion.server())
        connect(server, &TunoraServer::changed, this, &TunoraTab::refreshServerRow);
    m_companion.setOnScreen(true);
    rebuild();
}

// Uses the controller, so the session that owns it has to outlive the tab.
TunoraTab::~TunoraTab()
{
    m_companion.setOnScreen(false);
}

// The controller is offered each key first, and what it does not handle is passed to the parent by
// ignoring the event.
void TunoraTab::keyPressEvent(QKeyEvent* event)
{
    if (m_companion.handleKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    event->ignore(); // on to the presentation tab
}

// Installed on the content and its descendants by rebuild(). It just takes the focus and hands on
// the base class's answer, so the press still reaches the control it was meant for.
bool TunoraTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

// Covers presses that land on the tab itself, which the event filter on the content does not see.
void TunoraTab::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TunoraTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_companion.setOnScreen(false); // beats change nothing while the tab is away
}

// Undoes hideEvent(), and takes the focus so that the keys work without a click first.
void TunoraTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_companion.setOnScreen(true);
    setFocus(Qt::OtherFocusReason);
}

void TunoraTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// Merges any number of changes within one turn of the event loop into one rebuild. Scroll requests
// look at the same flag, to leave their start to the coming rebuild.
void TunoraTab::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change signalled during the rebuild schedules
        // another one instead of being lost.
        m_rebuildScheduled = false;
        rebuild();
    });
}

// The result is compared with the one from the last build. An empty string means no song, and
// rebuild() never takes the short way for it. A value newly shown outside the lists has to be
// added here, or it would keep its old text until something else changed.
QString TunoraTab::frameOf(const CompanionController::SongView& view) const
{
    // What the tab shows outside its three lists; while it stays the same, a change only
    // refreshes the lists.
    if (!view.isSong)
        return {};
    const KeynoteItem* item = m_session.currentItem();
    QStringList parts = {m_session.currentItemId().value_or(QString()),
                         view.title,
                         view.artist,
                         view.shownKey + view.transposeSuffix,
                         view.bpm ? QString::number(*view.bpm) : QString(),
                         view.imageUrl.value_or(QStringLiteral("-")),
                         QString::number(m_companion.manualTranspose()),
                         QString::number(m_companion.chordsEnabled()),
                         QString::number(item ? qsizetype(item->slides.size()) : 0),
                         QString::number(view.rows.size())};
    parts += view.chipLabels;
    // The separator keeps neighbouring values apart: without it, "1" followed by "23" would read
    // the same as "12" followed by "3", and that change would be missed.
    return parts.join(QChar(0x1F));
}

// Expects the chord and slide lists to exist, which rebuild() checks before calling; the section
// list may be missing when the song has no chips. m_view must already be the new one, as the
// entries are made from it.
void TunoraTab::refreshLists()
{
    QList<RouletteEntry> entries;
    entries.reserve(m_view.rows.size());
    for (int i = 0; i < m_view.rows.size(); ++i)
        entries.append(chordEntry(i));
    // looksNow() is read from the old entries, since arguments are evaluated before setEntries()
    // runs. An ease that is cut short therefore goes on from where it stands.
    m_chordRoulette->setEntries(std::move(entries), m_chordRoulette->looksNow());
    QList<RouletteEntry> cards;
    const KeynoteItem* item = m_session.currentItem();
    // Without a current item the loop does not run, and the list is emptied.
    for (size_t i = 0; item && i < item->slides.size(); ++i)
        cards.append(slideCard(int(i)));
    m_slideRoulette->setEntries(std::move(cards), m_slideRoulette->looksNow());
    // No starting looks are passed here, so the chips take their new look at once.
    if (m_sections)
        m_sections->setEntries(chipEntries());
}

// Takes one of two ways. If the frame is unchanged, the lists get new entries in place and keep
// their scroll offsets. Otherwise it saves what the user would notice losing, deletes the content,
// builds it again and puts the saved state back.
void TunoraTab::rebuild()
{
    const CompanionController::SongView view = m_companion.songView();
    const QString frame = frameOf(view);
    if (m_content && m_chordRoulette && m_slideRoulette && !frame.isEmpty() && frame == m_builtFrame) {
        m_view = view;
        refreshLists();
        refreshServerRow();
        refreshBeatLight();
        // Deferred by one turn like the full way below, so a scroll asked for along with the
        // change starts once the lists hold their new entries.
        QTimer::singleShot(0, this, &TunoraTab::runPendingScrolls);
        return;
    }
    m_builtFrame = frame;

    // The offsets, the focus, the looks and the beat light have to be read here, while the old
    // widgets still exist.
    const int slideScroll = m_slideRoulette ? m_slideRoulette->verticalScrollBar()->value() : 0;
    const int chordScroll = m_chordRoulette ? m_chordRoulette->verticalScrollBar()->value() : 0;
    const int sectionScroll = m_sections ? m_sections->verticalScrollBar()->value() : 0;
    // The focus may be on the tab or on something inside it. Deleting the content would drop the
    // latter, so both cases are noted and end with the focus on the tab.
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());

    // Entries ease from the look they show now when the same item is built again.
    const QString itemId = m_session.currentItemId().value_or(QString());
    // Looks are matched by index, so they mean something just within one item: row 3 of another
    // song is a different row, and its entries start in their own look.
    const bool sameItem = itemId == m_builtItemId;
    const QHash<int, RouletteLook> chordLooks =
        sameItem && m_chordRoulette ? m_chordRoulette->looksNow() : QHash<int, RouletteLook>();
    const QHash<int, RouletteLook> slideLooks =
        sameItem && m_slideRoulette ? m_slideRoulette->looksNow() : QHash<int, RouletteLook>();
    // Set before the entries are made, because chordLinesOf() uses it to decide whether its cached
    // lines still belong to this item.
    m_builtItemId = itemId;

    std::optional<BeatLight::Look> lastLight;
    if (m_beatLight)
        lastLight = static_cast<BeatLight*>(m_beatLight)->shown();
    // Takes all the widgets of the last build with it. The pointers into them are cleared right
    // after, since the refresh functions test them for null and can be called by a signal at any
    // later time.
    delete m_content;
    m_slideRoulette = m_chordRoulette = m_sections = nullptr;
    m_serverRow = nullptr;
    m_serverButton = nullptr;
    m_serverUrl = m_serverDevices = nullptr;
    m_beatLight = nullptr;
    m_metronomeButton = nullptr;

    // Has to be in place before the build functions run, as they and the entry functions read
    // m_view and take no view as argument.
    m_view = view;
    m_content = m_view.isSong ? buildSongView() : buildEmptyState();
    layout()->addWidget(m_content);
    // The empty state makes no lists, so each one is tested before it is filled.
    if (m_chordRoulette) {
        QList<RouletteEntry> entries;
        entries.reserve(m_view.rows.size());
        for (int i = 0; i < m_view.rows.size(); ++i)
            entries.append(chordEntry(i));
        m_chordRoulette->setEntries(std::move(entries), chordLooks);
    }
    if (m_slideRoulette) {
        QList<RouletteEntry> cards;
        const KeynoteItem* item = m_session.currentItem();
        for (size_t i = 0; item && i < item->slides.size(); ++i)
            cards.append(slideCard(int(i)));
        m_slideRoulette->setEntries(std::move(cards), slideLooks);
    }
    // Given after the entries, so the offset can be applied when the list gets its size; the timer
    // below sets it once more.
    if (m_slideRoulette)
        m_slideRoulette->scrollWhenLaidOut(slideScroll);
    if (m_chordRoulette)
        m_chordRoulette->scrollWhenLaidOut(chordScroll);
    if (m_sections)
        m_sections->scrollWhenLaidOut(sectionScroll);
    // A press anywhere in the tab, on a control too, gives the tab the keys.
    m_content->installEventFilter(this);
    // Has to follow the building, as widgets added later would not be covered. The search goes
    // through all levels and so reaches the viewports inside the lists, where presses on entries
    // arrive.
    for (QWidget* child : m_content->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    refreshServerRow();
    // Comes before refreshBeatLight(), so that the new light eases from the colour last shown. The
    // other way round it would start from the stopped grey on each build.
    if (m_beatLight && lastLight)
        static_cast<BeatLight*>(m_beatLight)->continueFrom(*lastLight);
    refreshBeatLight();

    // The lists keep their place once laid out; then the scrolls asked for meanwhile run.
    QPointer<RouletteList> slides = m_slideRoulette;
    // Guarded pointers, because another rebuild may delete these lists before the timer fires;
    // each is then null and is skipped.
    QPointer<RouletteList> chords = m_chordRoulette;
    QPointer<RouletteList> sections = m_sections;
    QTimer::singleShot(0, this, [this, slides, chords, sections, slideScroll, chordScroll, sectionScroll] {
        if (slides)
            slides->verticalScrollBar()->setValue(slideScroll);
        if (chords)
            chords->verticalScrollBar()->setValue(chordScroll);
        if (sections)
            sections->verticalScrollBar()->setValue(sectionScroll);
        // Last, so that a scroll asked for meanwhile starts from the restored place and is not
        // overwritten by it.
        runPendingScrolls();
    });
}

// Leaves the pointers to lists, server row, beat light and metronome button null, the state the
// refresh functions accept by returning early.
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

// The outer columns share the remaining width equally, while the middle one has its own fixed
// width. The columns are created with the tab as parent, and adding them to this layout moves them
// under `view`, so deleting the content deletes them too.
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

// Makes the chord list but leaves it empty: rebuild() fills it, because it holds the looks the
// entries should start from.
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
    // Asks for the state again at the click instead of using the one the button was drawn with.
    // The switch is part of frameOf(), so a change redraws the button through a full rebuild.
    connect(toggle, &QPushButton::clicked, this,
            [this] { m_companion.setChordsEnabled(!m_companion.chordsEnabled()); });
    heading->addWidget(toggle);
    layout->addLayout(heading);
    layout->addWidget(buildServerRow());

    m_chordRoulette = makeRoulette();
    m_chordRoulette->setObjectName(QStringLiteral("tunoraChordRoulette"));
    connect(m_chordRoulette, &RouletteList::tapped, this, [this](int row) { m_companion.tapChordRow(row); });
    layout->addWidget(m_chordRoulette, 1);
    return column;
}

// Creates the widgets without text or state. refreshServerRow() fills them in, both after a build
// and when the server reports a change.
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

// The server can report a change while no song is shown, when the row does not exist; the first
// test covers that.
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
    // With the server stopped, the second line appears just for the message of a failed start, and
    // the row is otherwise reduced to its button.
    const QString error = server ? server->lastStartError() : QString();
    m_serverDevices->setVisible(running || !error.isEmpty());
    if (running) {
        const QString url = server->connectionUrl();
        m_serverUrl->setToolTip(url);
        // Cut to 220 px so a long address cannot widen the column; the tool tip keeps it whole.
        m_serverUrl->setText(m_serverUrl->fontMetrics().elidedText(url, Qt::ElideRight, 220));
        const int n = server->clientCount();
        m_serverDevices->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
        m_serverDevices->setText(plural_text::countWithNoun(n, QStringLiteral("device")) +
                                 QStringLiteral(" connected"));
    } else if (!error.isEmpty()) {
        // A start that failed says so until the next one.
        m_serverDevices->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 11px;"));
        m_serverDevices->setToolTip(error);
        m_serverDevices->setText(m_serverDevices->fontMetrics().elidedText(QStringLiteral("Could not start: ") + error,
                                                                           Qt::ElideRight, 260));
    }
}

// Either the chips or an empty stretch takes the spare height, so the navigation buttons stay at
// the bottom in both cases.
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

// Builds the card with its texts at once and adds the picture when there is one: straight from
// cardImages() if it was loaded before, else after a download that may end long after this
// function has returned.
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
    // The column is 180 px wide and the margins take 6 on each side, which leaves 168; cutting at
    // 165 keeps a long title within that.
    title->setText(title->fontMetrics().elidedText(m_view.title, Qt::ElideRight, 165));
    auto* shadow = new QGraphicsDropShadowEffect(title);
    shadow->setColor(QColor(0, 0, 0, 138));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    title->setGraphicsEffect(shadow);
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
            card->setPicture(url, cardImages().value(url));
        } else {
            // A rebuild may delete the card while its picture is loading; the guarded pointer is
            // then null and the picture goes to the cache alone.
            QPointer<SongCardBackground> target = card;
            const QUrl address(url);
            const QString scheme = address.scheme().toLower();
            // Other schemes, such as a local file's, start no request, and the card stays without
            // a picture.
            if (address.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))) {
                // One manager serves all the cards and belongs to the application, so a download
                // is not cut off when the card or the tab goes away.
                static QNetworkAccessManager* network = new QNetworkAccessManager(qApp);
                QNetworkReply* reply = network->get(QNetworkRequest(address));
                // The size is checked against what has arrived, so it does not depend on the
                // length the server announces. Aborting makes the reply finish with an error,
                // which the handler below turns into a card without a picture.
                connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
                    if (received > kMaxImageBytes)
                        reply->abort();
                });
                // Bound to the reply and not to the card, so it runs even when the card is gone
                // and the picture is still there for the next one.
                connect(reply, &QNetworkReply::finished, reply, [reply, url, target] {
                    reply->deleteLater();
                    if (reply->error() != QNetworkReply::NoError)
                        return; // the card stays without a picture
                    QImage picture = QImage::fromData(reply->readAll());
                    // Data that cannot be read as an image gives a null picture. It is not cached,
                    // so a later build for the same address tries again.
                    if (picture.isNull())
                        return;
                    if (std::max(picture.width(), picture.height()) > kMaxKeptPictureSide)
                        picture = picture.scaled(kMaxKeptPictureSide, kMaxKeptPictureSide, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
                    // Scaled first and then stored, so the cache and the card hold the same
                    // reduced image.
                    cardImages().insert(url, picture);
                    if (target)
                        target->setPicture(url, picture);
                });
            }
        }
    }
    return card;
}

// The transposition is written once, at build time; it is part of frameOf(), so a change brings a
// new label through a full rebuild. The metronome's button and light are kept in members instead,
// to be updated in place.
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
    // Made without a text: refreshBeatLight() sets the symbol and replaces the button's style
    // according to whether the metronome runs.
    m_metronomeButton = squareButton(
        QString(), 12, [this] { m_companion.toggleMetronome(); }, box);
    m_metronomeButton->setObjectName(QStringLiteral("tunoraMetronome"));
    auto* light = new BeatLight(box);
    light->setObjectName(QStringLiteral("tunoraBeatLight"));
    // The casts back to BeatLight in rebuild() and refreshBeatLight() depend on this being the one
    // place that stores a widget here.
    m_beatLight = light;
    bpmRow->addWidget(m_metronomeButton);
    bpmRow->addWidget(light);
    bpmColumn->addLayout(bpmRow);
    row->addLayout(bpmColumn);
    return box;
}

// Called for each metronome signal and after each rebuild. Does nothing in the empty state, which
// has neither light nor button.
void TunoraTab::refreshBeatLight()
{
    if (!m_beatLight || !m_metronomeButton)
        return;
    const bool running = m_companion.metronomeRunning();
    static_cast<BeatLight*>(m_beatLight)->setState(running, m_companion.metronomeBeat());
    // Puts the state on the widget as a property as well, so it can be read without knowing the
    // BeatLight class, which is local to this file.
    m_beatLight->setProperty("lit", running && m_companion.metronomeBeat());
    m_metronomeButton->setText(running ? QStringLiteral("\u25A0") : QStringLiteral("\u25B6"));
    m_metronomeButton->setStyleSheet(
        running ? QStringLiteral("QPushButton { color: %1; background: rgba(76,175,80,0.2); border: 1px solid %1;"
                                 " border-radius: 4px; font-size: 12px; padding: 0; }")
                      .arg(css(kGreen))
                : QStringLiteral("QPushButton { color: #888888; background: #1E1E1E; border: 1px solid #888888;"
                                 " border-radius: 4px; font-size: 12px; padding: 0; }"));
}

// chipLabels and chipRows run in parallel: entry i of the second is the row in m_view.rows that
// gives chip i its colour and kind. Rows may be empty, but when there are some, currentRow has to
// be a valid index.
QList<RouletteEntry> TunoraTab::chipEntries() const
{
    const QString currentLabel = m_view.rows.isEmpty() ? QString() : m_view.rows[m_view.currentRow].label;
    QList<RouletteEntry> chips;
    for (qsizetype i = 0; i < m_view.chipLabels.size(); ++i) {
        const QString label = m_view.chipLabels[i];
        const TunoraRouletteItem& row = m_view.rows[m_view.chipRows[i]];
        // Compared by label and not by row, so the chip stays marked while the current row moves
        // through rows that carry the same label.
        const bool current = label == currentLabel;
        RouletteEntry chip;
        chip.centred = true;
        chip.current = current;
        QFont font;
        font.setPixelSize(12);
        font.setBold(current);
        chip.lines.append(
            {(row.isInstrumental ? QStringLiteral("\U0001F3B8 ") : QString()) + label, font, Qt::white, 1.4});
        QColor fill = QColor::fromRgba(row.color);
        // Multiplies the row's own alpha. For an opaque colour an ordinary chip gets 1.0 when
        // current and 0.5 otherwise, an instrumental one 0.3 and 0.15.
        fill.setAlphaF(fill.alphaF() * float(row.isInstrumental ? (current ? 0.3 : 0.15) : (current ? 1.0 : 0.5)));
        chip.look.fill = fill;
        chip.look.padding = 5;
        // The white border of the current chip takes precedence, so an instrumental chip loses its
        // coloured one while it is current.
        if (current) {
            chip.look.border = Qt::white;
            chip.look.borderWidth = 2;
        } else if (row.isInstrumental) {
            QColor border = QColor::fromRgba(row.color);
            border.setAlphaF(border.alphaF() * 0.5f);
            chip.look.border = border;
            chip.look.borderWidth = 1;
        }
        chips.append(chip);
    }
    return chips;
}

// Returns null when there are no chips and leaves m_sections null too; the caller then puts a
// stretch in its place. Unlike the two roulettes, this list gets its entries here.
QWidget* TunoraTab::buildChips()
{
    if (m_view.chipLabels.isEmpty())
        return nullptr;
    m_sections = new RouletteList({.roulette = false, .spacing = 4, .inset = 6, .radius = 6, .sidePad = 5}, this);
    m_sections->setObjectName(QStringLiteral("tunoraSections"));
    m_sections->setEntries(chipEntries());
    connect(m_sections, &RouletteList::tapped, this, [this](int chip) {
        // The tap brings an index, and the label is looked up in m_view at that moment. The bounds
        // test keeps an index that no longer fits from reading past the list.
        if (chip >= 0 && chip < m_view.chipLabels.size())
            m_companion.chooseChip(m_view.chipLabels[chip]);
    });
    return m_sections;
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
    // In the same order as `buttons`, one name for each; a button added or moved there needs the
    // same change here.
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

// Like the chord list, the slide list is made empty here and filled by rebuild().
QWidget* TunoraTab::buildRightColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 0);
    auto* title = new QLabel(QStringLiteral("Projector"), column);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    layout->addWidget(title);

    m_slideRoulette = makeRoulette();
    m_slideRoulette->setObjectName(QStringLiteral("tunoraSlideRoulette"));
    connect(m_slideRoulette, &RouletteList::tapped, this, [this](int card) { m_companion.tapSlideCard(card); });
    layout->addWidget(m_slideRoulette, 1);
    return column;
}

// Makes the entry for one row of m_view from its distance to the current row: the further away,
// the fainter and smaller. The list itself eases between these looks, so just the final one is
// given here.
RouletteEntry TunoraTab::chordEntry(int row)
{
    const TunoraRouletteItem& item = m_view.rows[row];
    const bool current = row == m_view.currentRow;
    const int d = std::abs(row - m_view.currentRow);
    const QColor colour = QColor::fromRgba(item.color);
    auto alpha = [](QColor c, double opacity) {
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };

    RouletteEntry entry;
    entry.current = current;
    // The guitar mark is part of the heading, so an instrumental row without a label shows
    // neither.
    entry.guitar = item.isInstrumental && !item.label.isEmpty();
    entry.badge = item.label;
    entry.badgeColour = colour;
    RouletteLook& look = entry.look;
    // One row away 0.75 is cut to 0.4, two away 0.5 is cut to 0.4 too, three away gives 0.25, and
    // from four on it stays at 0.1. The upper limit keeps neighbours clearly behind the current
    // row.
    look.opacity = d == 0 ? 1.0 : std::clamp(1.0 - 0.25 * d, 0.1, 0.4);
    // Falls by 0.06 a row, from 0.94 next to the current row to 0.7 at five rows, and stays there.
    look.scale = d == 0 ? 1.0 : std::clamp(1.0 - 0.06 * d, 0.7, 0.94);
    look.padding = current ? 16 : 10;
    // A current row with lyrics has one fixed blue look, a current instrumental one is tinted in
    // its own colour. Other instrumental rows get a faint tint, and the remaining rows keep the
    // transparent default.
    if (current && !item.isInstrumental) {
        look.fill = QColor::fromRgba(0xFF1A2A3A);
        look.border = alpha(QColor::fromRgba(kBlue), 0.4);
        look.borderWidth = 1.5;
        look.glow = alpha(QColor::fromRgba(kBlue), 0.15);
    } else if (current) {
        look.fill = alpha(colour, 0.2);
        look.border = alpha(colour, 0.6);
        look.borderWidth = 1.5;
        look.glow = alpha(colour, 0.15);
    } else if (item.isInstrumental) {
        look.fill = alpha(colour, 0.08);
        look.border = alpha(colour, 0.3);
        look.borderWidth = 1;
    }

    QFont mono;
    // Tried in this order, with the style hint asking for another fixed-pitch font if neither is
    // installed.
    mono.setFamilies({QStringLiteral("Roboto Mono"), QStringLiteral("DejaVu Sans Mono")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    QFont bold = mono;
    bold.setWeight(QFont::Bold);
    const QColor chordColour = QColor::fromRgba(current ? kLightBlue : kBlue);
    if (item.isInstrumental) {
        QStringList lines;
        // Lines with nothing but white space are dropped, and if none is left three notes stand
        // in, so the entry is never without a line.
        for (const QString& line : item.content.split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines.append(line);
        if (lines.isEmpty())
            lines.append(QStringLiteral("\u266A \u266A \u266A"));
        for (const QString& line : lines)
            entry.lines.append({line, bold, chordColour, 1.5});
    } else {
        // The returned reference points into the cache. It is used up within this loop, before
        // another row can change the cache.
        for (const ChordRouletteLine& line : chordLinesOf(row)) {
            switch (line.kind) {
            case ChordRouletteLine::Kind::chord:
                entry.lines.append({line.text, bold, chordColour, 1.4});
                break;
            case ChordRouletteLine::Kind::lyric:
                entry.lines.append({line.text, mono, QColor::fromRgba(current ? 0xFFFFFFFF : 0xFFCCCCCC), 1.4});
                break;
            case ChordRouletteLine::Kind::blank: {
                QFont italic = mono;
                italic.setItalic(true);
                italic.setPixelSize(11);
                entry.lines.append({line.text, italic, QColor::fromRgba(0xFF555555), 1.4});
                break;
            }
            }
        }
    }
    return entry;
}

// Keeps the lines worked out for a row, so a refresh that only moves the current row does not
// compute the chords again. The returned reference is good until the cache next changes, so it
// should be used at once and not stored.
const QList<ChordRouletteLine>& TunoraTab::chordLinesOf(int row)
{
    // What the lines of all rows depend on: transposition, chord switch, item and song text. A
    // difference in any of them empties the whole cache.
    const QString basis =
        QStringLiteral("%1|%2|%3|").arg(m_view.totalTranspose).arg(m_companion.chordsEnabled()).arg(m_builtItemId) +
        m_view.songText;
    if (basis != m_chordLinesFor) {
        m_chordLinesFor = basis;
        m_chordLines.clear();
    }
    // A slide row's lines depend on its slide's label and text only.
    const KeynoteItem* item = m_session.currentItem();
    const std::optional<int> index = m_view.rows[row].slideIndex;
    // Rows without a valid slide index share this one key. Rows whose slides have the same label
    // and text share an entry as well, so a repeated chorus is worked out once.
    QString key = QStringLiteral("-");
    if (item && index && *index >= 0 && size_t(*index) < item->slides.size()) {
        const SlideData& slide = item->slides[size_t(*index)];
        key = slide.label + QChar(0x1F) + slide.content;
    }
    auto it = m_chordLines.find(key);
    if (it == m_chordLines.end())
        it = m_chordLines.insert(key, m_companion.chordLines(m_view, row));
    return *it;
}

// Needs a current item and an index within its slides; both callers ensure this through the
// condition of their loops.
RouletteEntry TunoraTab::slideCard(int index)
{
    const SlideData& slide = m_session.currentItem()->slides[size_t(index)];
    // With no current slide, distances count from the first one. That card is then at full size
    // and opacity, but `current` stays false, so it gets neither the fill nor the large bold text.
    const int c = m_view.currentSlide.value_or(0);
    const int d = std::abs(index - c);
    const bool current = m_view.currentSlide && *m_view.currentSlide == index;

    RouletteEntry card;
    card.centred = true;
    card.wrap = true;
    card.current = current;
    card.badge = slide.label;
    card.badgeColour = QColor::fromRgba(slide.color);
    // One or two cards away gives 0.6, three away 0.4, four away 0.2, and from five on the floor
    // of 0.15 holds.
    card.look.opacity = d == 0 ? 1.0 : std::clamp(1.0 - 0.2 * d, 0.15, 0.6);
    card.look.scale = d == 0 ? 1.0 : std::clamp(1.0 - 0.06 * d, 0.7, 0.94);
    card.look.padding = current ? 20 : 12;
    if (current)
        card.look.fill = QColor::fromRgba(0xFF1A1A1A);
    QFont font;
    font.setPixelSize(current ? 22 : 14);
    font.setBold(current);
    const QString text = slide.content.isEmpty() ? QStringLiteral("(blank)") : slide.content;
    const QColor colour = current ? QColor(Qt::white) : QColor::fromRgba(0xFF888888);
    // Empty lines are kept here, unlike in instrumental chord rows, so the card has the same line
    // breaks as the slide.
    for (const QString& line : text.split(u'\n'))
        card.lines.append({line, font, colour, 1.4});
    return card;
}

// Hands the clock to the roulettes that exist now and keeps it for those a later rebuild makes,
// which get it in makeRoulette(). The section list goes on with its own clock.
void TunoraTab::setAnimationClock(std::function<qint64()> now)
{
    m_clock = std::move(now);
    for (RouletteList* list : {m_chordRoulette, m_slideRoulette})
        if (list)
            list->setClock(m_clock);
}

RouletteList* TunoraTab::makeRoulette()
{
    auto* list = new RouletteList({.roulette = true, .spacing = 6, .inset = 0, .radius = 8, .sidePad = 12}, this);
    if (m_clock)
        list->setClock(m_clock);
    return list;
}

// Called on each paint of the song card, so the blur must not be repeated there. The image's
// content is not part of the key: an address has to keep standing for the same picture, or the old
// blur would be shown.
QPixmap TunoraTab::cardPicture(const QString& url, const QImage& picture, QSize size)
{
    // A few songs' pictures at the card's size; the blur is done once for each.
    static QHash<QString, QPixmap> made;
    const QString key = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(url);
    const auto it = made.constFind(key);
    if (it != made.constEnd())
        return *it;
    // At 32 pictures the whole cache is emptied instead of looking for the oldest; a card still on
    // screen has its picture made again at its next paint.
    if (made.size() >= 32)
        made.clear();
    const QPixmap result = QPixmap::fromImage(coverBlurred(picture, size, kCardBlurSigma));
    made.insert(key, result);
    return result;
}

// Just notes the wish, and a later one replaces an earlier one that has not run. If a rebuild is
// due, that will run it once the new lists stand; otherwise a timer does so in the next turn.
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

// Starts the noted scrolls on the lists as they are now. It is reached from both ways through
// rebuild() and from the timers of the scroll requests, and calling it with nothing noted does no
// harm.
void TunoraTab::runPendingScrolls()
{
    auto animate = [](QAbstractScrollArea* scroll, int target) {
        QScrollBar* bar = scroll->verticalScrollBar();
        // A new scroll takes over from one still running, so two never pull the list apart.
        for (QPropertyAnimation* running :
             bar->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
            running->stop();
        // Owned by the scroll bar, so it is deleted with the list in a rebuild and can be found by
        // the search above. Once stopped or finished it deletes itself.
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(kScrollMs);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(bar->value());
        // The lists keep the bar's range at the settled extent while looks still ease, so this
        // limit does not cut a target meant for the final layout.
        animation->setEndValue(std::clamp(target, 0, bar->maximum()));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
    if (m_pendingSlideScroll && m_slideRoulette && m_slideRoulette->isVisible()) {
        const KeynoteItem* item = m_session.currentItem();
        const int n = item ? int(item->slides.size()) : 1;
        const int max = m_slideRoulette->settledMaximum();
        // Spreads the slides evenly over the scroll range: the slide with index 3 of 7 and a range
        // of 600 gives 3 / 6 * 600 = 300. A single slide has nowhere to go, and the test also
        // keeps the divisor above zero.
        if (n > 1)
            animate(m_slideRoulette, int(std::lround(double(*m_pendingSlideScroll) / (n - 1) * max)));
    }
    if (m_pendingChordScroll && m_chordRoulette && m_chordRoulette->isVisible()) {
        // Every row is measured, so the row itself can be brought to the middle.
        const int row = *m_pendingChordScroll;
        if (row >= 0 && row < m_chordRoulette->count()) {
            // Aims at the layout after the easing, as the row's height may still be changing when
            // the scroll starts.
            animate(m_chordRoulette, m_chordRoulette->centreOffset(row));
        } else if (m_chordRoulette->verticalScrollBar()->maximum() > 0 && m_companion.rouletteItemCount() >= 2) {
            const int max = m_chordRoulette->verticalScrollBar()->maximum();
            animate(m_chordRoulette, int(std::lround(double(row) / (m_companion.rouletteItemCount() - 1) * max)));
        }
    }
    // Cleared even if nothing was scrolled, so a request made for a hidden list is dropped and
    // does not move it unexpectedly when it is shown later.
    m_pendingSlideScroll.reset();
    m_pendingChordScroll.reset();
}

} // namespace orbek
