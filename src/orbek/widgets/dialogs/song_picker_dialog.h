#pragma once

#include "models/song.h"
#include "orbek/services/planning/song_picker_model.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace orbek {

// Picks one song for a plan: local songs and the online library grouped by title, with the
// versions of a group one step further. The choice is a cloud Song (local ones in cloud form).
class SongPickerDialog : public QDialog
{
    Q_OBJECT
public:
    SongPickerDialog(const QList<models::Song>& cloudSongs, const QList<LocalSong>& localSongs,
                     QWidget* parent = nullptr);

    const std::optional<models::Song>& chosen() const { return m_chosen; }
    const SongPickerModel& model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QLabel* titleLabel() const { return m_title; }
    // Chooses the row as a click does.
    void chooseRow(int row);
    void goBack();

    // Opens the picker modally; none when cancelled.
    static std::optional<models::Song> pick(const QList<models::Song>& cloudSongs, const QList<LocalSong>& localSongs,
                                            QWidget* parent);

private:
    void rebuild();
    void choose(const models::Song& song);

    SongPickerModel m_model;
    std::optional<models::Song> m_chosen;
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_groupTitle;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
};

} // namespace orbek
