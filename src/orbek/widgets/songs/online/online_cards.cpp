/*
 * Builds and paints the song, artist and album cards, the numbered song rows and the tab buttons
 * of the online library. A card stacks a CardPicture over its labels; the picture paints the image
 * from the shared OnlineImageCache and then hands its painter to the decorate callback, if the
 * card set one. HoverPiece drives the animation: its signals make a card write the picture's
 * public fields (scale, glow, ring) and then call update(), because writing a field repaints
 * nothing by itself. The decorate callbacks hold the card's pointer, so the picture is made a
 * child of its card and goes with it.
 */
#include "orbek/widgets/songs/online/online_cards.h"

#include "orbek/widgets/songs/online/online_image_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace orbek {

using namespace online_ui;

namespace {

const QString kMusicGlyph = QStringLiteral("\u266B");
const QString kPersonGlyph = QStringLiteral("\u263A");
const QString kAlbumGlyph = QStringLiteral("\u25C9");

// The Ignored width policy keeps a long title from widening its card: the layout disregards the
// text's own width and gives the label what the column has, down to 10 px. The tooltip carries the
// full text for when the label is narrower than it.
QLabel* elided(const QString& content, QWidget* parent, int size, int weight, const QColor& color = {})
{
    QLabel* label = text(content, parent, size, weight, color);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setToolTip(content);
    return label;
}

// The shade of a song or album picture: clear down to `from` of the height, then darker to the bottom.
void shade(QPainter& p, const QRectF& r, qreal from, qreal bottomAlpha)
{
    // On a 150 px high picture with from = 0.4 the first 60 px stay clear. A bottomAlpha of 0.3
    // ends in black with alpha int(76.5) = 76.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(from, Qt::transparent);
    g.setColorAt(1, QColor(0, 0, 0, int(255 * bottomAlpha)));
    p.fillRect(r, g);
}

void pill(QPainter& p, const QRectF& r, const QColor& fill, const QColor& ink, const QString& label, int size,
          qreal radius, int weight = 700)
{
    // Pen, brush, font and render hint all change here, and the caller goes on drawing with the
    // same painter, hence the save and restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    QFont font = p.font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, label);
    p.restore();
}

// Places a badge at the bottom left or bottom right of area, inset from both edges. The text gets
// 12 px of extra width and 4 px of extra height: a 30 px wide label at the right of a 150 px area
// with inset 8 gives a 42 px badge starting at x = 100. The size must be the one later passed to
// pill(), which draws the text into this rectangle.
QRectF badgeRect(QPainter& p, const QRectF& area, const QString& label, int size, qreal inset, bool right)
{
    QFont font = p.font();
    font.setPixelSize(size);
    const QFontMetricsF m(font);
    const QSizeF s(m.horizontalAdvance(label) + 12, m.height() + 4);
    const qreal x = right ? area.right() - inset - s.width() : area.left() + inset;
    return QRectF(QPointF(x, area.bottom() - inset - s.height()), s);
}

} // namespace

// --- picture --------------------------------------------------------------------------------------

CardPicture::CardPicture(OnlineImageCache& images, const QString& url, Shape shape, QString glyph, QWidget* parent)
    : QWidget(parent), m_images(images), m_url(url), m_shape(shape), m_glyph(std::move(glyph))
{
    // Mouse events pass through to the card underneath, so hovering or clicking the picture counts
    // as hovering or clicking the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!url.isEmpty()) {
        // The signal is shared by all pictures of the cache, so each one compares the address and
        // repaints for its own only. Naming this as the context object ends the connection when
        // the picture is destroyed.
        connect(&images, &OnlineImageCache::imageReady, this, [this](const QString& ready) {
            if (ready == m_url)
                update();
        });
    }
}

void CardPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect();
    if (m_shape == Shape::circle) {
        // The circle keeps 4 px free on each side so that it can grow on hover: in a 130 px widget
        // it is 122 px wide, and 128.1 px at a scale of 1.05.
        const qreal side = std::min(r.width(), r.height()) - 8;
        r = QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    }
    // Scales about the centre. A rounded picture that fills its widget grows past the edges and is
    // cut off there, which looks like a zoom: 150 px at 1.05 becomes 157.5, with 3.75 px lost on
    // each side. The scaled rectangle is also what decorate receives, so badges move along with
    // the picture.
    if (scale != 1.0) {
        const QPointF c = r.center();
        r = QRectF(c - QPointF(r.width() * scale / 2, r.height() * scale / 2), r.size() * scale);
    }
    // Asked for on each paint instead of being stored, so the repaint after imageReady picks up
    // the new picture.
    const QImage image = m_images.image(m_url);
    if (m_shape == Shape::circle) {
        // Painted before the picture and 3 px larger all round, so that it forms a rim around it.
        if (glow.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(r.adjusted(-3, -3, 3, 3));
        }
        paintCover(p, r, image, r.width() / 2, m_glyph, glyphSize, glyphColor);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring.isValid() ? ring : QColor(Qt::transparent), 2));
        p.drawEllipse(r);
    } else {
        paintCover(p, r, image, 8, m_glyph, glyphSize, glyphColor);
    }
    if (decorate) {
        // The clip has the same 8 px corners as the picture; without it the shade's square corners
        // would show outside them. It needs no reset, as the painter ends with this function.
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        p.setClipPath(clip);
        decorate(p, r);
    }
}

// --- song card ------------------------------------------------------------------------------------

SongCard::SongCard(const models::Song& song, OnlineImageCache& images, QWidget* parent, int rank,
                   const QColor& rankColor)
    : HoverPiece(parent), m_song(song), m_rank(rank)
{
    setObjectName("songCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_picture =
        new CardPicture(images, song.avatarUrl.value_or(QString()), CardPicture::Shape::rounded, kMusicGlyph, this);
    // Rank 0 is the shelf card: a fixed square picture, with a stretch at the end of the column
    // that takes up spare height so the labels stay right below it. A ranked card has no fixed
    // size; there the picture has the stretch factor and fills the grid cell.
    if (rank == 0) {
        setFixedWidth(150);
        m_picture->setFixedSize(150, 150);
    } else {
        m_picture->setMinimumSize(100, 100);
        m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    column->addWidget(m_picture, rank == 0 ? 0 : 1);
    QLabel* title = elided(song.title, this, 13, 600);
    title->setObjectName("cardTitle");
    column->addWidget(title);
    QLabel* artist = elided(song.artist, this, 12, 400, muted());
    artist->setObjectName("cardSubtitle");
    column->addWidget(artist);
    if (rank == 0)
        column->addStretch(1);

    // Runs at each paint of the picture and reads the hover progress at that moment, so the
    // shade's bottom alpha goes from 0.3 at rest to 0.7 when fully hovered. rankColor is captured
    // by value because the constructor's reference may not outlive the call.
    m_picture->decorate = [this, rankColor](QPainter& p, const QRectF& r) {
        const qreal t = hoverProgress();
        shade(p, r, 0.4, 0.3 + 0.4 * t);
        if (!m_song.key.isEmpty()) {
            const QRectF key = badgeRect(p, r, m_song.key, 11, 8, false);
            pill(p, key, QColor(0, 0, 0, 153), Qt::white, m_song.key, 11, 4);
        }
        if (m_rank > 0) {
            const QRectF badge(r.left() + 8, r.top() + 8, 28, 28);
            pill(p, badge, rankColor, rankColor == trendingOrange() ? QColor(Qt::white) : onPrimary(),
                 QString::number(m_rank), 13, 6);
        } else if (t > 0.01) {
            // Only unranked cards get the play button, which fades in with the hover progress. The
            // halo is flat up to 0.6 * 26 = 15.6 px from the centre and gone at 26 px; the dot
            // drawn over it has a radius of 18 px, so only the outer 8 px show.
            p.save();
            p.setOpacity(t);
            p.setPen(Qt::NoPen);
            const QRectF dot(r.right() - 44, r.bottom() - 44, 36, 36);
            QRadialGradient glow(dot.center(), 26);
            QColor glowColour = primary();
            glowColour.setAlphaF(0.5);
            glow.setColorAt(0.6, glowColour);
            glowColour.setAlphaF(0);
            glow.setColorAt(1, glowColour);
            p.setBrush(glow);
            p.drawEllipse(dot.center(), 26, 26);
            p.setBrush(primary());
            p.drawEllipse(dot);
            p.setPen(onPrimary());
            p.drawText(dot, Qt::AlignCenter, QStringLiteral("\u25B6"));
            p.restore();
        }
    };
    // Repainting the picture also reruns decorate, so this one update moves the scale, the shade
    // and the play button together.
    connect(this, &HoverPiece::hoverProgressChanged, this, [this](qreal t) {
        m_picture->scale = 1.0 + (m_rank > 0 ? 0.04 : 0.05) * t;
        m_picture->update();
    });
}

// --- artist card ----------------------------------------------------------------------------------

ArtistCard::ArtistCard(const models::Artist& artist, OnlineImageCache& images, QWidget* parent, int songCount)
    : HoverPiece(parent), m_artist(artist), m_songCount(songCount)
{
    // A negative songCount, the default, selects the shelf card. Zero is a real count: it gives a
    // grid card that reads "0 songs".
    setObjectName(songCount < 0 ? "artistCard" : "artistGridCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(songCount < 0 ? 6 : 10);
    m_picture =
        new CardPicture(images, artist.avatarUrl.value_or(QString()), CardPicture::Shape::circle, kPersonGlyph, this);
    m_picture->glyphSize = songCount < 0 ? 40 : 36;
    if (songCount < 0) {
        setFixedWidth(130);
        m_picture->setFixedSize(130, 130);
    } else {
        m_picture->setMinimumSize(100, 100);
        m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    column->addWidget(m_picture, songCount < 0 ? 0 : 1);
    m_name = elided(artist.name, this, 13, 600);
    m_name->setObjectName("cardTitle");
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name);
    if (songCount >= 0) {
        QLabel* count = text(countText(), this, 11, 400, muted());
        count->setObjectName("cardSubtitle");
        count->setAlignment(Qt::AlignCenter);
        column->addWidget(count);
    } else {
        column->addStretch(1);
    }
    // The glow fades over 250 ms; the scale runs the first 200 ms of it with an ease-out curve (the grid
    // card's animation itself runs linearly, the shelf card's eases out as a whole).
    const bool gridCard = songCount >= 0;
    setHoverTiming(250, gridCard ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    connect(this, &HoverPiece::hoverProgressChanged, this, [this, gridCard](qreal t) {
        // Progress is stretched by 250 / 200 and capped at 1, so the scale is complete at t = 0.8
        // while the glow still grows. On a grid card t = 0.4 gives 0.5, eased to 0.875, hence a
        // scale of 1.04375.
        const qreal scaleProgress = std::min<qreal>(1.0, t * 250.0 / 200.0);
        m_picture->scale =
            1.0 + 0.05 * (gridCard ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(scaleProgress)
                                   : scaleProgress);
        QColor glow = primary();
        glow.setAlphaF(0.35 * t);
        // An invalid colour makes paintEvent skip the glow altogether once the hover has faded
        // out.
        m_picture->glow = t > 0 ? glow : QColor();
        m_picture->update();
    });
    // The ring and the name's colour switch at once with the hover state, unlike the scale and
    // glow, which follow the progress.
    connect(this, &HoverPiece::hoverChanged, this, [this](bool hovered) {
        m_picture->ring = hovered ? primary() : QColor();
        QPalette palette = m_name->palette();
        palette.setColor(QPalette::WindowText, hovered ? primary() : QColor::fromRgba(0xFFFAFAFA));
        m_name->setPalette(palette);
        m_picture->update();
    });
}

QString ArtistCard::countText() const
{
    return m_songCount < 0 ? QString() : QString::number(m_songCount) + QStringLiteral(" songs");
}

// --- album card -----------------------------------------------------------------------------------

QString AlbumCard::pictureOf(const models::Album& album)
{
    // An address that is set but empty counts as missing; otherwise it would keep avatarUrl from
    // being used.
    if (album.coverUrl && !album.coverUrl->isEmpty())
        return *album.coverUrl;
    return album.avatarUrl.value_or(QString());
}

AlbumCard::AlbumCard(const models::Album& album, int songCount, bool mini, OnlineImageCache& images, QWidget* parent)
    : HoverPiece(parent), m_album(album), m_songCount(songCount)
{
    setObjectName(mini ? "albumMiniCard" : "albumCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(mini ? 6 : 8);
    m_picture = new CardPicture(images, pictureOf(album), CardPicture::Shape::rounded, kAlbumGlyph, this);
    m_picture->glyphSize = mini ? 36 : 40;
    m_picture->setMinimumSize(100, 100);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_picture, 1);
    QLabel* name = elided(album.name, this, mini ? 12 : 13, 600);
    name->setObjectName("cardTitle");
    column->addWidget(name);
    if (album.releaseYear) {
        QLabel* year = text(QString::number(*album.releaseYear), this, mini ? 10 : 11, 400, muted());
        year->setObjectName("cardSubtitle");
        column->addWidget(year);
    }
    // The label is measured and drawn with the same pixel size, 9 on a mini card and 10 otherwise,
    // so the badge fits its text. The count stands at the bottom right, over the darkest part of
    // the shade.
    m_picture->decorate = [this, mini](QPainter& p, const QRectF& r) {
        shade(p, r, 0.4, 0.2 + 0.4 * hoverProgress());
        const QString label = badgeText();
        pill(p, badgeRect(p, r, label, mini ? 9 : 10, mini ? 6 : 8, true), QColor(0, 0, 0, 153), Qt::white, label,
             mini ? 9 : 10, mini ? 10 : 12, 500);
    };
    // The shade deepens linearly; the scale eases out.
    setHoverTiming(200, QEasingCurve::Linear);
    // The curve is applied here and not in setHoverTiming because decorate reads the plain
    // progress for its shade. At t = 0.5 the eased value is 0.875 and the scale 1.035.
    connect(this, &HoverPiece::hoverProgressChanged, this, [this](qreal t) {
        m_picture->scale = 1.0 + 0.04 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        m_picture->update();
    });
}

// --- rows -----------------------------------------------------------------------------------------

SongRow::SongRow(int number, const models::Song& song, bool withThumbnail, OnlineImageCache& images, QWidget* parent)
    : HoverPiece(parent), m_song(song), m_withThumbnail(withThumbnail)
{
    setObjectName(withThumbnail ? "artistSongRow" : "albumTrackItem");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    m_number = text(QString::number(number), this, 13, 500, muted());
    m_number->setObjectName("rowNumber");
    // The fixed width keeps the title in place when the number changes to the larger play icon on
    // hover, and lines up the titles of rows 9 and 10.
    m_number->setFixedWidth(32);
    row->addWidget(m_number);
    if (withThumbnail) {
        auto* thumb =
            new CardPicture(images, song.avatarUrl.value_or(QString()), CardPicture::Shape::rounded, kMusicGlyph, this);
        thumb->glyphSize = 18;
        thumb->setFixedSize(40, 40);
        row->addWidget(thumb);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* title = elided(song.title, this, 13, 500);
    title->setObjectName("rowTitle");
    texts->addWidget(title);
    if (!withThumbnail) {
        QLabel* artist = elided(song.artist, this, 12, 400, muted());
        artist->setObjectName("rowSubtitle");
        texts->addWidget(artist);
    }
    // The texts take all spare width, which pushes the key and the tempo to the right edge.
    row->addLayout(texts, 1);
    QLabel* key = text(song.key, this, 11, 600, primary());
    key->setObjectName("rowKey");
    key->setStyleSheet("background: rgba(250,250,250,38); border-radius: 12px; padding: 2px 8px;");
    row->addWidget(key);
    if (song.bpm) {
        row->addSpacing(4);
        QLabel* bpm = text(QString::number(*song.bpm) + QStringLiteral(" BPM"), this, 12, 400, muted());
        bpm->setObjectName("rowBpm");
        row->addWidget(bpm);
    }
    setHoverTiming(150, QEasingCurve::Linear);
    // The number is captured because the label's own text is overwritten during the hover and has
    // to be put back afterwards. Rows without a thumbnail keep their number and show the hover by
    // their background alone.
    connect(this, &HoverPiece::hoverChanged, this, [this, number](bool hovered) {
        if (!m_withThumbnail)
            return;
        // While hovered the number gives way to a filled play icon in the primary colour.
        m_number->setText(hovered ? QStringLiteral("\u25B6") : QString::number(number));
        QFont font = m_number->font();
        font.setPixelSize(hovered ? 18 : 13);
        m_number->setFont(font);
        QPalette palette = m_number->palette();
        palette.setColor(QPalette::WindowText, hovered ? primary() : muted());
        m_number->setPalette(palette);
    });
}

void SongRow::paintEvent(QPaintEvent*)
{
    // The row's labels are child widgets and are painted after this, so the fill stays behind
    // them. Its alpha rises with the progress up to 0.08.
    if (hoverProgress() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = muted();
    fill.setAlphaF(0.08 * hoverProgress());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 6, 6);
}

TabButton::TabButton(const QString& label, bool selected, QWidget* parent) : HoverPiece(parent), m_selected(selected)
{
    setObjectName("tabButton");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 6);
    // The selection is settled at construction: weight and colour are chosen here, and m_selected
    // has no setter. The 6 px bottom margin leaves room for the 2 px line that paintEvent draws
    // along the lower edge.
    QColor ink = selected ? primary() : QColor(255, 255, 255, 153);
    m_label = text(label, this, 13, selected ? 600 : 400, ink);
    column->addWidget(m_label);
}

QString TabButton::label() const
{
    return m_label->text();
}

void TabButton::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 2, width(), 2), primary());
}

} // namespace orbek
