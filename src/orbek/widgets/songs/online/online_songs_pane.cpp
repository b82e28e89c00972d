/*
 * Builds the views of the online library and hosts them one at a time. The static builders take a
 * context and the host's callbacks; install() hands them to the shared SongsLibraryOnline, while
 * the pane passes them its own callbacks(). The pane's state is an index, an optional artist and
 * an optional song: showView() and openSong() change it, and rebuild() turns it into a widget, an
 * open song winning over the index.
 */
#include "orbek/widgets/songs/online/online_songs_pane.h"

#include "orbek/widgets/songs/online/album_view.h"
#include "orbek/widgets/songs/online/artist_view.h"
#include "orbek/widgets/songs/online/browse_view.h"
#include "orbek/widgets/songs/online/create_album_dialog.h"
#include "orbek/widgets/songs/online/create_artist_dialog.h"
#include "orbek/widgets/songs/online/create_song_dialog.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/ranked_songs_view.h"
#include "orbek/widgets/songs/online/setlist_view.h"
#include "orbek/widgets/songs/online/song_detail_view.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Runs the host's callback after the current event, while the view that asked still exists.
template <typename... Args> std::function<void(Args...)> later(QWidget* view, std::function<void(Args...)> callback)
{
    // The guard is checked when the view fires and is also the timer's context object, so deleting
    // the view before the timer runs cancels the call. The arguments are copied into the inner
    // lambda because references handed over by the view may be dead by then.
    QPointer<QWidget> guard(view);
    return [guard, callback](Args... args) {
        if (!guard || !callback)
            return;
        QTimer::singleShot(0, guard, [callback, args...] { callback(args...); });
    };
}

} // namespace

QWidget* OnlineSongsPane::buildView(OnlineContext context, int index, const std::optional<models::Artist>& artist,
                                    const OnlineLibraryCallbacks& callbacks, QWidget* parent)
{
    switch (index) {
    case browse: {
        auto* view = new BrowseView(context, parent);
        view->onSongTap = later(view, callbacks.onSongTap);
        view->onArtistTap = later(view, callbacks.onArtistTap);
        view->onViewAllArtists = later(view, callbacks.onViewAllArtists);
        view->onSeeAll = later(view, callbacks.onSeeAll);
        return view;
    }
    case popular:
    case trending: {
        auto* view = new RankedSongsView(
            index == popular ? RankedSongsView::Kind::popular : RankedSongsView::Kind::trending, context, parent);
        view->onSongTap = later(view, callbacks.onSongTap);
        return view;
    }
    case setlists: {
        auto* view = new SetlistView(context, parent);
        view->onSongTap = later(view, callbacks.onSongTap);
        return view;
    }
    case albums: {
        auto* view = new AlbumView(context, parent);
        view->onSongTap = later(view, callbacks.onSongTap);
        return view;
    }
    case artists: {
        auto* view = new ArtistView(context, artist, parent);
        view->onSongTap = later(view, callbacks.onSongTap);
        return view;
    }
    default:
        // An index outside View builds nothing, so callers need to pass one of its values.
        return nullptr;
    }
}

QWidget* OnlineSongsPane::buildSongDetail(OnlineContext context, const models::Song& song,
                                          const std::function<void()>& onBack, QWidget* parent)
{
    auto* view = new SongDetailView(context, song, nullptr, parent);
    // Back is deferred as in later(), because going back replaces the very view whose handler is
    // running.
    QPointer<QWidget> guard(view);
    view->setBackHandler([guard, onBack] {
        if (guard && onBack)
            QTimer::singleShot(0, guard, onBack);
    });
    return view;
}

void OnlineSongsPane::install(std::function<OnlineContext()> context)
{
    // The lambdas keep the context function rather than a context and call it for each build, so a
    // view gets the services that are current at that moment.
    SongsLibraryOnline& online = SongsLibraryOnline::instance();
    online.viewBuilder = [context](int index, const std::optional<models::Artist>& artist,
                                   const OnlineLibraryCallbacks& callbacks,
                                   QWidget* parent) { return buildView(context(), index, artist, callbacks, parent); };
    online.songDetailBuilder = [context](const models::Song& song, const std::function<void()>& onBack,
                                         QWidget* parent) { return buildSongDetail(context(), song, onBack, parent); };
    online.createSong = [context](QWidget* parent) {
        // execOwned() deletes the dialog, so just the result is left: false covers a cancelled
        // dialog and one that went away with its parent.
        return online_ui::execOwned(new CreateSongDialog(context(), std::nullopt, std::nullopt, parent)) ==
               QDialog::Accepted;
    };
    online.createAlbum = [context](QWidget* parent) {
        return online_ui::execOwned(new CreateAlbumDialog(context(), std::nullopt, std::nullopt, parent)) ==
               QDialog::Accepted;
    };
    online.createArtist = [context](QWidget* parent) {
        return online_ui::execOwned(new CreateArtistDialog(context(), std::nullopt, parent)) == QDialog::Accepted;
    };
}

OnlineSongsPane::OnlineSongsPane(OnlineContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    setObjectName("onlineSongsPane");
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

OnlineLibraryCallbacks OnlineSongsPane::callbacks()
{
    // The lambdas hold a guarded pointer instead of this, so a copy that outlives the pane does
    // nothing.
    QPointer<OnlineSongsPane> self(this);
    // Filled by position, so the order must match the fields of OnlineLibraryCallbacks. Two of the
    // lambdas take no arguments, and swapping them would still compile.
    return OnlineLibraryCallbacks{
        [self](const models::Song& song) {
            if (self)
                self->openSong(song);
        },
        [self](const models::Artist& artist) {
            if (self)
                self->showView(artists, artist);
        },
        [self] {
            if (!self)
                return;
            // The index and artist are left as they were, so going back from a song opened under
            // an artist shows that artist again.
            self->m_song.reset();
            self->rebuild();
        },
        [self] {
            if (self)
                self->showView(artists);
        },
        [self](const QString& section) {
            if (!self)
                return;
            // Any other section name falls back to browse.
            self->showView(section == QLatin1String("Popular")    ? popular
                           : section == QLatin1String("Trending") ? trending
                                                                  : browse);
        },
    };
}

void OnlineSongsPane::showView(int index, const std::optional<models::Artist>& artist)
{
    m_index = index;
    // An artist is kept just for the artists view, so a stale one cannot reach a view opened
    // later.
    m_artist = index == artists ? artist : std::nullopt;
    m_song.reset();
    rebuild();
}

void OnlineSongsPane::openSong(const models::Song& song)
{
    m_song = song;
    rebuild();
}

void OnlineSongsPane::rebuild()
{
    // Hiding takes the old view off the screen at once, while deleteLater() keeps it alive until
    // control is back in the event loop, since the call may come from code still running inside
    // it.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_song ? buildSongDetail(m_context, *m_song, callbacks().onBack, this)
                       : buildView(m_context, m_index, m_artist, callbacks(), this);
    m_column->addWidget(m_content);
}

} // namespace orbek
