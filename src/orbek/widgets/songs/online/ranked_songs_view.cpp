/*
 * Fills a page with a fixed header and a body that is swapped whenever the cloud state changes.
 * The constructor connects CloudState::changed to rebuild, draws what the cloud already holds and
 * then asks for a fresh list, so the answer comes back through that signal. The kind given at
 * construction picks the wording, the colour, the list read and the fetch made.
 */
#include "orbek/widgets/songs/online/ranked_songs_view.h"

#include "orbek/services/cloud_state.h"
#include "orbek/widgets/songs/online/card_grid.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

RankedSongsView::RankedSongsView(Kind kind, OnlineContext context, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_context(context), m_column(new QVBoxLayout(this))
{
    const bool popular = kind == Kind::popular;
    setObjectName(popular ? "popularView" : "trendingView");
    m_column->setContentsMargins(0, 24, 0, 0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 0, 24, 0);
    head->setSpacing(12);
    head->addWidget(text(popular ? QStringLiteral("\u2665") : QStringLiteral("\u2197"), this, 28, 400,
                         popular ? primary() : trendingOrange()));
    auto* titles = new QVBoxLayout;
    QLabel* title = text(popular ? QStringLiteral("Popular") : QStringLiteral("Trending"), this, 24, 700);
    title->setObjectName("rankedTitle");
    titles->addWidget(title);
    titles->addWidget(text(popular ? QStringLiteral("Most loved songs by the community")
                                   : QStringLiteral("Most used songs in setlists"),
                           this, 13, 400, muted()));
    head->addLayout(titles, 1);
    m_column->addLayout(head);
    connect(&m_context.cloud, &CloudState::changed, this, &RankedSongsView::rebuild);
    rebuild();
    // Set as the list is asked for, before any answer: it tells that the fetch was started, not
    // that songs arrived.
    m_hasFetched = true;
    if (popular)
        m_context.cloud.fetchPopularSongs();
    else
        m_context.cloud.fetchTrendingSongs();
}

const QList<models::Song>& RankedSongsView::list() const
{
    return m_kind == Kind::popular ? m_context.cloud.popularSongs() : m_context.cloud.trendingSongs();
}

void RankedSongsView::rebuild()
{
    // The old body leaves the screen at once but is deleted from the event loop, so it is still
    // valid if this runs inside a handler of one of its cards.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    const bool popular = m_kind == Kind::popular;
    const QList<models::Song>& songs = list();
    if (songs.isEmpty()) {
        m_body = emptyState(popular ? QStringLiteral("No popular songs yet") : QStringLiteral("No trending songs yet"),
                            popular ? QStringLiteral("Songs with the most hearts will appear here")
                                    : QStringLiteral("Songs frequently used in setlists will appear here"),
                            this, QStringLiteral("\u266B"));
    } else {
        auto* grid = new CardGrid(200, 0.72, 24, 16, 24, this);
        QList<QWidget*> cards;
        for (int i = 0; i < songs.size(); ++i) {
            // A copy, because list() refers to the cloud's own list, which can change while the
            // card still lives; the tap handler carries it. Index 0 gets rank 1.
            const models::Song song = songs.at(i);
            auto* card = new SongCard(song, m_context.images, nullptr, i + 1, popular ? primary() : trendingOrange());
            card->onTap = [this, song] {
                if (onSongTap)
                    onSongTap(song);
            };
            cards << card;
        }
        grid->setItems(cards);
        m_body = grid;
    }
    m_column->addWidget(m_body, 1);
}

} // namespace orbek
