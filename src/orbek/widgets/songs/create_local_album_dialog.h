#pragma once

#include "orbek/models/local_album.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class RecordImagePicker;

// Creates or edits a local album: cover, name, artist, release year and description. A newly chosen
// cover is copied into the albums folder. Closes with Accepted once the record is stored.
class CreateLocalAlbumDialog : public QDialog
{
    Q_OBJECT
public:
    CreateLocalAlbumDialog(SongsLibraryServices services, std::optional<LocalAlbum> album, QWidget* parent = nullptr);

    // Shows the dialog modally; true after a successful save.
    static bool open(QWidget* parent, SongsLibraryServices services, std::optional<LocalAlbum> album = std::nullopt);

    bool isEditing() const { return m_album.has_value(); }
    bool isSaving() const { return m_isSaving; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* yearField() const { return m_year; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QComboBox* artistSelect() const { return m_artist; }
    RecordImagePicker* coverPicker() const { return m_cover; }
    QPushButton* saveButton() const { return m_save; }

    void save();

private:
    void store(const std::optional<QString>& coverPath);
    void fail(const std::exception_ptr& error);
    void setSaving(bool saving);

    SongsLibraryServices m_services;
    std::optional<LocalAlbum> m_album;
    bool m_isSaving = false;
    QLineEdit* m_name;
    QLineEdit* m_year;
    QPlainTextEdit* m_description;
    QComboBox* m_artist;
    RecordImagePicker* m_cover;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace orbek
