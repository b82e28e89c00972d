#pragma once

#include "orbek/models/local_setlist.h"
#include "orbek/models/local_song.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QDialog>
#include <QFrame>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orbek {

class FlowLayout;

// "Create Setlist" / "Edit Setlist": a name and an optional description.
class SetlistNameDialog : public QDialog
{
    Q_OBJECT
public:
    SetlistNameDialog(const QString& title, const QString& confirm, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* confirmButton() const { return m_confirm; }

signals:
    // The confirm button with a name that is not blank (the dialog stays open until the opener
    // closes it).
    void confirmed(const QString& name, const std::optional<QString>& description);

private:
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QPushButton* m_confirm;
};

// "Add Songs": the library's songs that the setlist does not hold, filtered by a query; ticked songs
// are added in the order they were ticked.
class AddSongsDialog : public QDialog
{
    Q_OBJECT
public:
    // Item data of a listed song (its id is under Qt::UserRole, its title the display text).
    enum Role
    {
        selectedRole = Qt::UserRole + 1,
        artistRole,
        keyRole
    };

    AddSongsDialog(QList<LocalSong> available, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    const QStringList& selection() const { return m_selection; }
    QString selectionText() const;
    // A click on the row of that song (ticks or unticks it).
    void toggle(const QString& songId);

signals:
    void confirmed(const QStringList& songIds);

private:
    void rebuild();

    QList<LocalSong> m_available;
    QStringList m_selection;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_selected;
    QPushButton* m_add;
};

// The "Setlists" page of "My Songs": a grid of setlist cards with create and delete, and the opened
// setlist's songs in order, where songs are added, removed, reordered and opened.
class LocalSetlistView : public QWidget
{
    Q_OBJECT
public:
    LocalSetlistView(SongsLibraryServices services, QWidget* parent = nullptr);

    const std::optional<LocalSetlist>& selectedSetlist() const { return m_selectedSetlist; }
    const QList<LocalSong>& setlistSongs() const { return m_setlistSongs; }
    QString countText() const;
    QStringList cardNames() const;
    QListWidget* songList() const { return m_songList; }

    void openDetail(const LocalSetlist& setlist);
    void backToGrid();
    void refreshDetail();
    void showCreateDialog();
    void showEditDialog();
    void showAddSongsDialog();
    void confirmDelete(const LocalSetlist& setlist);
    void removeSong(const QString& songId);
    // A drop of the row at from onto to (to counted with the row still in place).
    void reorder(int from, int to);

signals:
    void songTapped(const LocalSong& song);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildGrid();
    void buildDetail();
    void failed(const QString& what, const std::exception_ptr& error);

    SongsLibraryServices m_services;
    std::optional<LocalSetlist> m_selectedSetlist;
    QList<LocalSong> m_setlistSongs;
    QStackedWidget* m_pages;
    // grid
    QLabel* m_count;
    QStackedWidget* m_gridBody;
    QWidget* m_cards;
    FlowLayout* m_cardLayout;
    // detail
    QLabel* m_detailName;
    QLabel* m_detailLine;
    QStackedWidget* m_detailBody;
    QListWidget* m_songList;
};

} // namespace orbek
