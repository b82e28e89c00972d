#pragma once

#include "models/artist.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

namespace orbek {

class BackendClient;

// The artists of the shared library ("artists") and their bucket "artists". Stateless; failures
// arrive as BackendError through the future.
class ArtistRepository
{
public:
    explicit ArtistRepository(BackendClient& client) : m_client(client) {}

    QFuture<QList<models::Artist>> getArtists() const; // by name
    // Inserts the record (without "id" when it has none) and gives the row the backend stored.
    QFuture<models::Artist> createArtist(const models::Artist& artist) const;
    QFuture<void> updateArtist(const models::Artist& artist) const;
    QFuture<void> deleteArtist(const QString& id) const;
    // Stores the picture in the bucket "artists" (never replacing an object of that name) and gives its public address.
    QFuture<QUrl> uploadArtistImage(const QByteArray& bytes, const QString& path) const;

private:
    BackendClient& m_client;
};

} // namespace orbek
