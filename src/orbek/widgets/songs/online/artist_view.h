#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace orbek {

// The "Artists" page: a searchable grid of the library's artists, or one artist's detail (header,
// links, biography, tabs "Songs" and "Albums"). Opened by the host on one artist it has no back button.
class ArtistView : public QWidget
{
    Q_OBJECT
public:
    ArtistView(OnlineContext context, const std::optional<models::Artist>& artist = std::nullopt,
               QWidget* parent = nullptr);

    std::function<void(const models::Song&)> onSongTap;

    // The host hands in another artist (none: the grid); an equal artist changes nothing.
    void setArtist(const std::optional<models::Artist>& artist);
    const std::optional<models::Artist>& selectedArtist() const { return m_selectedArtist; }
    void selectArtist(const std::optional<models::Artist>& artist);
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int tab);
    QLineEdit* searchField() const { return m_searchField; }

    void editArtist();
    void deleteArtist();

private:
    void rebuild();
    QWidget* buildGrid();
    QWidget* buildDetail(const models::Artist& artist);

    OnlineContext m_context;
    std::optional<models::Artist> m_artist; // handed in by the host
    std::optional<models::Artist> m_selectedArtist;
    QString m_searchQuery;
    int m_selectedTab = 0;
    QLineEdit* m_searchField;
    QWidget* m_gridHead;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};

} // namespace orbek
