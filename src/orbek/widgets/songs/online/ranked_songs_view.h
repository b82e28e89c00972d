#pragma once

#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orbek {

class CardGrid;

// The full-page ranked lists, "Popular" and "Trending": a header and a grid of numbered song cards
// (or the empty state). The list is asked for once, when the view is made, and the grid follows the
// cloud state from then on.
class RankedSongsView : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        popular,
        trending
    };

    RankedSongsView(Kind kind, OnlineContext context, QWidget* parent = nullptr);

    std::function<void(const models::Song&)> onSongTap;
    Kind kind() const { return m_kind; }
    bool hasFetched() const { return m_hasFetched; }

private:
    void rebuild();
    const QList<models::Song>& list() const;

    Kind m_kind;
    OnlineContext m_context;
    bool m_hasFetched = false;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};

} // namespace orbek
