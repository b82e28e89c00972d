#pragma once

#include "models/setlist.h"
#include "models/song.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class OnlineImageCache;

// The setlist form of "Create Setlist" and "Edit Setlist": name, description and visibility.
class SetlistFormDialog : public QDialog
{
    Q_OBJECT
public:
    // Without a setlist: the create form; with one: the edit form prefilled from it.
    SetlistFormDialog(const std::optional<models::Setlist>& setlist, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* confirmButton() const { return m_confirm; }
    const QString& visibility() const { return m_visibility; }
    void setVisibility(const QString& visibility);
    // The trimmed values; none for a blank description.
    QString name() const;
    std::optional<QString> description() const;

    // Called by "Create" / "Save" with a name that is not blank; the dialog stays open until close().
    std::function<void()> onConfirm;

private:
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QPushButton* m_confirm;
    QPushButton* m_private;
    QPushButton* m_public;
    QString m_visibility = QStringLiteral("private");
};

// "Add Songs": the library's original songs not yet in the setlist, searchable, with their versions
// under an expandable entry; the chosen ids in the order they were chosen.
class CloudAddSongsDialog : public QDialog
{
    Q_OBJECT
public:
    // images: where the rows' thumbnails come from; none draws the song icon in their place.
    CloudAddSongsDialog(const QList<models::Song>& library, const QStringList& idsInSetlist, QWidget* parent = nullptr,
                        OnlineImageCache* images = nullptr);
    QListWidget* list() const { return m_list; }

    QLineEdit* searchField() const { return m_search; }
    QPushButton* addButton() const { return m_add; }
    const QStringList& selectedIds() const { return m_selected; }
    // Entries shown, in order: "<title>" for a song, "  <label>" for a version sub-row.
    QStringList shownLines() const;
    // A tap on the main line of the offered song with that id, or on a sub-row (song or version id).
    void tapEntry(const QString& songId);
    void tapSubRow(const QString& songId);
    QLabel* countLabel() const { return m_count; }
    // Disables the add button while additions run.
    void setBusy(bool busy);

private:
    void rebuild();
    QList<models::Song> versionsOf(const QString& id) const;

    QList<models::Song> m_all;
    QSet<QString> m_inSetlist;
    QList<models::Song> m_offered;
    QStringList m_selected;
    QSet<QString> m_expanded;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_count;
    QPushButton* m_add;
    bool m_busy = false;
    OnlineImageCache* m_images;
};

} // namespace orbek
