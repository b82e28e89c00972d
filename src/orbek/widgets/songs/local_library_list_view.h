#pragma once

#include "orbek/models/local_album.h"
#include "orbek/models/local_artist.h"
#include "orbek/models/local_song.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QWidget>

class QMenu;

#include <functional>
#include <variant>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace orbek {

// One of the three local lists of the songs library's "My Songs" mode.
enum class LocalListKind
{
    songs,
    albums,
    artists,
};

// What a list view asks of the songs library tab.
struct LocalListHooks
{
    std::function<QString()> query;                   // the tab's one search text
    std::function<void(const QString&)> setQuery;     // typed into the search field
    std::function<void(const LocalSong&)> openSong;   // a primary click on a song row
    std::function<void(const LocalSong&)> exportSong; // "Export Song"
    std::function<void()> createSong;                 // the empty Songs view's button
    std::function<void(const QString&)> showSuccess;  // a "Success" toast
    std::function<void(const QString&)> showFailure;  // a failed store operation
};

// The rows of a local list, filtered by the query.
class LocalLibraryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using Row = std::variant<LocalSong, LocalAlbum, LocalArtist>;
    enum Role
    {
        subtitleRole = Qt::UserRole + 1,
        badgeRole,   // key (songs) or year (albums)
        imageRole,   // QPixmap; none when the stored file is missing
        hasImageRole // a path is stored (the row then shows the picture or nothing)
    };

    explicit LocalLibraryListModel(LocalListKind kind, QObject* parent = nullptr);

    LocalListKind kind() const { return m_kind; }
    void setRows(QList<Row> rows, std::function<QString(const Row&)> subtitle);
    const Row& rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QPixmap pixmapFor(const std::optional<QString>& path) const;

    LocalListKind m_kind;
    QList<Row> m_rows;
    QList<QString> m_subtitles;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

// Header (title, count of the whole store, search field), then the filtered list or an empty
// state. Rows open their record's menu on a secondary click; song rows open the song on a primary
// click. The view follows the stores itself.
class LocalLibraryListView : public QWidget
{
    Q_OBJECT
public:
    LocalLibraryListView(LocalListKind kind, SongsLibraryServices services, LocalListHooks hooks,
                         QWidget* parent = nullptr);

    LocalListKind kind() const { return m_kind; }
    // Reads the stores and the query again.
    void refresh();

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    LocalLibraryListModel* model() const { return m_model; }
    QString countText() const;
    // The empty state's texts while it shows, else empty.
    QStringList emptyTexts() const;
    bool showsSpinner() const;

    // The menu of this list's rows: "Edit", ("Copy Lyrics", "Export Song",) and "Delete" drawn in the
    // destructive colour.
    QMenu* createContextMenu(QWidget* parent) const;
    // The menu of a row, at the global position; returns after the chosen action ran.
    void showContextMenu(int row, const QPoint& globalPos);
    // The menu's actions by label ("Edit", "Copy Lyrics", "Export Song", "Delete").
    void runAction(int row, const QString& action);

private:
    void editRow(int row);
    void deleteRow(int row);

    LocalListKind m_kind;
    SongsLibraryServices m_services;
    LocalListHooks m_hooks;
    QLabel* m_count;
    QLineEdit* m_search;
    QStackedWidget* m_pages;
    QListView* m_list;
    LocalLibraryListModel* m_model;
    QLabel* m_emptyTitle;
    QLabel* m_emptyHint;
    QPushButton* m_emptyCreate;
};

} // namespace orbek
