// CloudState: the online library lists and the organisation's setlists.
#include "orbek/services/cloud_state.h"

#include "common/log_categories.h"
#include "orbek/services/cloud_state_support.h"

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>

namespace orbek {

using namespace cloud_state_detail;

QFuture<void> CloudState::fetchSongs()
{
    isLoadingSongs = true;
    notify();
    Pending<void> done;
    whenDone(
        this, songRepository.getAllSongs(),
        [this, done](const QList<models::Song>& loaded) {
            songs = loaded;
            isLoadingSongs = false;
            notify();
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching songs: " + describe(error);
            isLoadingSongs = false;
            notify();
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::fetchAlbums()
{
    notify();
    Pending<void> done;
    whenDone(
        this, albumRepository.getAlbums(),
        [this, done](const QList<models::Album>& loaded) {
            albums = loaded;
            notify();
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching albums: " + describe(error);
            notify();
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::fetchArtists()
{
    notify();
    Pending<void> done;
    whenDone(
        this, artistRepository.getArtists(),
        [this, done](const QList<models::Artist>& loaded) {
            artists = loaded;
            notify();
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching artists: " + describe(error);
            notify();
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::fetchSetlists()
{
    Pending<void> done;
    if (!organization) {
        done.finish();
        return done.future();
    }
    const QString orgId = organization->id;
    isLoadingSetlists = true;
    notify();
    whenDone(
        this, setlistRepository.getSetlists(orgId),
        [this, done, orgId](const QList<models::Setlist>& loaded) {
            // Dropped when the user signed out or changed organisation meanwhile.
            if (organization && organization->id == orgId)
                setlists = loaded;
            isLoadingSetlists = false;
            notify();
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching setlists: " + describe(error);
            isLoadingSetlists = false;
            notify();
            done.finish();
        });
    return done.future();
}

namespace {

constexpr int kFallbackCount = 15;

QList<models::Song> baseSongsOf(const QList<models::Song>& songs)
{
    QList<models::Song> out;
    for (const models::Song& song : songs) {
        if (!song.parentSongId)
            out.append(song);
    }
    return out;
}

// The base songs with the ranked ids, in ranked order; ids of versions or unloaded songs are skipped.
QList<models::Song> rankedSongs(const QList<models::Song>& songs, const QStringList& ids)
{
    QList<models::Song> out;
    for (const QString& id : ids) {
        for (const models::Song& song : songs) {
            if (!song.parentSongId && song.id == id) {
                out.append(song);
                break;
            }
        }
    }
    return out;
}

QString orNull(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("null") : text;
}

} // namespace

// Shown as "popular": ranked by the procedure get_trending_songs.
QFuture<void> CloudState::fetchPopularSongs()
{
    Pending<void> done;
    whenDone(
        this, songRepository.getTrendingSongIds(),
        [this, done](const QStringList& ids) {
            if (!ids.isEmpty()) {
                popularSongs = rankedSongs(songs, ids);
            } else {
                // Nothing ranked: the last base songs by title, backwards.
                const QList<models::Song> base = baseSongsOf(songs);
                QList<models::Song> fallback;
                for (auto it = base.crbegin(); it != base.crend() && fallback.size() < kFallbackCount; ++it)
                    fallback.append(*it);
                popularSongs = fallback;
            }
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching popular songs: " + describe(error);
            done.finish();
        });
    return done.future();
}

// Shown as "trending": ranked by the procedure get_popular_songs.
QFuture<void> CloudState::fetchTrendingSongs()
{
    Pending<void> done;
    whenDone(
        this, songRepository.getPopularSongIds(),
        [this, done](const QStringList& ids) {
            if (!ids.isEmpty()) {
                trendingSongs = rankedSongs(songs, ids);
            } else {
                QList<models::Song> base = baseSongsOf(songs);
                std::shuffle(base.begin(), base.end(), *QRandomGenerator::global());
                trendingSongs = base.mid(0, kFallbackCount);
            }
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching trending songs: " + describe(error);
            done.finish();
        });
    return done.future();
}

QFuture<QList<models::Song>> CloudState::getSetlistSongs(const QString& setlistId)
{
    Pending<QList<models::Song>> done;
    whenDone(
        this, setlistRepository.getSetlistSongs(setlistId),
        [done](const QList<models::Song>& loaded) { done.finish(loaded); },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching setlist songs: " + describe(error);
            done.finish(QList<models::Song>());
        });
    return done.future();
}

QFuture<std::optional<models::Setlist>>
CloudState::createSetlist(const QString& name, const std::optional<QString>& description, const QString& visibility)
{
    Pending<std::optional<models::Setlist>> done;
    if (!organization || !currentUser) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error creating setlist: org or user is null (org=" +
                                            (organization ? organization->id : QStringLiteral("null")) + ", user=" +
                                            (currentUser ? orNull(currentUser->userId) : QStringLiteral("null")) + ")";
        done.finish(std::nullopt);
        return done.future();
    }
    models::Setlist setlist;
    setlist.name = name;
    setlist.description = description;
    setlist.userId = currentUser->userId;
    setlist.organizationId = organization->id;
    setlist.visibility = visibility;
    qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: createSetlist - name " + name + ", visibility " + visibility +
                                      ", org " + setlist.organizationId + ", user " + setlist.userId;
    whenDone(
        this, setlistRepository.createSetlist(setlist),
        [this, done](const models::Setlist& created) {
            qCDebug(lcCloud).noquote() << "[CloudState] Setlist created successfully: id=" + created.id;
            setlists.prepend(created);
            notify();
            done.finish(created);
        },
        [done](std::exception_ptr error) {
            // No stack trace in C++: the error says which request failed.
            qCWarning(lcCloud).noquote() << "[CloudState] Error creating setlist: " + describe(error);
            done.finish(std::nullopt);
        });
    return done.future();
}

QFuture<void> CloudState::updateSetlist(const models::Setlist& setlist)
{
    Pending<void> done;
    whenDone(
        this, setlistRepository.updateSetlist(setlist),
        [this, done, setlist] {
            for (models::Setlist& entry : setlists) {
                if (entry.id == setlist.id) {
                    entry = setlist;
                    break;
                }
            }
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error updating setlist: " + describe(error);
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::deleteSetlist(const QString& id)
{
    Pending<void> done;
    whenDone(
        this, setlistRepository.deleteSetlist(id),
        [this, done, id] {
            setlists.removeIf([&](const models::Setlist& entry) { return entry.id == id; });
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting setlist: " + describe(error);
            done.finish();
        });
    return done.future();
}

namespace {

// Passes a setlist change to the backend; nothing in the state changes.
QFuture<void> logged(QObject* context, QFuture<void> request, const QString& what)
{
    Pending<void> done;
    whenDone(
        context, request, [done] { done.finish(); },
        [done, what](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error " + what + ": " + describe(error);
            done.finish();
        });
    return done.future();
}

} // namespace

QFuture<void> CloudState::addSongToSetlist(const QString& setlistId, const QString& songId, int position)
{
    return logged(this, setlistRepository.addSongToSetlist(setlistId, songId, position),
                  QStringLiteral("adding song to setlist"));
}

QFuture<void> CloudState::removeSongFromSetlist(const QString& setlistId, const QString& songId)
{
    return logged(this, setlistRepository.removeSongFromSetlist(setlistId, songId),
                  QStringLiteral("removing song from setlist"));
}

QFuture<void> CloudState::reorderSetlistSongs(const QString& setlistId, const QStringList& songIds)
{
    return logged(this, setlistRepository.reorderSetlistSongs(setlistId, songIds),
                  QStringLiteral("reordering setlist songs"));
}

QFuture<void> CloudState::deleteAlbum(const QString& id)
{
    Pending<void> done;
    whenDone(
        this, albumRepository.deleteAlbum(id),
        [this, done, id] {
            albums.removeIf([&](const models::Album& entry) { return entry.id == id; });
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting album: " + describe(error);
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::deleteArtist(const QString& id)
{
    Pending<void> done;
    whenDone(
        this, artistRepository.deleteArtist(id),
        [this, done, id] {
            artists.removeIf([&](const models::Artist& entry) { return entry.id == id; });
            notify();
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting artist: " + describe(error);
            done.finish();
        });
    return done.future();
}

} // namespace orbek
