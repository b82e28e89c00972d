#pragma once

#include "models/setlist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QVBoxLayout;

namespace orbek {

class CloudAddSongsDialog;
class SetlistFormDialog;

// The cloud setlists of the organisation: a filtered grid of cards ("All", "My Setlists", "Public")
// and the detail of one setlist with its songs. Only the owner gets the edit, add, reorder, remove and
// delete controls (the backend enforces the same). A failed change is reported and the screen shows
// the stored state again.
class SetlistView : public QWidget
{
    Q_OBJECT
public:
    // Setlists whose songs are fetched at once for their card covers.
    static constexpr int maxCoverFetches = 4;

    SetlistView(OnlineContext context, QWidget* parent = nullptr);

    std::function<void(const models::Song&)> onSongTap;

    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);
    QList<models::Setlist> filteredSetlists() const;
    const std::optional<models::Setlist>& selectedSetlist() const { return m_selectedSetlist; }
    const QList<models::Song>& setlistSongs() const { return m_setlistSongs; }
    bool isLoadingSongs() const { return m_isLoadingSongs; }
    bool isAdding() const { return m_isAdding; }
    QStringList coverUrls(const QString& setlistId) const { return m_coverUrlsBySetlist.value(setlistId); }
    bool hasCovers(const QString& setlistId) const { return m_coverUrlsBySetlist.contains(setlistId); }
    bool isOwner(const models::Setlist& setlist) const;
    QListWidget* songList() const { return m_songList; }

    void openDetail(const models::Setlist& setlist);
    void backToGrid();
    void showCreateDialog();
    void showEditDialog();
    void confirmDelete(const models::Setlist& setlist);
    // A drop of the row at from onto to (to counts the row as still in its old place).
    void moveSong(int from, int to);
    void removeSong(const QString& songId);
    void showAddSongsDialog();
    // The additions of the add dialog, one after the other, then a reload of the setlist's songs.
    void addSongs(const QStringList& ids);

    // The first four distinct non-empty pictures of the songs, in order.
    static QStringList coverRule(const QList<models::Song>& songs);

signals:
    void songsReloaded();

private:
    void rebuild();
    void queueRebuild();
    QWidget* buildGrid();
    QWidget* buildDetail(const models::Setlist& setlist);
    void fetchCoversForGrid(const QList<models::Setlist>& setlists);
    void pumpCovers();
    void reloadSongs(const QString& setlistId);
    void failed(const QString& title, const QString& line);
    void addNext();

    // The additions under way: one request after the other, in the order chosen.
    struct AddRun
    {
        QString setlistId;
        QStringList ids;
        int next = 0;
        int position = 0;
        int failures = 0;
    };
    AddRun m_addRun;

    OnlineContext m_context;
    std::optional<models::Setlist> m_selectedSetlist;
    QList<models::Song> m_setlistSongs;
    bool m_isLoadingSongs = false;
    bool m_isAdding = false;
    int m_filterIndex = 0;
    QHash<QString, QStringList> m_coverUrlsBySetlist;
    QSet<QString> m_coverFetchesInFlight;
    QStringList m_coverQueue;
    int m_coverRunning = 0;
    quint64 m_openGeneration = 0; // answers for an earlier opening are dropped
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
    QListWidget* m_songList = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace orbek
