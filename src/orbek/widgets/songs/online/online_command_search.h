#pragma once

#include "models/artist.h"
#include "models/song.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;

namespace orbek {

class ModalBackdrop;

// The browse home's command palette (500 x 400) over a 70 % black veil on the window below: a query
// field over the groups "Songs", "Artists" or "No results", recomputed 500 ms after the query last
// changed. Choosing an entry closes the palette and then calls onSong or onArtist.
class OnlineCommandSearch : public QDialog
{
    Q_OBJECT
public:
    static constexpr int debounceMs = 500;

    OnlineCommandSearch(QList<models::Song> songs, QList<models::Artist> artists, QWidget* parent = nullptr);
    ~OnlineCommandSearch() override;

    std::function<void(const models::Song&)> onSong;
    std::function<void(const models::Artist&)> onArtist;

    QLineEdit* queryField() const { return m_query; }
    // The entries as shown: group titles as "# <title>", then one line per entry.
    QStringList shownLines() const;
    // Recomputes now (what the debounce does when it runs out).
    void refresh();
    QListWidget* resultsList() const { return m_results; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choose(QListWidgetItem* item);

    QList<models::Song> m_songs;
    QList<models::Artist> m_artists;
    QLineEdit* m_query;
    QListWidget* m_results;
    QTimer* m_debounce;
    QPointer<ModalBackdrop> m_backdrop;
};

} // namespace orbek
