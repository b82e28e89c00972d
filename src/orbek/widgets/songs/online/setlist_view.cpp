/*
 * Shows the setlists as a grid of cards or, once one is opened, as a page with its songs. Methods
 * change the selected setlist, the songs or a flag and then call rebuild, which makes the whole
 * page anew from these members. Cloud calls answer later through whenDone, so a handler that
 * writes songs or details into the open page first checks that the page still shows the setlist it
 * was made for. m_openGeneration counts openings and closings for that check. Covers for the grid
 * come through a queue that limits how many requests run at once.
 */
#include "orbek/widgets/songs/online/setlist_view.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/hover_grow_slot.h"
#include "orbek/widgets/songs/online/card_grid.h"
#include "orbek/widgets/songs/online/library_view_parts.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/setlist_dialogs.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

namespace {

QString countLine(qsizetype n, const QString& word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// The cover of a setlist: placeholder, one picture, or a 2 x 2 mosaic of up to four.
class SetlistCover : public QWidget
{
public:
    SetlistCover(OnlineImageCache& images, QStringList urls, QWidget* parent)
        : QWidget(parent), m_images(images), m_urls(std::move(urls))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The first paint may come before a picture has loaded; this repaints the cover once it is
        // there, and the check keeps pictures of other covers from doing so.
        connect(&images, &OnlineImageCache::imageReady, this, [this](const QString& url) {
            if (m_urls.contains(url))
                update();
        });
    }
    qreal iconScale = 1.0;
    // The detail header's mosaic: a 48 icon on the placeholder, quadrant tiles fading by position,
    // song icons at 0.35 of a quadrant (0.4 on a picture that did not load).
    bool header = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Draws one area: the picture if there is one, otherwise a fading tint with a symbol. A
        // glyphFactor above 1 is a size in pixels, a smaller one a share of the area's width with
        // 8 px as the least: 0.25 on a 200 px wide area gives 50 px.
        auto tile = [&](const QRectF& area, const QString& url, qreal glyphFactor, qreal topAlpha = 0.25) {
            const QImage image = url.isEmpty() ? QImage() : m_images.image(url);
            if (!image.isNull()) {
                paintCover(p, area, image, 6, {}, 0);
                return;
            }
            QLinearGradient g(area.topLeft(), header ? area.bottomLeft() : area.bottomRight());
            QColor c = primary();
            c.setAlphaF(topAlpha);
            g.setColorAt(0, c);
            c.setAlphaF(0.08);
            g.setColorAt(1, c);
            p.fillRect(area, g);
            QFont f = p.font();
            f.setPixelSize(glyphFactor > 1 ? int(glyphFactor) : std::max(8, int(area.width() * glyphFactor)));
            p.setFont(f);
            p.setPen(primary());
            p.drawText(area, Qt::AlignCenter,
                       url.isEmpty() && m_urls.isEmpty() ? QStringLiteral("\u2630") : QStringLiteral("\u266B"));
        };
        if (m_urls.isEmpty()) {
            // The hover of a grid card moves iconScale from 1.0 to 1.1, so the symbol grows from
            // 0.25 to 0.275 of the width.
            tile(r, {}, header ? 48.0 : 0.25 * iconScale);
        } else if (m_urls.size() == 1) {
            tile(r, m_urls.first(), header ? 48.0 : 0.25);
        } else {
            const QSizeF q(r.width() / 2, r.height() / 2);
            // Two or three addresses still fill four quadrants: the rest get an empty address and
            // so the tinted tile. i % 2 is the column and i / 2 the row, so index 2 is at the
            // bottom left.
            for (int i = 0; i < 4; ++i) {
                const QString url = i < m_urls.size() ? m_urls.at(i) : QString();
                const qreal factor = !header ? 0.3 : url.isEmpty() ? 0.35 : 0.4;
                // In the header the empty quadrants grow fainter with their place: 0.2 - 0.06 =
                // 0.14 at index 2 and 0.11 at index 3.
                tile(QRectF(QPointF(r.left() + (i % 2) * q.width(), r.top() + (i / 2) * q.height()), q), url, factor,
                     header && url.isEmpty() ? 0.2 - 0.03 * i : 0.25);
            }
        }
    }

private:
    OnlineImageCache& m_images;
    QStringList m_urls;
};

// The detail's header band: a diagonal tint of the primary colour fading into the background, under a
// vertical shade from 20 % black to the background.
class SetlistHeaderBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRectF r = rect();
        QLinearGradient diagonal(r.topLeft(), r.bottomRight());
        QColor tint = primary();
        tint.setAlphaF(0.3);
        diagonal.setColorAt(0, tint);
        diagonal.setColorAt(1, background());
        p.fillRect(r, diagonal);
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 51));
        shade.setColorAt(1, background());
        p.fillRect(r, shade);
    }
};

// The detail's song list: a row is dragged only from its handle, and only in the owner's list.
class HandleDragList : public QListWidget
{
public:
    HandleDragList(bool owner, QWidget* parent) : QListWidget(parent), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Decides at each press whether it may start a drag. This has to come before the base
        // class handles the event, because that works with the drag and selection settings made
        // here. The handle is known by its object name, which buildDetail sets, so the two have to
        // stay the same.
        const QWidget* under = viewport()->childAt(event->position().toPoint());
        const bool onHandle = m_owner && under && under->objectName() == QLatin1String("dragHandle");
        setDragEnabled(onHandle);
        // The view drags only selected rows: a press on a handle selects its row (the selection is not
        // drawn), a press anywhere else selects nothing.
        setSelectionMode(onHandle ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
        if (!onHandle)
            clearSelection();
        QListWidget::mousePressEvent(event);
    }

    // The dragged row is drawn on a dark card with rounded corners and a soft shadow.
    void startDrag(Qt::DropActions actions) override
    {
        // The press on the handle has selected the row to drag; without a selection there is
        // nothing to do. The data come from the model as they would in the base class, so the
        // list's own drop handling understands them.
        const QList<QListWidgetItem*> items = selectedItems();
        if (items.isEmpty())
            return;
        QMimeData* data = model()->mimeData({indexFromItem(items.first())});
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        if (QWidget* row = itemWidget(items.first())) {
            drag->setPixmap(dragLook(row));
            // The pointer's place within the row, shifted by the margin the pixmap has around it,
            // so the row stays under the pointer as the drag starts: 20 px into the row becomes 32
            // in the pixmap.
            drag->setHotSpot(row->mapFromGlobal(QCursor::pos()) + QPoint(kDragMargin, kDragMargin));
        }
        // No row is taken out after this returns, since a drop inside the list has already moved
        // it in the model.
        drag->exec(actions, Qt::MoveAction);
        clearSelection();
    }

public:
    static constexpr int kDragMargin = 12;

    static QPixmap dragLook(QWidget* row)
    {
        const QPixmap face = row->grab();
        const qreal ratio = face.devicePixelRatio();
        // Sized in device pixels and then given the ratio, so the painting below goes on in widget
        // units. A 500 x 52 row at ratio 2 needs (500 + 24) * 2 = 1048 by (52 + 24) * 2 = 152
        // pixels.
        QPixmap out(QSize(row->width() + 2 * kDragMargin, row->height() + 2 * kDragMargin) * ratio);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(kDragMargin, kDragMargin, row->width(), row->height());
        p.setPen(Qt::NoPen);
        // i runs 12, 10 and so on down to 2, six rims over one another. Next to the card all six
        // add up and at the outer edge just one is left, which makes the shadow fade outwards; the
        // shift of 4 px puts more of it below the card.
        for (int i = kDragMargin; i > 0; i -= 2) { // the shadow: widening, fainter rounded rims
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 8 + i, 8 + i);
        }
        p.setBrush(QColor(0x18, 0x18, 0x1B));
        p.drawRoundedRect(card, 8, 8);
        p.drawPixmap(QPointF(kDragMargin, kDragMargin), face);
        return out;
    }

private:
    bool m_owner;
};

} // namespace

SetlistView::SetlistView(OnlineContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    setObjectName("setlistView");
    m_column->setContentsMargins(0, 0, 0, 0);
    connect(&m_context.cloud, &CloudState::changed, this, &SetlistView::queueRebuild);
    // Asks for the setlists if the cloud holds none and is not loading already. The zero timer
    // lets the constructor finish and the first page be built before the request starts.
    if (m_context.cloud.setlists().isEmpty() && !m_context.cloud.isLoadingSetlists())
        QTimer::singleShot(0, this, [this] { m_context.cloud.fetchSetlists(); });
    rebuild();
}

// Without a signed-in user this is false for any setlist, so the owner's controls are left out.
bool SetlistView::isOwner(const models::Setlist& setlist) const
{
    const auto& user = m_context.cloud.currentUser();
    return user && setlist.userId == user->userId;
}

void SetlistView::setFilterIndex(int index)
{
    m_filterIndex = index;
    rebuild();
}

// Index 0 keeps all, 1 the user's own, 2 the public ones. The numbers are the positions of the
// chip labels in buildGrid, so a change of order there has to be made here too. A public setlist
// of the user's own passes all three.
QList<models::Setlist> SetlistView::filteredSetlists() const
{
    QList<models::Setlist> out;
    for (const models::Setlist& s : m_context.cloud.setlists()) {
        if (m_filterIndex == 1 && !isOwner(s))
            continue;
        if (m_filterIndex == 2 && !s.isPublic())
            continue;
        out << s;
    }
    return out;
}

// Collects up to four different picture addresses in song order, four being the quadrants of a
// SetlistCover. Songs with the pictures A, none, A, B give A and B, and the cover becomes a
// mosaic; songs that share one picture give a single address, which fills the cover.
QStringList SetlistView::coverRule(const QList<models::Song>& songs)
{
    QStringList urls;
    for (const models::Song& s : songs) {
        if (!s.avatarUrl || s.avatarUrl->isEmpty() || urls.contains(*s.avatarUrl))
            continue;
        urls << *s.avatarUrl;
        if (urls.size() == 4)
            break;
    }
    return urls;
}

void SetlistView::failed(const QString& title, const QString& line)
{
    Toast::show(this, Toast::Kind::failure, title, line);
}

// Changes that arrive together (state notifications, the grid's covers) rebuild the page once.
void SetlistView::queueRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change reported while the page is being built
        // queues another rebuild instead of being lost.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Chooses the page from the state alone: without a user the login note, with a selected setlist
// its detail, otherwise the grid. It replaces the page the call may have come from, which is why
// several handlers on the pages reach it through a zero timer.
void SetlistView::rebuild()
{
    // The old list belongs to the page being replaced, so the pointer is dropped first.
    // buildDetail sets it again when there are rows; on the other pages it stays null and has to
    // be checked before use.
    m_songList = nullptr;
    library_view_parts::replaceBody(m_body, m_column, [this] {
        if (!m_context.cloud.currentUser())
            return emptyState(QStringLiteral("Login required"), QStringLiteral("Sign in to view and manage setlists"),
                              this, QStringLiteral("\U0001F512"));
        return m_selectedSetlist ? buildDetail(*m_selectedSetlist) : buildGrid();
    });
}

// Header and filter chips come first in all cases; then the first fitting body, of loading
// placeholders, empty state and cards, ends the method.
QWidget* SetlistView::buildGrid()
{
    const QList<models::Setlist> shown = filteredSetlists();
    // Asks for the covers that are not known yet. Until they arrive, value() below gives their
    // cards an empty list and so the placeholder; the answer then queues a rebuild.
    fetchCoversForGrid(shown);
    auto* page = new QWidget(this);
    page->setObjectName("setlistGrid");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 0);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("Setlists"), page, 24, 700));
    QLabel* count = text(countLine(shown.size(), QStringLiteral("setlist")), page, 13, 400, muted());
    count->setObjectName("setlistCount");
    titles->addWidget(count);
    head->addLayout(titles, 1);
    auto* create = new QPushButton(QStringLiteral("\u2795 New Setlist"), page);
    create->setObjectName("newSetlist");
    create->setProperty("primary", true);
    connect(create, &QPushButton::clicked, this, &SetlistView::showCreateDialog);
    head->addWidget(create, 0, Qt::AlignTop);
    column->addLayout(head);
    auto* chips = new QHBoxLayout;
    const QStringList labels{QStringLiteral("All"), QStringLiteral("My Setlists"), QStringLiteral("Public")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QPushButton(labels.at(i), page);
        chip->setObjectName("filterChip");
        chip->setCheckable(true);
        chip->setChecked(i == m_filterIndex);
        chip->setStyleSheet(i == m_filterIndex
                                ? "background: #FAFAFA; color: #18181B; font-weight: 700; border-radius: 14px; "
                                  "padding: 4px 14px;"
                                : "border: 1px solid #27272A; border-radius: 14px; padding: 4px 14px;");
        connect(chip, &QPushButton::clicked, this, [this, i] { setFilterIndex(i); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // Looks at the cloud's full list, not the filtered one: the placeholders stand in for a first
    // load, while a reload with setlists at hand keeps the cards on screen.
    if (m_context.cloud.isLoadingSetlists() && m_context.cloud.setlists().isEmpty()) {
        auto* grid = new CardGrid(220, 0.82, 16, 16, 0, page);
        grid->setObjectName("setlistSkeleton");
        QList<QWidget*> placeholders;
        // Six cards of the grid's shape: a muted cover block over two muted text bars.
        auto block = [](QWidget* parent, const char* name) {
            auto* w = new QWidget(parent);
            w->setObjectName(name);
            w->setAttribute(Qt::WA_StyledBackground);
            w->setStyleSheet("background: #27272A; border-radius: 6px;");
            return w;
        };
        for (int i = 0; i < 6; ++i) {
            auto* placeholder = new QWidget;
            placeholder->setObjectName("setlistPlaceholder");
            auto* layout = new QVBoxLayout(placeholder);
            layout->setContentsMargins(0, 0, 0, 8);
            layout->setSpacing(8);
            QWidget* cover = block(placeholder, "placeholderCover");
            cover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(cover, 1);
            QWidget* nameBar = block(placeholder, "placeholderBar");
            nameBar->setFixedSize(120, 14);
            layout->addWidget(nameBar);
            QWidget* lineBar = block(placeholder, "placeholderBar");
            lineBar->setFixedSize(80, 12);
            layout->addWidget(lineBar);
            placeholders << placeholder;
        }
        grid->setItems(placeholders);
        column->addWidget(grid, 1);
        return page;
    }
    if (shown.isEmpty()) {
        QString title = QStringLiteral("No setlists yet");
        QString line = m_filterIndex == 1   ? QStringLiteral("Create your first setlist to organize your songs")
                       : m_filterIndex == 2 ? QStringLiteral("No public setlists available")
                                            : QStringLiteral("Create a setlist to get started");
        // A missing organization overrides the filter's text, since showCreateDialog opens no form
        // without one.
        if (!m_context.cloud.organization()) {
            title = QStringLiteral("Organization Required");
            line = QStringLiteral("Join or create an organization to manage setlists");
        }
        QWidget* empty = emptyState(title, line, page, QStringLiteral("\u2630"));
        auto* button = new QPushButton(QStringLiteral("Create Setlist"), empty);
        button->setObjectName("createSetlist");
        button->setProperty("primary", true);
        connect(button, &QPushButton::clicked, this, &SetlistView::showCreateDialog);
        // The cast relies on emptyState laying out its widget with a QVBoxLayout. count() - 1 puts
        // the button before the layout's last item: with 4 items it goes in at index 3.
        static_cast<QVBoxLayout*>(empty->layout())
            ->insertWidget(empty->layout()->count() - 1, button, 0, Qt::AlignHCenter);
        column->addWidget(empty, 1);
        return page;
    }
    auto* grid = new CardGrid(220, 0.82, 16, 16, 0, page);
    QList<QWidget*> cards;
    for (const models::Setlist& s : shown) {
        auto* card = new HoverPiece;
        card->setObjectName("setlistCard");
        card->setProperty("setlistId", s.id);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, 8);
        auto* cover = new SetlistCover(m_context.images, m_coverUrlsBySetlist.value(s.id), card);
        cover->setMinimumHeight(120);
        cover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* coverLayout = new QHBoxLayout(cover);
        coverLayout->setContentsMargins(8, 8, 8, 8);
        QLabel* badge = text(s.isPublic() ? QStringLiteral("\U0001F310 Public") : QStringLiteral("\U0001F512 Private"),
                             cover, 11, 600, s.isPublic() ? onPrimary() : QColor(Qt::white));
        badge->setObjectName("visibilityBadge");
        badge->setStyleSheet(s.isPublic() ? "background: #FAFAFA; border-radius: 8px; padding: 2px 6px;"
                                          : "background: rgba(0,0,0,140); border-radius: 8px; padding: 2px 6px;");
        coverLayout->addWidget(badge, 0, Qt::AlignTop | Qt::AlignLeft);
        coverLayout->addStretch(1);
        if (isOwner(s)) {
            auto* remove = new QPushButton(QStringLiteral("\u2716"), card);
            remove->setObjectName("deleteSetlist");
            remove->setFixedSize(26, 26);
            remove->setStyleSheet("background: #DC2626; color: white; border-radius: 13px;");
            remove->hide();
            coverLayout->addWidget(remove, 0, Qt::AlignTop | Qt::AlignRight);
            connect(remove, &QPushButton::clicked, this, [this, s] { confirmDelete(s); });
            connect(card, &HoverPiece::hoverChanged, remove, &QWidget::setVisible);
        }
        // While hovered: a round badge in the primary colour at the cover's bottom right (no action).
        auto* hoverBadge = new QLabel(QStringLiteral("\u25B6"), cover);
        hoverBadge->setObjectName("setlistHoverBadge");
        hoverBadge->setAlignment(Qt::AlignCenter);
        hoverBadge->setFixedSize(32, 32);
        hoverBadge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 16px; font-size: 12px;")
                                      .arg(primary().name(), onPrimary().name()));
        hoverBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
        hoverBadge->hide();
        auto* badgeColumn = new QVBoxLayout;
        badgeColumn->addStretch(1);
        badgeColumn->addWidget(hoverBadge, 0, Qt::AlignRight | Qt::AlignBottom);
        coverLayout->addLayout(badgeColumn);
        connect(card, &HoverPiece::hoverChanged, hoverBadge, &QWidget::setVisible);
        cardColumn->addWidget(cover, 1);
        QLabel* name = text(s.name, card, 14, 600);
        name->setObjectName("cardTitle");
        name->setContentsMargins(8, 0, 8, 0);
        cardColumn->addWidget(name);
        QLabel* description =
            text(s.description && !s.description->isEmpty() ? *s.description : QStringLiteral("No description"), card,
                 12, 400, muted());
        description->setObjectName("cardSubtitle");
        description->setContentsMargins(8, 0, 8, 0);
        cardColumn->addWidget(description);
        card->setAttribute(Qt::WA_StyledBackground);
        // Both lambdas hold a copy of the setlist, as the loop's reference ends with this method.
        // The zero timer lets the card finish handling the click before openDetail replaces the
        // page it sits on.
        card->onTap = [this, s] { QTimer::singleShot(0, this, [this, s] { openDetail(s); }); };
        // Hovered, the card grows to 103 % about its centre, its background becomes opaque, its border
        // turns from the plain border colour to the primary one and a soft shadow comes up.
        auto* slot = new HoverGrowSlot(card, 1.03);
        slot->setShadowColour(QColor(0, 0, 0, 110));
        // Mixes the look between rest and hover. At a progress of 0.5 the background alpha is 153
        // + (255 - 153) * 0.5 = 204 and iconScale is 1.05. The style rule is bound to the card's
        // object name, so the labels inside do not take it over.
        auto look = [card, cover](qreal progress) {
            const QColor plain(0x27, 0x27, 0x2A);
            const QColor accent = primary();
            auto mixed = [&](int a, int b) { return qRound(a + (b - a) * progress); };
            card->setStyleSheet(QStringLiteral("#setlistCard { background: rgba(39,39,42,%1); border-radius: 12px;"
                                               " border: 1px solid rgba(%2,%3,%4,77); }")
                                    .arg(mixed(153, 255))
                                    .arg(mixed(plain.red(), accent.red()))
                                    .arg(mixed(plain.green(), accent.green()))
                                    .arg(mixed(plain.blue(), accent.blue())));
            cover->iconScale = 1.0 + 0.1 * progress;
            cover->update();
        };
        // onProgress is not set yet, so the look at rest is applied by hand.
        look(0);
        slot->onProgress = look;
        cards << slot;
    }
    grid->setItems(cards);
    column->addWidget(grid, 1);
    return page;
}

// An id joins the in-flight set when it is queued, not when its request starts, so rebuilds that
// come meanwhile do not queue it twice. An id with a stored result, even an empty one, is passed
// over.
void SetlistView::fetchCoversForGrid(const QList<models::Setlist>& setlists)
{
    for (const models::Setlist& s : setlists) {
        if (m_coverUrlsBySetlist.contains(s.id) || m_coverFetchesInFlight.contains(s.id))
            continue;
        m_coverFetchesInFlight.insert(s.id);
        m_coverQueue << s.id;
    }
    pumpCovers();
}

// Starts queued requests until maxCoverFetches are running. Both handlers give their place back
// and then call this again, so a finished request lets the next id start. The count has to go down
// before that call, or the loop would still find all places taken.
void SetlistView::pumpCovers()
{
    while (m_coverRunning < maxCoverFetches && !m_coverQueue.isEmpty()) {
        const QString id = m_coverQueue.takeFirst();
        ++m_coverRunning;
        whenDone(
            this, m_context.cloud.getSetlistSongs(id),
            [this, id](const QList<models::Song>& songs) {
                --m_coverRunning;
                m_coverFetchesInFlight.remove(id);
                m_coverUrlsBySetlist.insert(id, coverRule(songs));
                pumpCovers();
                // A result that arrives while a detail page is open is stored without a rebuild;
                // the grid picks it up when it is next built.
                if (!m_selectedSetlist)
                    queueRebuild();
            },
            [this, id](std::exception_ptr) {
                --m_coverRunning;
                m_coverFetchesInFlight.remove(id);
                // A failure is stored as an empty list: the card keeps its placeholder, and the
                // next rebuild does not ask for the same id again.
                m_coverUrlsBySetlist.insert(id, {});
                pumpCovers();
            });
    }
}

// Builds the page from the members: the header in all cases, then the loading line, the empty
// state or the song rows. The songs come from m_setlistSongs, not from the argument. The owner
// flag adds the controls for adding, editing, removing and dragging.
QWidget* SetlistView::buildDetail(const models::Setlist& setlist)
{
    const bool owner = isOwner(setlist);
    auto* page = new QWidget(this);
    page->setObjectName("setlistDetail");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new SetlistHeaderBand(page);
    header->setObjectName("setlistHeader");
    header->setFixedHeight(180);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 16);
    row->setSpacing(16);
    auto* back = new QPushButton(QStringLiteral("\u2190"), header);
    back->setObjectName("backButton");
    back->setFlat(true);
    // Going back replaces the page that holds this button, so it waits until the click has been
    // handled.
    connect(back, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &SetlistView::backToGrid); });
    row->addWidget(back, 0, Qt::AlignBottom);
    // Worked out from the songs at hand, not from the grid's stored covers, so an added or removed
    // song shows in the mosaic with the next rebuild.
    auto* mosaic = new SetlistCover(m_context.images, coverRule(m_setlistSongs), header);
    mosaic->setObjectName("coverMosaic");
    mosaic->setFixedSize(120, 120);
    mosaic->header = true;
    addDropShadow(mosaic);
    row->addWidget(mosaic, 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    texts->addStretch(1);
    QLabel* badge = text(setlist.isPublic() ? QStringLiteral("PUBLIC") : QStringLiteral("PRIVATE"), header, 10, 700,
                         setlist.isPublic() ? primary() : muted());
    badge->setObjectName("visibilityBadge");
    setLetterSpacing(badge, 1.2);
    badge->setStyleSheet(setlist.isPublic()
                             ? QStringLiteral("background: rgba(250,250,250,38); border-radius: 4px; padding: 2px 6px;")
                             : QStringLiteral("padding: 2px 0px;"));
    texts->addWidget(badge, 0, Qt::AlignLeft);
    QLabel* name = text(setlist.name, header, 26, 700);
    name->setObjectName("setlistName");
    texts->addWidget(name);
    QString line = countLine(m_setlistSongs.size(), QStringLiteral("song"));
    if (setlist.description && !setlist.description->isEmpty())
        line += QStringLiteral("  \u2022  ") + *setlist.description;
    QLabel* facts = text(line, header, 13, 400, muted());
    facts->setObjectName("setlistFacts");
    texts->addWidget(facts);
    row->addLayout(texts, 1);
    if (owner) {
        auto* add = new QPushButton(QStringLiteral("\u2795 Add Songs"), header);
        add->setObjectName("addSongs");
        // Off while additions run; showAddSongsDialog and addSongs check the same flag, because
        // m_addRun has room for one run.
        add->setEnabled(!m_isAdding);
        connect(add, &QPushButton::clicked, this, &SetlistView::showAddSongsDialog);
        row->addWidget(add, 0, Qt::AlignBottom);
        auto* edit = new QPushButton(QStringLiteral("\u270E"), header);
        edit->setObjectName("editSetlist");
        connect(edit, &QPushButton::clicked, this, &SetlistView::showEditDialog);
        row->addWidget(edit, 0, Qt::AlignBottom);
    }
    column->addWidget(header);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet("color: #27272A;");
    column->addWidget(divider);

    if (m_isLoadingSongs) {
        QLabel* spinner = text(QStringLiteral("Loading\u2026"), page, 14, 400, muted());
        spinner->setObjectName("songsLoading");
        spinner->setAlignment(Qt::AlignCenter);
        column->addWidget(spinner, 1);
        return page;
    }
    if (m_setlistSongs.isEmpty()) {
        QWidget* empty = emptyState(QStringLiteral("No songs in this setlist"), {}, page, QStringLiteral("\u266B"));
        if (owner) {
            auto* add = new QPushButton(QStringLiteral("Add Songs"), empty);
            add->setObjectName("addSongsEmpty");
            add->setProperty("primary", true);
            add->setEnabled(!m_isAdding);
            connect(add, &QPushButton::clicked, this, &SetlistView::showAddSongsDialog);
            static_cast<QVBoxLayout*>(empty->layout())
                ->insertWidget(empty->layout()->count() - 1, add, 0, Qt::AlignHCenter);
        }
        column->addWidget(empty, 1);
        return page;
    }
    m_songList = new HandleDragList(owner, page);
    m_songList->setObjectName("setlistSongs");
    m_songList->setFrameShape(QFrame::NoFrame);
    m_songList->setSelectionMode(QAbstractItemView::NoSelection);
    m_songList->setStyleSheet("QListWidget::item:selected { background: transparent; }");
    // Lets the owner's list take moves within itself; whether a given press may drag is still
    // decided by HandleDragList.
    if (owner) {
        m_songList->setDragDropMode(QAbstractItemView::InternalMove);
        m_songList->setDefaultDropAction(Qt::MoveAction);
    }
    for (int i = 0; i < m_setlistSongs.size(); ++i) {
        const models::Song song = m_setlistSongs.at(i);
        auto* item = new QListWidgetItem(m_songList);
        item->setData(Qt::UserRole, song.id);
        auto* rowWidget = new HoverPiece;
        rowWidget->setObjectName("setlistSongRow");
        auto* layout = new QHBoxLayout(rowWidget);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(12);
        QLabel* number = text(QString::number(i + 1), rowWidget, 13, 500, muted());
        number->setFixedWidth(32);
        number->setAlignment(Qt::AlignCenter);
        layout->addWidget(number);
        auto* thumb = new CardPicture(m_context.images, song.avatarUrl.value_or(QString()), CardPicture::Shape::rounded,
                                      QStringLiteral("\u266B"), rowWidget);
        thumb->glyphSize = 18;
        thumb->setFixedSize(40, 40);
        layout->addWidget(thumb);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        QLabel* title = text(song.title, rowWidget, 13, 500);
        title->setObjectName("rowTitle");
        titles->addWidget(title);
        titles->addWidget(text(song.artist, rowWidget, 12, 400, muted()));
        layout->addLayout(titles, 1);
        if (!song.key.isEmpty()) {
            QLabel* key = text(song.key, rowWidget, 11, 600, primary());
            key->setStyleSheet("background: rgba(250,250,250,38); border-radius: 8px; padding: 2px 8px;");
            layout->addWidget(key);
        }
        if (song.bpm) {
            QLabel* bpm = text(QString::number(*song.bpm), rowWidget, 12, 400, muted());
            bpm->setFixedWidth(50);
            layout->addWidget(bpm);
        }
        if (owner) {
            auto* remove = new QPushButton(QStringLiteral("\u2716"), rowWidget);
            remove->setObjectName("removeSong");
            remove->setFlat(true);
            remove->setStyleSheet("color: #DC2626;");
            // Fades in and out with the pointer over the row (150 ms); hidden, it takes no clicks.
            auto* fade = new QGraphicsOpacityEffect(remove);
            fade->setOpacity(0);
            remove->setGraphicsEffect(fade);
            remove->setVisible(false);
            auto* fading = new QPropertyAnimation(fade, "opacity", remove);
            fading->setDuration(150);
            // The button is hidden for real once a fade-out has ended. A fade-in ends here too,
            // but with opacity 1, and leaves it visible.
            connect(fading, &QPropertyAnimation::finished, remove, [remove, fade] {
                if (fade->opacity() <= 0.0)
                    remove->setVisible(false);
            });
            connect(rowWidget, &HoverPiece::hoverChanged, remove, [remove, fade, fading](bool hovered) {
                // The fade starts from the opacity reached so far: if the pointer leaves while the
                // button is at 0.4, it goes from 0.4 to 0 without a jump. For a fade-in the button
                // has to be made visible as well, since a hidden widget would fade unseen.
                fading->stop();
                fading->setStartValue(fade->opacity());
                fading->setEndValue(hovered ? 1.0 : 0.0);
                if (hovered)
                    remove->setVisible(true);
                fading->start();
            });
            connect(remove, &QPushButton::clicked, this, [this, id = song.id] { removeSong(id); });
            layout->addWidget(remove);
            QLabel* handle = text(QStringLiteral("\u2261"), rowWidget, 18, 400, muted());
            handle->setObjectName("dragHandle");
            handle->setCursor(Qt::OpenHandCursor);
            layout->addWidget(handle);
        }
        // The handler keeps the row's index by value and restores the number from it. This fits
        // because moveSong and removeSong rebuild the page, which numbers the rows afresh.
        connect(rowWidget, &HoverPiece::hoverChanged, number, [number, i](bool hovered) {
            number->setText(hovered ? QStringLiteral("\u25B6") : QString::number(i + 1));
            QPalette palette = number->palette();
            palette.setColor(QPalette::WindowText, hovered ? primary() : muted());
            number->setPalette(palette);
        });
        rowWidget->setAttribute(Qt::WA_StyledBackground);
        connect(rowWidget, &HoverPiece::hoverChanged, rowWidget, [rowWidget](bool hovered) {
            rowWidget->setStyleSheet(hovered ? QStringLiteral("#setlistSongRow { background: rgba(39,39,42,128);"
                                                              " border-radius: 8px; }")
                                             : QString());
        });
        connect(rowWidget, &HoverPiece::hoverChanged, title, [title](bool hovered) {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, hovered ? primary() : QColor::fromRgba(0xFFFAFAFA));
            title->setPalette(palette);
        });
        rowWidget->onTap = [this, song] {
            if (onSongTap)
                QTimer::singleShot(0, this, [this, song] { onSongTap(song); });
        };
        // The list sizes the row by this hint, not by the row widget: the 40 px picture and two
        // margins of 4 px need 48, which fits into 52.
        item->setSizeHint(QSize(100, 52));
        m_songList->setItemWidget(item, rowWidget);
    }
    // A drop inside the list: the model moves the row, then the order is stored.
    connect(m_songList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // moveSong replaces the page and with it the list whose model is sending this
                // signal, so it waits until the move is over. row is the gap the song was dropped
                // into, counted before the move.
                QTimer::singleShot(0, this, [this, start, row] { moveSong(start, row); });
            });
    column->addWidget(m_songList, 1);
    return page;
}

// Shows the setlist at once with a loading line and fills in the songs when they arrive. Raising
// the generation makes answers to earlier openings stale: if opening A makes it 5, going back 6
// and opening B 7, A's late answer still carries 5 and is dropped.
void SetlistView::openDetail(const models::Setlist& setlist)
{
    const quint64 generation = ++m_openGeneration;
    m_selectedSetlist = setlist;
    m_setlistSongs.clear();
    m_isLoadingSongs = true;
    rebuild();
    whenDone(
        this, m_context.cloud.getSetlistSongs(setlist.id),
        [this, generation](const QList<models::Song>& songs) {
            if (generation != m_openGeneration)
                return; // another setlist, or the grid, is shown now
            m_setlistSongs = songs;
            m_isLoadingSongs = false;
            rebuild();
            emit songsReloaded();
        },
        [](std::exception_ptr) {});
}

void SetlistView::backToGrid()
{
    // Songs still on their way for the setlist just left carry the old number and are dropped when
    // they arrive.
    ++m_openGeneration;
    m_selectedSetlist.reset();
    m_setlistSongs.clear();
    m_isLoadingSongs = false;
    rebuild();
}

// Fetches the songs again without a new generation or a loading line; the rows on screen stay
// until the answer. The id is checked besides the generation because a run of additions can end
// after another setlist was opened: the generation is then current, but the songs belong to the
// other setlist.
void SetlistView::reloadSongs(const QString& setlistId)
{
    const quint64 generation = m_openGeneration;
    whenDone(
        this, m_context.cloud.getSetlistSongs(setlistId),
        [this, generation, setlistId](const QList<models::Song>& songs) {
            if (generation != m_openGeneration || !m_selectedSetlist || m_selectedSetlist->id != setlistId)
                return;
            m_setlistSongs = songs;
            rebuild();
            emit songsReloaded();
        },
        [](std::exception_ptr) {});
}

void SetlistView::showCreateDialog()
{
    // Both conditions are checked before the form opens, so nobody fills it in just to be turned
    // away.
    if (!m_context.cloud.currentUser()) {
        Toast::show(this, Toast::Kind::warning, QStringLiteral("Login Required"),
                    QStringLiteral("Please login to your account first to create setlists."));
        return;
    }
    if (!m_context.cloud.organization()) {
        Toast::show(this, Toast::Kind::warning, QStringLiteral("Organization Required"),
                    QStringLiteral("Join or create an organization first to manage setlists."));
        return;
    }
    auto* dialog = new SetlistFormDialog(std::nullopt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is deleted when it closes, and the user can close it while the request runs. The
    // answer goes to the view, so its handler asks this pointer whether the form is still there.
    QPointer<SetlistFormDialog> form(dialog);
    dialog->onConfirm = [this, form] {
        // Off while the request runs, so a second click cannot create a second setlist.
        form->confirmButton()->setEnabled(false);
        whenDone(
            this, m_context.cloud.createSetlist(form->name(), form->description(), form->visibility()),
            [this, form](const std::optional<models::Setlist>& created) {
                if (form)
                    form->close();
                if (created)
                    openDetail(*created);
                else
                    failed(QStringLiteral("Setlist Not Created"), QStringLiteral("The setlist could not be created."));
            },
            [](std::exception_ptr) {});
    };
    dialog->open();
}

void SetlistView::showEditDialog()
{
    if (!m_selectedSetlist)
        return;
    // The setlist as it was when the form opened. The answer is matched by its id, and after a
    // refusal it is what the page shows again.
    const models::Setlist original = *m_selectedSetlist;
    auto* dialog = new SetlistFormDialog(original, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SetlistFormDialog> form(dialog);
    dialog->onConfirm = [this, form, original] {
        models::Setlist changed = original.copyWith(form->name(), form->visibility(), form->description());
        changed.description = form->description(); // an emptied description is cleared, not kept
        form->confirmButton()->setEnabled(false);
        whenDone(
            this, m_context.cloud.updateSetlist(changed),
            [this, form, changed, original](bool stored) {
                if (form)
                    form->close();
                // The cloud has handled the change by now; with another setlist or the grid on
                // screen, there is no page left to update.
                if (!m_selectedSetlist || m_selectedSetlist->id != original.id)
                    return;
                if (!stored)
                    failed(QStringLiteral("Setlist Not Saved"), QStringLiteral("The changes could not be saved."));
                m_selectedSetlist = stored ? changed : original;
                rebuild();
            },
            [](std::exception_ptr) {});
    };
    dialog->open();
}

void SetlistView::confirmDelete(const models::Setlist& setlist)
{
    // The view can be destroyed while the question is open, so self is looked at after the answer
    // and before this is used again. The call is qualified because inside the class confirmDelete
    // means this method.
    QPointer<SetlistView> self(this);
    if (!online_ui::confirmDelete(this, QStringLiteral("Delete Setlist"),
                                  QStringLiteral("Delete \"") + setlist.name +
                                      QStringLiteral("\"? This cannot be undone.")) ||
        !self)
        return;
    whenDone(
        this, m_context.cloud.deleteSetlist(setlist.id),
        [this](bool deleted) {
            if (!deleted)
                failed(QStringLiteral("Setlist Not Deleted"), QStringLiteral("The setlist could not be deleted."));
        },
        [](std::exception_ptr) {});
}

// Moves the song at from into the gap to, counted with the song still in place. With A B C D,
// dragging A before D gives 0 and 3; taking A out shifts the gap to 2, and the result is B C A D.
// Dragging D before B gives 3 and 1, needs no shift and ends in A D B C.
void SetlistView::moveSong(int from, int to)
{
    if (!m_selectedSetlist || from < 0 || from >= m_setlistSongs.size())
        return;
    if (from < to)
        --to;
    // The check above leaves at least one song, so the upper bound is not below the lower one, as
    // std::clamp requires.
    to = std::clamp(to, 0, int(m_setlistSongs.size()) - 1);
    if (from == to) {
        // A drop beside the old place changes nothing: from 1 to 2 becomes 1 to 1. The page is
        // drawn afresh and no request is sent.
        rebuild();
        return;
    }
    // The new order is shown before it is stored, and the ids of all songs are sent in that order.
    // If the cloud refuses, the reload below brings the stored order back.
    m_setlistSongs.move(from, to);
    rebuild();
    QStringList ids;
    for (const models::Song& s : m_setlistSongs)
        ids << s.id;
    const QString setlistId = m_selectedSetlist->id;
    whenDone(
        this, m_context.cloud.reorderSetlistSongs(setlistId, ids),
        [this, setlistId](bool stored) {
            if (stored)
                return;
            failed(QStringLiteral("Reorder Failed"), QStringLiteral("The new order could not be saved."));
            reloadSongs(setlistId); // show the stored order again
        },
        [](std::exception_ptr) {});
}

// Unlike a move, a removal is shown after the cloud has confirmed it, so a refusal has nothing to
// undo. The setlist's id is kept for the handler, since the selection can change before the answer
// comes.
void SetlistView::removeSong(const QString& songId)
{
    if (!m_selectedSetlist)
        return;
    const QString setlistId = m_selectedSetlist->id;
    whenDone(
        this, m_context.cloud.removeSongFromSetlist(setlistId, songId),
        [this, setlistId, songId](bool removed) {
            if (!m_selectedSetlist || m_selectedSetlist->id != setlistId)
                return;
            if (!removed) {
                failed(QStringLiteral("Song Not Removed"), QStringLiteral("The song could not be removed."));
                return;
            }
            m_setlistSongs.removeIf([&](const models::Song& s) { return s.id == songId; });
            rebuild();
        },
        [](std::exception_ptr) {});
}

void SetlistView::showAddSongsDialog()
{
    if (!m_selectedSetlist || m_isAdding)
        return;
    QStringList ids;
    for (const models::Song& s : m_setlistSongs)
        ids << s.id;
    auto* dialog = new CloudAddSongsDialog(m_context.cloud.songs(), ids, this, &m_context.images);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CloudAddSongsDialog> form(dialog);
    connect(dialog->addButton(), &QPushButton::clicked, this, [this, form] {
        if (!form || form->selectedIds().isEmpty())
            return;
        // Copied before the close, since the dialog takes its selection with it.
        const QStringList chosen = form->selectedIds();
        form->close();
        addSongs(chosen);
    });
    dialog->open();
}

// Starts a run that appends the ids. With 5 songs in the setlist and 3 ids, the position starts at
// 5 and the requests ask for 5, 6 and 7. The flag is set before the rebuild, which turns the add
// buttons off.
void SetlistView::addSongs(const QStringList& ids)
{
    if (!m_selectedSetlist || m_isAdding || ids.isEmpty())
        return;
    m_isAdding = true;
    m_addRun = AddRun{m_selectedSetlist->id, ids, 0, int(m_setlistSongs.size()), 0};
    rebuild();
    addNext();
}

// Sends one id and lets the answer call it again, so the songs are added one after another in the
// order chosen. The handlers read m_addRun itself, which holds because m_isAdding keeps a second
// run from replacing it. The run goes on for its own setlist even if the user opens another page.
void SetlistView::addNext()
{
    AddRun& run = m_addRun;
    if (run.next >= run.ids.size()) {
        // Lowered before the rebuild, so the new page has its add buttons enabled. The reload then
        // shows the songs as the cloud holds them, if that setlist is still open.
        m_isAdding = false;
        if (run.failures > 0)
            failed(QStringLiteral("Songs Not Added"), QString::number(run.failures) + QStringLiteral(" of ") +
                                                          QString::number(run.ids.size()) +
                                                          QStringLiteral(" songs could not be added."));
        rebuild();
        reloadSongs(run.setlistId);
        return;
    }
    // Both counters move on as the request is made, so a failed song is not tried again and its
    // position is not given to the next one.
    const QString id = run.ids.at(run.next++);
    whenDone(
        this, m_context.cloud.addSongToSetlist(run.setlistId, id, run.position++),
        [this](bool added) {
            if (!added)
                ++m_addRun.failures;
            addNext();
        },
        [this](std::exception_ptr) {
            // An exception counts like a refusal and the run goes on, so one lost request does not
            // leave m_isAdding set.
            ++m_addRun.failures;
            addNext();
        });
}

} // namespace orbek
