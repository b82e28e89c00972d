/*
 * Runs each setlist operation as one backend request and turns the JSON answer into models, or
 * drops it when the caller only needs to know that the call finished. Table reads and writes go
 * through the client's query builder, while reordering calls a stored procedure with the whole
 * list at once. The continuations use the client as their context and capture values, not the
 * repository, so a repository may be destroyed while its calls are still running.
 */
#include "core/repositories/setlist_repository.h"

#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

namespace orbek {

using models::Setlist;
using models::Song;

QFuture<QList<Setlist>> SetlistRepository::getSetlists(const QString& organizationId) const
{
    // The filter below needs a user id to match the caller's own setlists, so without one the
    // answer is an empty list and no request is sent.
    const QString userId = repo::signedInUserId(m_client);
    if (userId.isEmpty())
        return repo::ready(QList<Setlist>());
    // The two or_ conditions are alternatives within the organisation filter: a private setlist of
    // another user matches neither, and the user's own setlists in other organisations are left
    // out too.
    return m_client.from(QStringLiteral("setlists"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("organization_id"), organizationId)
        .or_({Condition::eq(QStringLiteral("user_id"), userId),
              Condition::eq(QStringLiteral("visibility"), QStringLiteral("public"))})
        .order(QStringLiteral("updated_at"))
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Setlist>(rows); });
}

QFuture<QList<Song>> SetlistRepository::getSetlistSongs(const QString& setlistId) const
{
    // The select nests each entry's song under the key "song", so one request brings both the
    // position and the full song.
    return m_client.from(QStringLiteral("setlist_songs"))
        .select(QStringLiteral("*, song:songs(*)"))
        .eq(QStringLiteral("setlist_id"), setlistId)
        .order(QStringLiteral("order"), true)
        .execute()
        .then(&m_client, [](const Json& rows) {
            QList<Song> songs;
            for (const Json& row : repo::rowsAsMaps(rows)) {
                // Throwing fails the whole future and discards the songs gathered so far: three
                // rows whose second has a null song give an error, not a list of two.
                const auto it = row.find("song");
                if (it == row.end() || !it->is_object())
                    throw BackendError(BackendError::Kind::InvalidResponse, 0, {},
                                       QStringLiteral("A setlist entry names a song that does not exist"));
                songs.append(repo::decode([&] { return Song::fromJson(*it); }));
            }
            return songs;
        });
}

QFuture<Setlist> SetlistRepository::createSetlist(const Setlist& setlist) const
{
    // The result is decoded from the row the backend returns, so callers should go on with it and
    // not with their argument.
    return m_client.from(QStringLiteral("setlists"))
        .insert(setlist.toJson())
        .select(QStringLiteral("*"))
        .single()
        .then(&m_client, [](const Json& row) { return repo::decode([&] { return Setlist::fromJson(row); }); });
}

QFuture<void> SetlistRepository::updateSetlist(const Setlist& setlist) const
{
    Json values = setlist.toJson();
    // The id selects the row in the filter and is kept out of the values, so an update cannot
    // rewrite it.
    values.erase("id");
    return m_client.from(QStringLiteral("setlists"))
        .update(values)
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), setlist.id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> SetlistRepository::deleteSetlist(const QString& id) const
{
    return m_client.from(QStringLiteral("setlists"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> SetlistRepository::addSongToSetlist(const QString& setlistId, const QString& songId, int position) const
{
    Json row = Json::object();
    row["setlist_id"] = json::toStd(setlistId);
    row["song_id"] = json::toStd(songId);
    // The position is stored as given; this request moves no other entry, so the caller has to
    // choose one that fits.
    row["order"] = position;
    return m_client.from(QStringLiteral("setlist_songs")).insert(row).execute().then(&m_client, [](const Json&) {});
}

QFuture<void> SetlistRepository::removeSongFromSetlist(const QString& setlistId, const QString& songId) const
{
    // Both filters must hold; with the setlist filter alone the request would empty the setlist.
    // The remaining positions are not renumbered here: taking out 1 from 0, 1, 2 leaves 0 and 2,
    // which still sort correctly.
    return m_client.from(QStringLiteral("setlist_songs"))
        .remove()
        .select(QStringLiteral("setlist_id"))
        .eq(QStringLiteral("setlist_id"), setlistId)
        .eq(QStringLiteral("song_id"), songId)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> SetlistRepository::reorderSetlistSongs(const QString& setlistId, const QStringList& songIds) const
{
    // Starting from an explicit array makes an empty list go out as [] and not as null.
    Json ids = Json::array();
    for (const QString& id : songIds)
        ids.push_back(json::toStd(id));
    Json args = Json::object();
    args["p_setlist_id"] = json::toStd(setlistId);
    args["p_song_ids"] = std::move(ids);
    // Captured by value, because the caller's list may be gone when the answer arrives.
    const int wanted = int(songIds.size());
    // With three ids wanted, an answer of 0, null or text fails, while any other integer passes.
    // An empty list expects no rows and accepts every answer. The type test comes first because
    // get<int>() throws on null or text.
    return m_client.rpc(QStringLiteral("reorder_setlist_songs"), args).then(&m_client, [wanted](const Json& written) {
        // No entry written: the setlist is gone, or the caller may not change it.
        if (wanted > 0 && (!written.is_number_integer() || written.get<int>() == 0))
            throw BackendError(BackendError::Kind::NothingChanged, 200, {},
                               QStringLiteral("Nothing was changed: the record no longer exists or you may not "
                                              "change it."),
                               QStringLiteral("reorder_setlist_songs reached no row"));
    });
}

} // namespace orbek
