#pragma once

#include "orbek/models/local_artist.h"
#include "orbek/services/local_record_store.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orbek {

// The local artists: one .zpartist file each in Documents/Zephane/Artists, listed by name (lower-cased).
// Operations return futures that finish once their file step has succeeded (and the list has
// changed) or fail with DocumentError, leaving the list as it was.
// They finish through this thread's event loop: continue with QFuture::then, never block on them.
class LocalArtistsState : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own folder; the program uses instance().
    explicit LocalArtistsState(const QString& artistsFolder, QObject* parent = nullptr);
    ~LocalArtistsState() override;

    static LocalArtistsState& instance();

    const QList<LocalArtist>& artists() const { return m_store.records(); }
    // The Artists folder once init() has prepared it, else empty; the artist editor copies images into it.
    const QString& artistsDir() const { return m_store.dir(); }

    // Creates the folder and loads the artists. Never fails: a failure is logged and leaves the list empty.
    QFuture<void> init();

    std::optional<LocalArtist> getArtistById(const QString& id) const;

    QFuture<LocalArtist> createArtist(const QString& name);
    // Writes the artist's file (deleting its previous file when the name changed) and replaces the entry
    // with the same id, or adds the artist when there is none.
    QFuture<void> updateArtist(const LocalArtist& artist);
    // An unknown id does nothing.
    QFuture<void> deleteArtist(const QString& id);

signals:
    void changed();

private:
    local_store::RecordStore<LocalArtist> m_store;
};

} // namespace orbek
