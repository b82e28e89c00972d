/*
 * Takes a song item out of the session as a ReflowModel and puts the edited model back as new
 * slides. Replacing the slides is done at once, with the change notice and the auto-save; storing
 * the breaks in the song library runs on as a future, whose outcome arrives later through one of
 * the two songBreaks signals.
 */
#include "orbek/services/presentation/reflow_controller.h"

#include "common/log_categories.h"
#include "orbek/services/document_error.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/presentation/presentation_session.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>

namespace orbek {

ReflowController::ReflowController(PresentationSession& session) : QObject(&session), m_session(session) {}

std::optional<ReflowModel> ReflowController::open(const QString& itemId)
{
    const KeynoteItem* item = m_session.findItem(itemId);
    if (!item || item->type != QLatin1String("song"))
        return std::nullopt;
    ReflowModel model = ReflowModel::forItem(*item);
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

bool ReflowController::apply(const QString& itemId, const ReflowModel& model)
{
    KeynoteItem* item = m_session.findItem(itemId);
    if (!item || m_session.isReadOnly())
        return false;
    const DocumentMetadata& metadata = m_session.metadata();
    // Built before the item is touched, so a model without lines leaves the old slides in place.
    std::vector<SlideData> slides = model.buildSlides({metadata.quickTextScale, metadata.defaultFont});
    if (slides.empty())
        return false;
    item->slides = std::move(slides);
    // Copied before the signals go out; from here on the item pointer is not used again, whatever
    // the listeners do to the items.
    const std::optional<QString> songId = item->songId;
    m_session.notifyChanged();
    emit reflowApplied(itemId);
    m_session.triggerAutoSave();

    if (!songId || !songId->startsWith(LocalSong::cloudIdPrefix))
        return true;
    LocalSongsState* songs = m_session.environment().localSongs;
    const std::optional<LocalSong> song = songs ? songs->getSongById(*songId) : std::nullopt;
    // From here on the result is true even if no breaks get stored, since the slides are already
    // replaced.
    if (!song)
        return true; // gone from the library: only the item changes
    const QList<int> breaks = model.lyricBreaks(song->content);
    if (breaks.isEmpty()) {
        qCWarning(lcPresentation).noquote()
            << "[ReflowController] The reflow of " + song->title + " matches none of its lyric lines; its breaks stay.";
        return true;
    }
    LocalSongChanges changes;
    changes.reflowBreaks = breaks;
    QFuture<void> written = songs->updateSong(song->copyWith(changes));
    auto* watcher = new QFutureWatcher<void>(this);
    const QString id = *songId;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, id, breaks] {
        watcher->deleteLater();
        try {
            // The future has finished, so this does not block; it rethrows an exception stored in
            // the future, which leads to songBreaksFailed.
            watcher->future().waitForFinished();
            emit songBreaksStored(id, breaks);
        } catch (const std::exception& error) {
            qCWarning(lcPresentation).noquote()
                << "[ReflowController] Error saving reflow breaks: " + QString::fromUtf8(error.what());
            emit songBreaksFailed(id, QString::fromUtf8(error.what()));
        }
    });
    // Set after the connect, so that a future that is already finished still reaches the handler.
    watcher->setFuture(written);
    return true;
}

} // namespace orbek
