#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/models/local_song.h"
#include "orbek/services/library_command_search.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <variant>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace orbek {

class ModalBackdrop;

// The songs library's command palette: a query field over the results in titled groups ("Songs",
// "My Songs", "Artists"), recomputed 500 ms after the query last changed. Choosing an entry closes
// the palette with that choice; the sources are taken once when it opens. While it is shown, a 70 %
// black veil covers the window below.
class LibraryCommandSearch : public QDialog
{
    Q_OBJECT
public:
    using Choice = std::variant<std::monostate, models::Song, LocalSong, models::Artist>;

    LibraryCommandSearch(QList<models::Song> onlineSongs, QList<LocalSong> localSongs, QList<models::Artist> artists,
                         QWidget* parent = nullptr);
    ~LibraryCommandSearch() override;

    static constexpr int debounceMs = 500;

    const Choice& choice() const { return m_choice; }
    QLineEdit* queryField() const { return m_query; }
    QListWidget* resultList() const { return m_list; }
    // Recomputes now instead of after the debounce.
    void recompute();
    // The listed lines, group titles included ("Songs", "♪ Title — Artist", ...).
    QStringList shownLines() const;
    // Chooses the first entry whose title is `title` (the "No results" entry does nothing).
    bool chooseEntry(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choose(QListWidgetItem* item);

    QList<models::Song> m_onlineSongs;
    QList<LocalSong> m_localSongs;
    QList<models::Artist> m_artists;
    LibraryCommandResults m_results;
    Choice m_choice;
    QLineEdit* m_query;
    QListWidget* m_list;
    QTimer m_debounce;
    QPointer<ModalBackdrop> m_backdrop;
};

} // namespace orbek
