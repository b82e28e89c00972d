#include "orbek/services/local_artists_state.h"

#include "common/app_paths.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace orbek {

LocalArtistsState::LocalArtistsState(const QString& artistsFolder, QObject* parent)
    : QObject(parent), m_files(artistsFolder, QStringLiteral("artist"))
{
}

LocalArtistsState::~LocalArtistsState() = default;

LocalArtistsState& LocalArtistsState::instance()
{
    static LocalArtistsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Artists")));
    return state;
}

QFuture<void> LocalArtistsState::init()
{
    return m_files.prepareAndLoad().then(this, [this](QFuture<local_store::FolderContents<LocalArtist>> loading) {
        try {
            m_artists = loading.result().records;
            m_artistsDir = m_files.folder();
            sortArtists();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error loading local artists: " + QString::fromUtf8(e.what());
            m_artists.clear();
        }
        emit changed();
    });
}

std::optional<LocalArtist> LocalArtistsState::getArtistById(const QString& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_artists.at(i);
}

QFuture<void> LocalArtistsState::addArtist(const LocalArtist& artist)
{
    return store(artist);
}

QFuture<LocalArtist> LocalArtistsState::createArtist(const QString& name)
{
    const LocalArtist artist = LocalArtist::create(name);
    return store(artist).then([artist] { return artist; });
}

QFuture<void> LocalArtistsState::updateArtist(const LocalArtist& artist)
{
    return store(artist);
}

// The list changes only once the file is written, so a failed write leaves list and disk agreeing.
QFuture<void> LocalArtistsState::store(const LocalArtist& artist)
{
    return m_files.write(artist).then(this, [this, artist] {
        // Looked up now, not before the write: the list may have changed meanwhile.
        const qsizetype i = indexOf(artist.id);
        if (i >= 0)
            m_artists[i] = artist;
        else
            m_artists.append(artist);
        sortArtists();
        emit changed();
    });
}

QFuture<void> LocalArtistsState::deleteArtist(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return QtFuture::makeReadyFuture();
    return m_files.remove(m_artists.at(i)).then(this, [this, id] {
        const qsizetype at = indexOf(id);
        if (at >= 0)
            m_artists.removeAt(at);
        emit changed();
    });
}

void LocalArtistsState::sortArtists()
{
    std::stable_sort(m_artists.begin(), m_artists.end(),
                     [](const LocalArtist& a, const LocalArtist& b) { return a.name.toLower() < b.name.toLower(); });
}

qsizetype LocalArtistsState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_artists.size(); ++i) {
        if (m_artists.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace orbek
