#pragma once

#include "models/album.h"
#include "models/artist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_ui.h"

#include <QColor>

class QLabel;

namespace orbek {

class OnlineImageCache;

// The picture area every card paints: the address's picture from the cache, repainted when it arrives.
class CardPicture : public QWidget
{
    Q_OBJECT
public:
    enum class Shape
    {
        rounded,
        circle
    };
    CardPicture(OnlineImageCache& images, const QString& url, Shape shape, QString glyph, QWidget* parent);

    // Painted over the picture: the shade, badges and labels of the card.
    std::function<void(QPainter&, const QRectF&)> decorate;
    qreal scale = 1.0;
    QColor ring; // circle only; invalid: none
    QColor glow; // circle only; invalid: none
    int glyphSize = 40;
    QColor glyphColor; // invalid: the muted colour

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnlineImageCache& m_images;
    QString m_url;
    Shape m_shape;
    QString m_glyph;
};

// A song on a shelf (150 wide, square picture) or in a ranked grid (rank from 1, badge colour given).
class SongCard : public HoverPiece
{
    Q_OBJECT
public:
    CardPicture* picture() const { return m_picture; }
    SongCard(const models::Song& song, OnlineImageCache& images, QWidget* parent, int rank = 0,
             const QColor& rankColor = {});
    const models::Song& song() const { return m_song; }
    int rank() const { return m_rank; }

private:
    models::Song m_song;
    int m_rank;
    CardPicture* m_picture;
};

// An artist: the browse shelf's round card, or the artists grid's card with its song count.
class ArtistCard : public HoverPiece
{
    Q_OBJECT
public:
    CardPicture* picture() const { return m_picture; }
    ArtistCard(const models::Artist& artist, OnlineImageCache& images, QWidget* parent, int songCount = -1);
    const models::Artist& artist() const { return m_artist; }
    QString countText() const; // "<n> songs", empty on the shelf card

private:
    models::Artist m_artist;
    int m_songCount;
    CardPicture* m_picture;
    QLabel* m_name;
};

// An album of the albums grid (clickable) or of an artist's albums tab (mini, no click action).
class AlbumCard : public HoverPiece
{
    Q_OBJECT
public:
    CardPicture* picture() const { return m_picture; }
    AlbumCard(const models::Album& album, int songCount, bool mini, OnlineImageCache& images, QWidget* parent);
    const models::Album& album() const { return m_album; }
    QString badgeText() const { return QString::number(m_songCount) + QStringLiteral(" songs"); }
    // The cover shown: coverUrl, else avatarUrl, else none.
    static QString pictureOf(const models::Album& album);

private:
    models::Album m_album;
    int m_songCount;
    CardPicture* m_picture;
};

// A numbered song row: an album's track (title over artist) or an artist's song (thumbnail and title).
class SongRow : public HoverPiece
{
    Q_OBJECT
public:
    QLabel* numberLabel() const { return m_number; }
    SongRow(int number, const models::Song& song, bool withThumbnail, OnlineImageCache& images, QWidget* parent);
    const models::Song& song() const { return m_song; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    models::Song m_song;
    bool m_withThumbnail;
    QLabel* m_number;
};

// A text tab with a line under it; the selected one in the primary colour.
class TabButton : public HoverPiece
{
    Q_OBJECT
public:
    TabButton(const QString& label, bool selected, QWidget* parent);
    QString label() const;
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    QLabel* m_label;
};

} // namespace orbek
