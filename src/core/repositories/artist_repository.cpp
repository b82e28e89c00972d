/*
 * Works on the "artists" table and the bucket of that name through asynchronous requests. Whole
 * rows come back from reads and inserts and are decoded into Artist, while updates and deletes
 * wait for the answer only to learn whether it failed. The repository keeps nothing between calls,
 * so calls started together have no order unless the caller chains their futures.
 */
#include "core/repositories/artist_repository.h"

#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

namespace orbek {

using models::Artist;

QFuture<QList<Artist>> ArtistRepository::getArtists() const
{
    return m_client.from(QStringLiteral("artists"))
        .select(QStringLiteral("*"))
        .order(QStringLiteral("name"), true)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Artist>(rows); });
}

QFuture<Artist> ArtistRepository::createArtist(const Artist& artist) const
{
    return m_client.from(QStringLiteral("artists"))
        .insert(artist.toJson())
        .select(QStringLiteral("*"))
        .single()
        .then(&m_client, [](const Json& row) { return repo::decode([&] { return Artist::fromJson(row); }); });
}

// artist.id selects the row, so the record must already be stored; a new one goes through
// createArtist.
QFuture<void> ArtistRepository::updateArtist(const Artist& artist) const
{
    return m_client.from(QStringLiteral("artists"))
        .update(artist.toJson())
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), artist.id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> ArtistRepository::deleteArtist(const QString& id) const
{
    return m_client.from(QStringLiteral("artists"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<QUrl> ArtistRepository::uploadArtistImage(const QByteArray& bytes, const QString& path) const
{
    return m_client.upload(QStringLiteral("artists"), path, bytes, {}, 3600, false);
}

} // namespace orbek
