/*
 * Declares a modal form whose save runs as a chain of asynchronous steps. The public save() leads
 * to copyCover() and that to store(), with fail() as the common error exit, so a caller of save()
 * gets control back before the outcome is known. The accessors expose the live child widgets
 * rather than copies of their values.
 */
#pragma once

#include "orbek/models/local_artist.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class RecordImagePicker;

// Creates or edits a local artist: avatar, cover banner, name, type, home church, biography and two
// links. Newly chosen images are copied into the artists folder ("avatar_" / "cover_" + UUID).
// Closes with Accepted once the record is stored.
class CreateLocalArtistDialog : public QDialog
{
    Q_OBJECT
public:
    // An artist makes the dialog edit that record; std::nullopt makes it create a new one.
    CreateLocalArtistDialog(SongsLibraryServices services, std::optional<LocalArtist> artist,
                            QWidget* parent = nullptr);

    static bool open(QWidget* parent, SongsLibraryServices services, std::optional<LocalArtist> artist = std::nullopt);

    // These texts are both the choices shown and the values written to the record's type.
    // Rewording one makes records with the old text count as unlisted types.
    static inline const QStringList artistTypes{QStringLiteral("Individual"), QStringLiteral("Band/Group"),
                                                QStringLiteral("Choir"), QStringLiteral("Orchestra")};

    bool isEditing() const { return m_artist.has_value(); }
    bool isSaving() const { return m_isSaving; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* typeSelect() const { return m_type; }
    QLineEdit* homeChurchField() const { return m_homeChurch; }
    QPlainTextEdit* biographyField() const { return m_biography; }
    QLineEdit* youtubeField() const { return m_youtube; }
    QLineEdit* spotifyField() const { return m_spotify; }
    RecordImagePicker* avatarPicker() const { return m_avatar; }
    RecordImagePicker* coverPicker() const { return m_cover; }
    QPushButton* saveButton() const { return m_save; }

    void save();

private:
    // std::nullopt stands for an artist without an avatar.
    void copyCover(const std::optional<QString>& avatarPath);
    void store(const std::optional<QString>& avatarPath, const std::optional<QString>& coverPath);
    void fail(const std::exception_ptr& error);
    void setSaving(bool saving);

    SongsLibraryServices m_services;
    // The record as it was when the dialog opened. Saving builds a new record and takes from this
    // one what the form does not show.
    std::optional<LocalArtist> m_artist;
    bool m_isSaving = false;
    // The widgets are created in the constructor and belong to their Qt parents, so these pointers
    // are not deleted here.
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_homeChurch;
    QPlainTextEdit* m_biography;
    QLineEdit* m_youtube;
    QLineEdit* m_spotify;
    RecordImagePicker* m_avatar;
    RecordImagePicker* m_cover;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace orbek
