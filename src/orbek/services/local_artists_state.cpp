/*
 * Offers the local artists through m_store, which keeps the list and its files; the methods here
 * forward to it, and its change callback becomes changed(). Call init() first, as it loads the
 * existing artists and prepares the folder that later writes go to.
 */
#include "orbek/services/local_artists_state.h"

#include "common/app_paths.h"

#include <QDir>

namespace orbek {

LocalArtistsState::LocalArtistsState(const QString& artistsFolder, QObject* parent)
    : QObject(parent), m_store(this, artistsFolder,
                               {.kind = QStringLiteral("artist"), .order = local_store::byLowerCaseName<LocalArtist>},
                               [this] { emit changed(); })
{
}

LocalArtistsState::~LocalArtistsState() = default;

LocalArtistsState& LocalArtistsState::instance()
{
    // Initialised once, on first use; later calls return the same object.
    static LocalArtistsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Artists")));
    return state;
}

QFuture<void> LocalArtistsState::init()
{
    return m_store.init();
}

std::optional<LocalArtist> LocalArtistsState::getArtistById(const QString& id) const
{
    return m_store.byId(id);
}

QFuture<LocalArtist> LocalArtistsState::createArtist(const QString& name)
{
    const LocalArtist artist = LocalArtist::create(name);
    // Captures the artist by value, so the caller receives the very record that was written,
    // including its id. If the write fails, the lambda is skipped and the future carries the
    // error.
    return m_store.put(artist).then([artist] { return artist; });
}

QFuture<void> LocalArtistsState::updateArtist(const LocalArtist& artist)
{
    return m_store.put(artist);
}

QFuture<void> LocalArtistsState::deleteArtist(const QString& id)
{
    return m_store.remove(id);
}

} // namespace orbek
