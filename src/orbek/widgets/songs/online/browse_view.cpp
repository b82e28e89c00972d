/*
 * Shows the online library's home page and builds it anew from the cloud state after each change
 * the cloud reports. A rebuild discards the current page and puts in its place either a skeleton
 * of ShimmerBox placeholders or a scrolling column of shelves. The first rebuild that finds
 * original songs also requests the popular and trending lists; while those are empty, their
 * shelves are filled from the original songs. Card clicks and choices in the command search leave
 * through callbacks that the host sets, and an unset callback is skipped.
 */
#include "orbek/widgets/songs/online/browse_view.h"

#include "orbek/services/cloud_state.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_command_search.h"
#include "orbek/widgets/songs/online/online_ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek {

using namespace online_ui;

// The animation is only configured here, running from 0 to 1 without end; showEvent starts it, so
// a box that is never shown never ticks.
ShimmerBox::ShimmerBox(int width, int height, qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_controller(new QVariantAnimation(this))
{
    setObjectName("shimmerBox");
    setFixedSize(width, height);
    m_controller->setDuration(1500);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toReal();
        update();
    });
}

void ShimmerBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A paused sweep goes on from where it stood, while a box shown for the first time finds the
    // animation stopped and starts it.
    if (m_controller->state() == QAbstractAnimation::Paused)
        m_controller->resume();
    else if (m_controller->state() == QAbstractAnimation::Stopped)
        m_controller->start();
}

void ShimmerBox::hideEvent(QHideEvent* event)
{
    if (m_controller->state() == QAbstractAnimation::Running)
        m_controller->pause();
    QWidget::hideEvent(event);
}

// Paints the whole box with a three-stop gradient as wide as the box, shifted right by m_value box
// widths. With a width of 400 and m_value 0.25 the gradient runs from 100 to 500 and is strongest
// at 300. Left of its start the end colour simply carries on, because a gradient pads by default,
// so no part stays unpainted.
void ShimmerBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    // Alignment -1..1 spans the box: the gradient runs from 2v-1 to 2v+1.
    const qreal from = (2 * m_value - 1 + 1) / 2 * w, to = (2 * m_value + 1 + 1) / 2 * w;
    QLinearGradient g(QPointF(from, 0), QPointF(to, 0));
    QColor c = muted();
    c.setAlphaF(0.12);
    g.setColorAt(0, c);
    c.setAlphaF(0.22);
    g.setColorAt(0.5, c);
    c.setAlphaF(0.12);
    g.setColorAt(1, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), m_radius, m_radius);
}

// Builds the first page at once from whatever the cloud already holds; later pages come from its
// changed signal.
BrowseView::BrowseView(OnlineContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    setObjectName("browseView");
    setFocusPolicy(Qt::StrongFocus);
    m_column->setContentsMargins(0, 0, 0, 0);
    connect(&m_context.cloud, &CloudState::changed, this, [this] {
        // Several notifications in one turn of the event loop give one rebuild.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        // The flag is cleared before rebuild runs, so a change reported during the rebuild queues
        // another one instead of being lost. With this as the timer's context, a view destroyed in
        // the meantime gets no call.
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    });
    rebuild();
}

void BrowseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Key presses go to the focused widget, so the view takes the focus when shown to make
    // keyPressEvent receive Control+G.
    setFocus();
}

void BrowseView::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Control, so Control+Shift+G goes on to the base class. While a
    // search is open the shortcut is still consumed, but opens no second one.
    if (event->key() == Qt::Key_G && event->modifiers() == Qt::ControlModifier) {
        if (!m_isSearchOpen)
            openCommandSearch(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrowseView::ensureRankedData()
{
    if (m_rankedDataRequested)
        return;
    // Set before the two requests, so a rebuild that follows from them cannot ask again. Nothing
    // resets it, which limits the requests to one round for the life of the view.
    m_rankedDataRequested = true;
    m_context.cloud.fetchPopularSongs();
    m_context.cloud.fetchTrendingSongs();
}

// Keeps the songs without a parent song, in their given order; a song with parentSongId set counts
// as a version of another.
static QList<models::Song> originalsOf(const QList<models::Song>& songs)
{
    QList<models::Song> out;
    for (const models::Song& s : songs) {
        if (!s.parentSongId)
            out.append(s);
    }
    return out;
}

// Replaces the page in three steps: retire the old one, show the skeleton if there is nothing to
// display yet, otherwise assemble the shelves. Both paths leave m_page pointing to the new page,
// which the next call retires.
void BrowseView::rebuild()
{
    const CloudState& cloud = m_context.cloud;
    const QList<models::Song> originals = originalsOf(cloud.songs());
    if (m_page) {
        // A hidden widget takes no room in the layout, so the old page makes way at once although
        // it is deleted only when control returns to the event loop.
        m_page->hide();
        m_page->deleteLater();
    }
    // Both conditions are needed: a reload with songs already present keeps the shelves, and a
    // finished load without songs shows the empty panels rather than an endless skeleton.
    if (cloud.isLoadingSongs() && originals.isEmpty()) {
        m_skeleton = true;
        m_page = buildSkeleton();
        m_column->addWidget(m_page);
        return;
    }
    m_skeleton = false;
    if (!originals.isEmpty())
        ensureRankedData();

    // The cards start without a parent; buildSection takes them over. Each callback holds its own
    // copy of the song, so a later change of the cloud's list does not affect it, and looks up
    // onSongTap at click time, so the host may set it after construction.
    auto songCards = [this](const QList<models::Song>& songs) {
        QList<QWidget*> cards;
        for (const models::Song& s : songs) {
            auto* card = new SongCard(s, m_context.images, nullptr);
            card->onTap = [this, s] {
                if (onSongTap)
                    onSongTap(s);
            };
            cards << card;
        }
        return cards;
    };
    QList<models::Song> popular = cloud.popularSongs().mid(0, shelfSongs);
    // Without a popular list the shelf takes the original songs from the end backwards: of 20
    // originals it shows indexes 19 down to 5, which makes 15.
    if (cloud.popularSongs().isEmpty()) {
        popular.clear();
        for (auto it = originals.crbegin(); it != originals.crend() && popular.size() < shelfSongs; ++it)
            popular << *it;
    }
    // The fallback here takes the originals from the front, the same selection as the "Recently
    // Added" shelf below.
    const QList<models::Song> trending =
        cloud.trendingSongs().isEmpty() ? originals.mid(0, shelfSongs) : cloud.trendingSongs().mid(0, shelfSongs);
    QList<QWidget*> artistCards;
    for (const models::Artist& a : cloud.artists().mid(0, shelfArtists)) {
        auto* card = new ArtistCard(a, m_context.images, nullptr);
        card->onTap = [this, a] {
            if (onArtistTap)
                onArtistTap(a);
        };
        artistCards << card;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("browsePage");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(28);

    auto* searchBar = new QPushButton(page);
    searchBar->setObjectName("browseSearchBar");
    searchBar->setFixedSize(400, 40);
    searchBar->setCursor(Qt::PointingHandCursor);
    searchBar->setStyleSheet("#browseSearchBar { border-radius: 8px; }");
    // The icon and hint at the left, the key hint in a small box at the right end.
    auto* barRow = new QHBoxLayout(searchBar);
    barRow->setContentsMargins(12, 0, 10, 0);
    barRow->setSpacing(8);
    QLabel* barIcon = text(QStringLiteral("\u2315"), searchBar, 16, 400, muted());
    QLabel* barHint = text(QStringLiteral("Search songs, artists..."), searchBar, 13, 400, muted());
    barHint->setObjectName("searchHint");
    QLabel* barKey = text(QStringLiteral("Ctrl+F"), searchBar, 11, 500, muted());
    barKey->setObjectName("searchKeyHint");
    barKey->setStyleSheet("border: 1px solid #3F3F46; border-radius: 4px; padding: 1px 5px;");
    for (QLabel* label : {barIcon, barHint, barKey}) {
        // The labels lie on top of the button, so they must let mouse events through for a click
        // on them to reach it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        barRow->addWidget(label);
    }
    // Index 2 lies between the hint and the key label, so the stretch pushes the key label to the
    // right end.
    barRow->insertStretch(2, 1);
    connect(searchBar, &QPushButton::clicked, this, [this] { openCommandSearch(false); });
    column->addWidget(searchBar, 0, Qt::AlignHCenter);

    column->addWidget(buildSection(QStringLiteral("Popular"), songCards(popular), false, [this] {
        if (onSeeAll)
            onSeeAll(QStringLiteral("Popular"));
    }));
    column->addWidget(buildSection(QStringLiteral("Trending"), songCards(trending), false, [this] {
        if (onSeeAll)
            onSeeAll(QStringLiteral("Trending"));
    }));
    column->addWidget(buildSection(QStringLiteral("Artists"), artistCards, true, [this] {
        if (onViewAllArtists)
            onViewAllArtists();
    }));
    column->addWidget(
        buildSection(QStringLiteral("Recently Added"), songCards(originals.mid(0, shelfSongs)), false, nullptr));
    column->addStretch(1);
    scroll->setWidget(page);
    m_page = scroll;
    m_column->addWidget(m_page);
}

// Builds one shelf: a heading above either a horizontal strip of cards or a panel saying there are
// none. The section has no parent until the caller adds it to a layout, and the cards become
// children of the strip's row, so they are deleted with the page.
QWidget* BrowseView::buildSection(const QString& title, const QList<QWidget*>& cards, bool artists,
                                  std::function<void()> seeAll)
{
    auto* section = new QWidget;
    section->setObjectName("shelf");
    section->setProperty("shelfTitle", title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    QLabel* heading = text(title, section, 18, 700);
    heading->setObjectName("shelfTitle");
    head->addWidget(heading);
    head->addStretch(1);
    // Five cards get no button, six do. An empty seeAll, as passed for "Recently Added", rules the
    // button out whatever the count.
    if (seeAll && cards.size() > 5) {
        auto* button = new QPushButton(QStringLiteral("See All"), section);
        button->setObjectName("seeAll");
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [seeAll] { seeAll(); });
        head->addWidget(button);
    }
    column->addLayout(head);
    const int height = artists ? 180 : 220;
    // The panel is as high as the cards would be, 180 for artists and 220 for songs.
    if (cards.isEmpty()) {
        auto* panel = new QLabel(
            artists ? QStringLiteral("No artists available") : QStringLiteral("No songs available"), section);
        panel->setObjectName("shelfEmpty");
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedHeight(height);
        panel->setStyleSheet("background: #27272A; border-radius: 8px; color: #A1A1AA;");
        column->addWidget(panel);
        return section;
    }
    auto* strip = new QScrollArea(section);
    strip->setObjectName("shelfStrip");
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(height + 12);
    auto* row = new QWidget(strip);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget* card : cards) {
        card->setParent(row);
        card->setFixedHeight(height);
        layout->addWidget(card);
    }
    layout->addStretch(1);
    strip->setWidget(row);
    strip->setWidgetResizable(true);
    column->addWidget(strip);
    return section;
}

// Imitates the loaded page with the same margins: the search bar, then a heading and five cards
// for songs, then the same for artists.
QWidget* BrowseView::buildSkeleton()
{
    auto* page = new QWidget(this);
    page->setObjectName("browseSkeleton");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new ShimmerBox(400, 40, 8, page), 0, Qt::AlignHCenter);
    column->addWidget(new ShimmerBox(200, 24, 4, page));
    auto* songs = new QHBoxLayout;
    songs->setSpacing(16);
    for (int i = 0; i < 5; ++i) {
        auto* one = new QVBoxLayout;
        one->setSpacing(6);
        one->addWidget(new ShimmerBox(150, 150, 8, page));
        one->addWidget(new ShimmerBox(120, 14, 4, page));
        one->addWidget(new ShimmerBox(80, 12, 4, page));
        songs->addLayout(one);
    }
    songs->addStretch(1);
    column->addLayout(songs);
    column->addWidget(new ShimmerBox(140, 24, 4, page));
    auto* artists = new QHBoxLayout;
    artists->setSpacing(16);
    for (int i = 0; i < 5; ++i) {
        auto* one = new QVBoxLayout;
        // A radius of 60 on a 120 by 120 box gives a circle.
        one->addWidget(new ShimmerBox(120, 120, 60, page), 0, Qt::AlignHCenter);
        one->addWidget(new ShimmerBox(90, 14, 4, page), 0, Qt::AlignHCenter);
        artists->addLayout(one);
    }
    artists->addStretch(1);
    column->addLayout(artists);
    column->addStretch(1);
    return page;
}

// Opens the palette and returns at once; the result arrives later through the callbacks. The song
// list is taken from the cloud at the moment of opening.
void BrowseView::openCommandSearch(bool withVersions)
{
    const QList<models::Song> songs = withVersions ? m_context.cloud.songs() : originalsOf(m_context.cloud.songs());
    auto* search = new OnlineCommandSearch(songs, m_context.cloud.artists(), this);
    // The dialog deletes itself when closed, and m_search, a QPointer, then becomes null by
    // itself.
    search->setAttribute(Qt::WA_DeleteOnClose);
    // Chosen entries reach the host after the palette closed.
    search->onSong = [this](const models::Song& s) {
        QTimer::singleShot(0, this, [this, s] {
            if (onSongTap)
                onSongTap(s);
        });
    };
    search->onArtist = [this](const models::Artist& a) {
        QTimer::singleShot(0, this, [this, a] {
            if (onArtistTap)
                onArtistTap(a);
        });
    };
    m_isSearchOpen = true;
    m_search = search;
    // Emitted whether the dialog is accepted or rejected, so cancelling also frees the shortcut
    // again.
    connect(search, &QDialog::finished, this, [this] { m_isSearchOpen = false; });
    search->open();
}

} // namespace orbek
