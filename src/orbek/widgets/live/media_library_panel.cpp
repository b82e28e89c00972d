/*
 * Shows a folder's media as a scrollable grid of tiles and passes clicks on to
 * MediaLibraryController, which holds the state. User actions go to the controller; its changed
 * signal leads back to MediaLibraryPanel::refresh, which rereads that state and hands the visible
 * files to the grid. The grid computes tile positions from the viewport width and the controller's
 * column count, and painting, hit testing and the scroll range share that one calculation.
 * Painting also drives loading: pictures are decoded on first sight, and video thumbnails are
 * requested from the controller.
 */
#include "orbek/widgets/live/media_library_panel.h"

#include "orbek/services/media_listing.h"
#include "orbek/services/presentation/media_library_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/shell/file_dialogs.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orbek {

namespace {

using Filter = MediaLibraryController::Filter;
using TileState = MediaLibraryController::TileState;

// Outer margin and the gap between tiles, in pixels. tileRect and updateScrollRange both use them,
// so the scroll range matches where the tiles really lie.
constexpr int kMargin = 6;
constexpr int kGap = 4;

const QColor kBlue(0x42, 0xA5, 0xF5);
const QColor kPickGreen(0x66, 0xBB, 0x6A);

// Reads the picture scaled to 200 px wide while decoding, which spares holding the full-size
// image. The height follows in whole numbers: 1920 × 1080 becomes 200 × 112. Smaller pictures, and
// those whose size can't be told beforehand, are read as they are. A failed read gives a null
// image.
QImage decodeAt200(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file. The size read below is the one before this turn,
    // so a picture stored sideways ends up 200 px high instead of wide.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The lower bound of 1 matters for very wide, flat pictures: 3000 × 10 would otherwise come
    // out with height 0.
    if (size.isValid() && size.width() > 200)
        reader.setScaledSize(QSize(200, std::max(1, size.height() * 200 / size.width())));
    return reader.read();
}

QToolButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: #CCCCCC; border: none; padding: 2px 4px; }"));
    return button;
}

} // namespace

// ---- grid ---------------------------------------------------------------------------------------

MediaGrid::MediaGrid(MediaLibraryController& library, QWidget* parent) : QAbstractScrollArea(parent), m_library(library)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
}

// Takes the new list and repaints even when it equals the old one, because tile states, thumbnails
// or the column count may have changed meanwhile. Decoded pictures stay in the cache, keyed by
// path.
void MediaGrid::setFiles(const QStringList& files)
{
    m_files = files;
    updateScrollRange();
    viewport()->update();
}

// Derives the tile from its index alone, so it also works for tiles out of view. With a 300 px
// viewport and 3 columns the width is (300 - 12 - 8) / 3 = 93 and the height 52. Index 4 is then
// row 1, column 1, at x = 6 + 97 = 103 and y = 6 + 56 = 62, less the scroll position. The column
// count must be at least 1, since it is a divisor.
QRect MediaGrid::tileRect(int index) const
{
    const int columns = m_library.columnCount();
    const int width = std::max(1, (viewport()->width() - 2 * kMargin - (columns - 1) * kGap) / columns);
    const int height = width * 9 / 16;
    const int row = index / columns;
    const int column = index % columns;
    return QRect(kMargin + column * (width + kGap), kMargin + row * (height + kGap) - verticalScrollBar()->value(),
                 width, height);
}

// Tests the tiles one after another. A point in a margin, in a gap or below the last tile gives
// -1.
int MediaGrid::indexAt(const QPoint& viewportPos) const
{
    for (int i = 0; i < int(m_files.size()); ++i) {
        if (tileRect(i).contains(viewportPos))
            return i;
    }
    return -1;
}

// Has to run whenever the file count, the column count or the viewport size changes, as the
// content height depends on these three.
void MediaGrid::updateScrollRange()
{
    const int columns = m_library.columnCount();
    // Rounds up so that a partly filled last row counts: 7 files in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (int(m_files.size()) + columns - 1) / columns;
    const QRect tile = tileRect(0);
    // Three rows of 52 px tiles need 12 + 156 + 8 = 176 px; in a viewport 100 px high the scroll
    // range then ends at 76. Content that fits gives the range 0 to 0.
    const int content = 2 * kMargin + rows * tile.height() + std::max(0, rows - 1) * kGap;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // Half a tile per step; the added 1 keeps the step above zero for tiny tiles.
    verticalScrollBar()->setSingleStep(tile.height() / 2 + 1);
}

void MediaGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// Decodes on the calling thread at first use, then answers from the cache. A picture that can't be
// read is cached as a null image, so it is not tried again on the next repaint. The cache owns the
// image: use the pointer at once, because a later insert may evict it once 400 entries are held.
const QImage* MediaGrid::picture(const QString& path)
{
    if (QImage* cached = m_pictures.object(path))
        return cached;
    auto* image = new QImage(decodeAt200(path));
    m_pictures.insert(path, image);
    return image;
}

// Draws the tiles in view from back to front: dark ground, picture or placeholder, play mark for
// videos, name strip and border.
void MediaGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect view = viewport()->rect();
    QStringList wanted;
    for (int i = 0; i < int(m_files.size()); ++i) {
        const QRect tile = tileRect(i);
        if (tile.bottom() < view.top())
            continue;
        // Tiles run row by row downwards, so once one starts below the view the rest do too.
        if (tile.top() > view.bottom())
            break;
        const QString& path = m_files.at(i);
        painter.fillRect(tile, QColor(0x11, 0x11, 0x11));
        const bool image = MediaLibraryController::isImage(path);
        const QImage* shown = nullptr;
        QString placeholder;
        if (image) {
            shown = picture(path);
            placeholder = QStringLiteral("⚠");
        } else {
            // A video has four cases. No entry means that a thumbnail was not asked for yet, so it
            // is requested below; an entry without a value shows the same dots but causes no
            // second request. An empty path shows the film symbol, and a non-empty path is decoded
            // like an ordinary picture.
            const auto found = m_library.thumbnails().constFind(path);
            if (found == m_library.thumbnails().constEnd() || !found.value()) {
                placeholder = QStringLiteral("…");
                if (found == m_library.thumbnails().constEnd())
                    wanted << path;
            } else if (found.value()->isEmpty()) {
                placeholder = QStringLiteral("🎞");
            } else {
                shown = picture(*found.value());
                placeholder = QStringLiteral("🎞");
            }
        }
        if (shown && !shown->isNull()) {
            // Cropped to cover the tile.
            const QSizeF source = shown->size();
            // The larger ratio fills the tile in both directions, and the overhang is cut equally
            // on opposite sides. For a 160 × 90 tile and a 200 × 200 picture the scale is max(0.8,
            // 0.45) = 0.8, so the part used is 200 × 112.5, starting 43.75 px from the top.
            const double scale = std::max(tile.width() / source.width(), tile.height() / source.height());
            const QSizeF cut(tile.width() / scale, tile.height() / scale);
            const QRectF from(QPointF((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2), cut);
            painter.drawImage(QRectF(tile), *shown, from);
        } else {
            painter.setPen(QColor(0x77, 0x77, 0x77));
            painter.drawText(tile, Qt::AlignCenter, placeholder);
        }
        if (!image) {
            painter.setPen(Qt::white);
            painter.drawText(tile.adjusted(0, 2, -4, 0), Qt::AlignTop | Qt::AlignRight, QStringLiteral("▶"));
        }
        // QRect::bottom() is the last row inside the rectangle, so starting 15 above it makes the
        // 16 px strip end flush with the tile.
        const QRect strip(tile.left(), tile.bottom() - 15, tile.width(), 16);
        painter.fillRect(strip, QColor(0, 0, 0, 170));
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString name = MediaListing::fileName(path);
        painter.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(name, Qt::ElideRight, strip.width() - 8));
        QColor border(0x44, 0x44, 0x44);
        double width = 1;
        switch (m_library.tileState(path)) {
        case TileState::picked:
            border = kPickGreen;
            width = 2;
            break;
        case TileState::live:
            border = kBlue;
            width = 2;
            break;
        case TileState::plain:
            break;
        }
        painter.setPen(QPen(border, width));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline. Moving it in by half the pen width, 1 px for a 2 px
        // border, keeps the stroke inside the tile and out of the gap.
        painter.drawRect(QRectF(tile).adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    // Requests wait until the loop is over. If one led to the changed signal at once, refresh
    // would replace m_files while the loop still held a reference into it.
    for (const QString& path : std::as_const(wanted))
        m_library.requestThumbnail(path);
}

void MediaGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Both the event position and tileRect use viewport coordinates with the scrolling included,
    // so no conversion is needed.
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        m_library.clickFile(m_files.at(index));
}

// ---- panel --------------------------------------------------------------------------------------

MediaLibraryPanel::MediaLibraryPanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_library(session.controller<MediaLibraryController>())
{
    // A plain QWidget subclass needs this attribute for its style-sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("MediaLibraryPanel { background: #161616; } QLabel { color: #CCCCCC; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    m_folder = new QToolButton(this);
    m_folder->setCursor(Qt::PointingHandCursor);
    m_folder->setStyleSheet(QStringLiteral("QToolButton { background: #222222; border: 1px solid #3A3A3A; "
                                           "border-radius: 10px; color: #DDDDDD; padding: 2px 10px; }"));
    connect(m_folder, &QToolButton::clicked, this, [this] {
        const QString chosen = FileDialogs::instance().openFolder(window(), QStringLiteral("Choose Folder"),
                                                                  m_library.folder().value_or(QString()));
        m_library.chooseFolder(chosen);
    });
    header->addWidget(m_folder);
    header->addStretch(1);
    m_refresh = smallButton(QStringLiteral("⟳"), this);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    connect(m_refresh, &QToolButton::clicked, &m_library, &MediaLibraryController::refresh);
    header->addWidget(m_refresh);
    layout->addLayout(header);

    m_banner = new QWidget(this);
    m_banner->setStyleSheet(QStringLiteral("background: rgba(76,175,80,0.15); border-radius: 4px;"));
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(6, 2, 2, 2);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setStyleSheet(QStringLiteral("color: #66BB6A;"));
    // An explicit small minimum lets the label get narrower than its text, so a long banner can't
    // force the panel wide.
    m_bannerText->setMinimumWidth(10);
    bannerLayout->addWidget(m_bannerText, 1);
    QToolButton* closeBanner = smallButton(QStringLiteral("✕"), m_banner);
    connect(closeBanner, &QToolButton::clicked, &m_library, &MediaLibraryController::cancelPick);
    bannerLayout->addWidget(closeBanner);
    layout->addWidget(m_banner);

    m_filterBar = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(m_filterBar);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(4);
    // The order has to match the numeric values of Filter: the index is cast to Filter on a click
    // and compared with the current filter in refresh.
    const QStringList names{QStringLiteral("All"), QStringLiteral("Img"), QStringLiteral("Vid")};
    for (int i = 0; i < int(names.size()); ++i) {
        QToolButton* chip = smallButton(names.at(i), m_filterBar);
        connect(chip, &QToolButton::clicked, &m_library, [this, i] { m_library.setFilter(Filter(i)); });
        filterLayout->addWidget(chip);
        m_filters << chip;
    }
    filterLayout->addStretch(1);
    filterLayout->addWidget(new QLabel(QStringLiteral("−"), m_filterBar));
    m_columns = new QSlider(Qt::Horizontal, m_filterBar);
    // Set before the connection below on purpose of order: a new slider stands at 0, so this range
    // moves it to 2, and a connected slot would pass that 2 to the controller as if the user had
    // chosen it.
    m_columns->setRange(2, 8);
    m_columns->setFixedSize(60, 20);
    m_columns->setToolTip(QStringLiteral("Columns"));
    connect(m_columns, &QSlider::valueChanged, &m_library, [this](int value) { m_library.setColumnValue(value); });
    filterLayout->addWidget(m_columns);
    filterLayout->addWidget(new QLabel(QStringLiteral("+"), m_filterBar));
    layout->addWidget(m_filterBar);

    auto* notice = new QLabel(QStringLiteral("Videos up to 1920×1080 and 500 MB are shown"), this);
    notice->setStyleSheet(QStringLiteral("color: #777777; font-size: 10px;"));
    layout->addWidget(notice);

    m_grid = new MediaGrid(m_library, this);
    layout->addWidget(m_grid, 1);
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #777777;"));
    // The grid and this label have the same stretch and refresh shows one of them at a time, so
    // the message takes the place of the grid.
    layout->addWidget(m_empty, 1);

    m_videoBar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(m_videoBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(new QLabel(QStringLiteral("🎞"), m_videoBar));
    m_videoName = new QLabel(m_videoBar);
    m_videoName->setMinimumWidth(10);
    barLayout->addWidget(m_videoName, 1);
    m_loop = smallButton(QStringLiteral("⟲"), m_videoBar);
    m_loop->setToolTip(QStringLiteral("Loop"));
    connect(m_loop, &QToolButton::clicked, &m_library, &MediaLibraryController::toggleVideoLoop);
    barLayout->addWidget(m_loop);
    m_play = smallButton(QString(), m_videoBar);
    connect(m_play, &QToolButton::clicked, &m_library, &MediaLibraryController::toggleVideoPlaying);
    barLayout->addWidget(m_play);
    layout->addWidget(m_videoBar);

    // The first refresh comes last because it touches the widgets created above, and it gives them
    // their initial text and visibility.
    connect(&m_library, &MediaLibraryController::changed, this, &MediaLibraryPanel::refresh);
    refresh();
}

// Sets the widgets anew from the controller's state without remembering what changed, so it can be
// called at any time after construction.
void MediaLibraryPanel::refresh()
{
    const std::optional<QString>& folder = m_library.folder();
    m_folder->setText(folder ? MediaListing::fileName(*folder) : QStringLiteral("Choose Folder"));
    m_folder->setToolTip(folder.value_or(QString()));
    m_refresh->setVisible(folder.has_value());

    const QString banner = m_library.pickBanner();
    m_banner->setVisible(!banner.isEmpty());
    m_bannerText->setText(m_bannerText->fontMetrics().elidedText(banner, Qt::ElideRight, std::max(60, width() - 60)));

    // Depends on the unfiltered list. A filter that matches nothing empties the grid but leaves
    // the chips in place, so the user can switch back.
    m_filterBar->setVisible(!m_library.files().isEmpty());
    for (int i = 0; i < int(m_filters.size()); ++i) {
        const bool current = int(m_library.filter()) == i;
        m_filters.at(i)->setStyleSheet(current ? QStringLiteral("QToolButton { background: rgba(66,165,245,0.2); "
                                                                "border: 1px solid #42A5F5; border-radius: 3px; "
                                                                "color: #42A5F5; padding: 1px 8px; }")
                                               : QStringLiteral("QToolButton { background: #222222; border: 1px solid "
                                                                "#3A3A3A; border-radius: 3px; color: #888888; "
                                                                "padding: 1px 8px; }"));
    }
    {
        // Moving the slider from here would otherwise emit valueChanged and send the value, cut to
        // a whole number, back to the controller in the middle of a refresh.
        const QSignalBlocker block(m_columns);
        m_columns->setValue(int(m_library.columnValue()));
    }

    const QStringList visible = m_library.visibleFiles();
    m_grid->setFiles(visible);
    m_grid->setVisible(!visible.isEmpty());
    m_empty->setText(m_library.emptyMessage());
    m_empty->setVisible(visible.isEmpty());

    m_videoBar->setVisible(m_library.showsLiveVideoBar());
    m_videoName->setText(m_library.liveVideoName());
    m_loop->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }")
                              .arg(m_library.liveVideoLooping() ? kBlue.name() : QStringLiteral("#777777")));
    m_play->setText(m_library.liveVideoPlaying() ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_play->setToolTip(m_library.liveVideoPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

} // namespace orbek
