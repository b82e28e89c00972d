#pragma once

#include "models/album.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace orbek {

// The "Albums" page: a searchable grid of the library's albums, or one album's detail with its
// tracks (original songs only) and, for library administrators, "Edit" and "Delete".
class AlbumView : public QWidget
{
    Q_OBJECT
public:
    AlbumView(OnlineContext context, QWidget* parent = nullptr);

    std::function<void(const models::Song&)> onSongTap;

    const std::optional<models::Album>& selectedAlbum() const { return m_selectedAlbum; }
    void selectAlbum(const std::optional<models::Album>& album);
    QLineEdit* searchField() const { return m_searchField; }
    QString searchQuery() const { return m_searchQuery; }

    void editAlbum();
    void deleteAlbum();

private:
    void rebuild();
    QWidget* buildGrid();
    QWidget* buildDetail(const models::Album& album);

    OnlineContext m_context;
    std::optional<models::Album> m_selectedAlbum;
    QString m_searchQuery;
    QLineEdit* m_searchField;
    QWidget* m_gridHead;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};

} // namespace orbek
