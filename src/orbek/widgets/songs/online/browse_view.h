#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_command_search.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QVariantAnimation;

namespace orbek {

// A placeholder box whose lighter band sweeps from left to right every 1500 ms while songs load.
class ShimmerBox : public QWidget
{
    Q_OBJECT
public:
    ShimmerBox(int width, int height, qreal radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The sweep runs only while the box is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_radius;
    qreal m_value = 0;
    QVariantAnimation* m_controller;
};

// The online library's home: a search bar over the shelves "Popular", "Trending", "Artists" and
// "Recently Added", or a shimmering skeleton while the first songs load. Control+G opens the command
// search over every song (versions included); a click on the search bar over the original songs.
class BrowseView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int shelfSongs = 15;
    static constexpr int shelfArtists = 12;

    BrowseView(OnlineContext context, QWidget* parent = nullptr);

    std::function<void(const models::Song&)> onSongTap;
    std::function<void(const models::Artist&)> onArtistTap;
    std::function<void()> onViewAllArtists;
    std::function<void(const QString&)> onSeeAll;

    bool isShowingSkeleton() const { return m_skeleton; }
    bool isSearchOpen() const { return m_isSearchOpen; }
    OnlineCommandSearch* openSearch() const { return m_search; }
    // Opens the command search (non-modal loop: it shows and returns); versions included or not.
    void openCommandSearch(bool withVersions);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void ensureRankedData();
    QWidget* buildSection(const QString& title, const QList<QWidget*>& cards, bool artists,
                          std::function<void()> seeAll);
    QWidget* buildSkeleton();

    OnlineContext m_context;
    QVBoxLayout* m_column;
    QWidget* m_page = nullptr;
    bool m_skeleton = false;
    bool m_isSearchOpen = false;
    bool m_rankedDataRequested = false;
    bool m_rebuildQueued = false;
    QPointer<OnlineCommandSearch> m_search;
};

} // namespace orbek
