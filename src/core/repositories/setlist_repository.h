#pragma once

#include "models/setlist.h"
#include "models/song.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

class BackendClient;

// Setlists ("setlists") and their songs ("setlist_songs"). Stateless; failures arrive as
// BackendError through the future.
class SetlistRepository
{
public:
    explicit SetlistRepository(BackendClient& client) : m_client(client) {}

    // The user's own setlists and the public ones of the organisation, most recently changed first;
    // empty without a signed-in user.
    QFuture<QList<models::Setlist>> getSetlists(const QString& organizationId) const;
    // The setlist's songs in their order; a row whose song is gone fails the list.
    QFuture<QList<models::Song>> getSetlistSongs(const QString& setlistId) const;
    QFuture<models::Setlist> createSetlist(const models::Setlist& setlist) const;
    QFuture<void> updateSetlist(const models::Setlist& setlist) const;
    QFuture<void> deleteSetlist(const QString& id) const;
    QFuture<void> addSongToSetlist(const QString& setlistId, const QString& songId, int position) const;
    QFuture<void> removeSongFromSetlist(const QString& setlistId, const QString& songId) const;
    // Sets "order" to each song's index in one backend transaction ("reorder_setlist_songs"): all or
    // nothing. Fails with NothingChanged when the setlist is gone or not the caller's, and fails when
    // an id is repeated or not in the setlist.
    QFuture<void> reorderSetlistSongs(const QString& setlistId, const QStringList& songIds) const;

private:
    BackendClient& m_client;
};

} // namespace orbek
