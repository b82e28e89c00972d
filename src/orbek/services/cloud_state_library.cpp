// CloudState: the online library lists and the organisation's setlists.
#include "orbek/services/cloud_state.h"

#include "common/log_categories.h"
#include "orbek/services/cloud_state_support.h"

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>

namespace orbek {

using namespace cloud_state_detail;

// The future finishes normally after a failure too, so a caller cannot tell from it whether the
// list is new. The popular and trending lists are picked from m_songs, so this load has to end
// before those two are fetched, or they pick from the previous list.
QFuture<void> CloudState::fetchSongs()
{
    // Set before the notification, so that listeners who read isLoadingSongs() on the signal
    // already see true.
    m_isLoadingSongs = true;
    notify(Topic::library);
    Pending<void> done;
    whenDone(
        this, m_songRepository.getAllSongs(),
        [this, done](const QList<models::Song>& loaded) {
            m_songs = loaded;
            m_isLoadingSongs = false;
            notify(Topic::library);
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching songs: " + describe(error);
            // Cleared on failure as well, otherwise the library would look as if it were loading
            // until another load ended. m_songs is left as it was.
            m_isLoadingSongs = false;
            notify(Topic::library);
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::fetchAlbums()
{
    // Albums have no loading flag, so no library topic is marked here: this tells listeners of
    // changed() and delivers topics still pending.
    notify();
    Pending<void> done;
    whenDone(
        this, m_albumRepository.getAlbums(),
        [this, done](const QList<models::Album>& loaded) {
            m_albums = loaded;
            notify(Topic::library);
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
    // Follows the pattern of fetchAlbums: a general notification at the start, the library topic
    // once the new list is in place.
    notify();
    Pending<void> done;
    whenDone(
        this, m_artistRepository.getArtists(),
        [this, done](const QList<models::Artist>& loaded) {
            m_artists = loaded;
            notify(Topic::library);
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
    // Setlists are read per organisation. Without one the future is finished at once, with no
    // request, no notification and the present list kept.
    if (!m_organization) {
        done.finish();
        return done.future();
    }
    // The id is copied because m_organization can change before the answer arrives; the callback
    // compares this copy with the organisation current at that time.
    const QString orgId = m_organization->id;
    m_isLoadingSetlists = true;
    notify(Topic::setlists);
    whenDone(
        this, m_setlistRepository.getSetlists(orgId),
        [this, done, orgId](const QList<models::Setlist>& loaded) {
            // Dropped when the user signed out or changed organisation meanwhile.
            if (m_organization && m_organization->id == orgId)
                m_setlists = loaded;
            // Stands outside the organisation check, so that an answer whose list is dropped still
            // ends the loading state.
            m_isLoadingSetlists = false;
            notify(Topic::setlists);
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching setlists: " + describe(error);
            m_isLoadingSetlists = false;
            notify(Topic::setlists);
            done.finish();
        });
    return done.future();
}

namespace {

// Limits the two fallback lists. Ranked lists are not cut and can be as long as the backend's id
// list.
constexpr int kFallbackCount = 15;

// Keeps the order of the loaded songs; the popular fallback relies on this when it reads from the
// end.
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
    // With songs a, b and v, where v is a version of a, the ids b, v, x, a give b, a. The outer
    // loop runs over the ids because their order is the ranking. An id that occurs twice gives its
    // song twice.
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

// Makes an empty id visible in a log line, where it would otherwise leave a gap.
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
        this, m_songRepository.getTrendingSongIds(),
        [this, done](const QStringList& ids) {
            // The choice depends on the ids received, not on the songs found: ids that match no
            // loaded base song give an empty list, not the fallback. m_songs is read when the
            // answer arrives, so songs loaded in the meantime count.
            if (!ids.isEmpty()) {
                m_popularSongs = rankedSongs(m_songs, ids);
            } else {
                // Nothing ranked: the last base songs by title, backwards.
                const QList<models::Song> base = baseSongsOf(m_songs);
                // With 20 base songs this takes the 20th down to the 6th; with 4 it takes all
                // four, last one first.
                QList<models::Song> fallback;
                for (auto it = base.crbegin(); it != base.crend() && fallback.size() < kFallbackCount; ++it)
                    fallback.append(*it);
                m_popularSongs = fallback;
            }
            notify(Topic::library);
            done.finish();
        },
        [done](std::exception_ptr error) {
            // No notification: the old list stays and no loading flag was raised when the request
            // started.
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
        this, m_songRepository.getPopularSongIds(),
        [this, done](const QStringList& ids) {
            if (!ids.isEmpty()) {
                m_trendingSongs = rankedSongs(m_songs, ids);
            } else {
                // baseSongsOf builds a new list, so the shuffle leaves the order of m_songs alone.
                QList<models::Song> base = baseSongsOf(m_songs);
                std::shuffle(base.begin(), base.end(), *QRandomGenerator::global());
                // With fewer than 15 base songs, mid() returns all of them.
                m_trendingSongs = base.mid(0, kFallbackCount);
            }
            notify(Topic::library);
            done.finish();
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching trending songs: " + describe(error);
            done.finish();
        });
    return done.future();
}

// The songs go to the caller alone; they are not stored in the state and no signal is sent. As a
// failure gives an empty list, the result does not tell it apart from a setlist without songs.
QFuture<QList<models::Song>> CloudState::getSetlistSongs(const QString& setlistId)
{
    Pending<QList<models::Song>> done;
    whenDone(
        this, m_setlistRepository.getSetlistSongs(setlistId),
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
    // Both ids go into the new row, so the request is not sent unless an organisation and a user
    // are present. The log names which one was missing.
    if (!m_organization || !m_currentUser) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error creating setlist: org or user is null (org=" +
                                            (m_organization ? m_organization->id : QStringLiteral("null")) + ", user=" +
                                            (m_currentUser ? orNull(m_currentUser->userId) : QStringLiteral("null")) +
                                            ")";
        done.finish(std::nullopt);
        return done.future();
    }
    models::Setlist setlist;
    setlist.name = name;
    setlist.description = description;
    setlist.userId = m_currentUser->userId;
    setlist.organizationId = m_organization->id;
    setlist.visibility = visibility;
    qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: createSetlist - name " + name + ", visibility " + visibility +
                                      ", org " + setlist.organizationId + ", user " + setlist.userId;
    whenDone(
        this, m_setlistRepository.createSetlist(setlist),
        [this, done](const models::Setlist& created) {
            qCDebug(lcCloud).noquote() << "[CloudState] Setlist created successfully: id=" + created.id;
            // The setlist returned by the backend is stored, not the local one, which was never
            // given an id here.
            m_setlists.prepend(created);
            notify(Topic::setlists);
            done.finish(created);
        },
        [done](std::exception_ptr error) {
            // No stack trace in C++: the error says which request failed.
            qCWarning(lcCloud).noquote() << "[CloudState] Error creating setlist: " + describe(error);
            done.finish(std::nullopt);
        });
    return done.future();
}

// The stored list changes after the backend has accepted the update, so a failure needs no
// rollback. The lambda holds its own copy of the setlist, since the caller's may be gone by then.
QFuture<bool> CloudState::updateSetlist(const models::Setlist& setlist)
{
    Pending<bool> done;
    whenDone(
        this, m_setlistRepository.updateSetlist(setlist),
        [this, done, setlist] {
            for (models::Setlist& entry : m_setlists) {
                if (entry.id == setlist.id) {
                    // The caller's values are taken over as they are, without reading the row
                    // again. If no entry has this id the list stays the same, yet the result is
                    // still true.
                    entry = setlist;
                    break;
                }
            }
            notify(Topic::setlists);
            done.finish(true);
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error updating setlist: " + describe(error);
            done.finish(false);
        });
    return done.future();
}

QFuture<bool> CloudState::deleteSetlist(const QString& id)
{
    Pending<bool> done;
    whenDone(
        this, m_setlistRepository.deleteSetlist(id),
        [this, done, id] {
            // An id that is not in the list removes nothing; the notification and the true result
            // follow all the same.
            m_setlists.removeIf([&](const models::Setlist& entry) { return entry.id == id; });
            notify(Topic::setlists);
            done.finish(true);
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting setlist: " + describe(error);
            done.finish(false);
        });
    return done.future();
}

namespace {

// Passes a setlist change to the backend; nothing in the state changes. True when it was stored.
QFuture<bool> logged(QObject* context, QFuture<void> request, const QString& what)
{
    // Turns a request without a result into a yes or no: a failure is logged and becomes false, so
    // the returned future carries no exception from the request.
    Pending<bool> done;
    whenDone(
        context, request, [done] { done.finish(true); },
        [done, what](std::exception_ptr error) {
            // The text in what completes the sentence, as in "Error adding song to setlist: ..."
            // followed by the cause.
            qCWarning(lcCloud).noquote() << "[CloudState] Error " + what + ": " + describe(error);
            done.finish(false);
        });
    return done.future();
}

} // namespace

QFuture<bool> CloudState::addSongToSetlist(const QString& setlistId, const QString& songId, int position)
{
    return logged(this, m_setlistRepository.addSongToSetlist(setlistId, songId, position),
                  QStringLiteral("adding song to setlist"));
}

QFuture<bool> CloudState::removeSongFromSetlist(const QString& setlistId, const QString& songId)
{
    return logged(this, m_setlistRepository.removeSongFromSetlist(setlistId, songId),
                  QStringLiteral("removing song from setlist"));
}

// Orders asked for as A, B, C on one setlist get tickets 1, 2, 3: A starts at once, B waits for A
// and C for B. When A ends, the tail holds ticket 3 and stays; when C ends, it is removed.
// Different setlists do not wait for each other.
QFuture<bool> CloudState::reorderSetlistSongs(const QString& setlistId, const QStringList& songIds)
{
    // Each reorder waits for the one asked for before it, so the last order asked for is the one stored.
    Pending<bool> done;
    // Read before this call stores its own tail, otherwise the reorder would wait for itself.
    const ReorderTail previous = m_reorderTails.value(setlistId);
    // Counting starts at 1, which leaves 0 to mean that no earlier reorder was found. The counter
    // is shared by all setlists, as tickets are compared only for equality.
    const quint64 ticket = ++m_reorderTickets;
    // Stored before any request is sent, so that a call made while this one is still waiting
    // queues behind it.
    m_reorderTails.insert(setlistId, {ticket, done.future()});
    auto start = [this, done, setlistId, songIds, ticket] {
        whenDone(
            this,
            logged(this, m_setlistRepository.reorderSetlistSongs(setlistId, songIds),
                   QStringLiteral("reordering setlist songs")),
            [this, done, setlistId, ticket](bool stored) {
                // A different ticket means a later reorder has queued up; removing its tail would
                // let the next call start without waiting for it.
                if (m_reorderTails.value(setlistId).ticket == ticket)
                    m_reorderTails.remove(setlistId);
                done.finish(stored);
            },
            [done](std::exception_ptr) { done.finish(false); });
    };
    // The earlier result is ignored: start() runs whether that reorder was stored or failed, so
    // one failure does not block those behind it.
    if (previous.ticket != 0 && !previous.future.isFinished())
        whenDone(
            this, previous.future, [start](bool) { start(); }, [start](std::exception_ptr) { start(); });
    else
        start();
    return done.future();
}

// Takes the album out of m_albums after the backend has deleted it. m_songs and the ranked lists
// are not touched, so they show the earlier state until fetched again.
QFuture<bool> CloudState::deleteAlbum(const QString& id)
{
    Pending<bool> done;
    whenDone(
        this, m_albumRepository.deleteAlbum(id),
        [this, done, id] {
            m_albums.removeIf([&](const models::Album& entry) { return entry.id == id; });
            notify(Topic::library);
            done.finish(true);
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting album: " + describe(error);
            done.finish(false);
        });
    return done.future();
}

// Works like deleteAlbum on m_artists; the loaded albums and songs stay as they are until their
// own loads run.
QFuture<bool> CloudState::deleteArtist(const QString& id)
{
    Pending<bool> done;
    whenDone(
        this, m_artistRepository.deleteArtist(id),
        [this, done, id] {
            m_artists.removeIf([&](const models::Artist& entry) { return entry.id == id; });
            notify(Topic::library);
            done.finish(true);
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error deleting artist: " + describe(error);
            done.finish(false);
        });
    return done.future();
}

} // namespace orbek
