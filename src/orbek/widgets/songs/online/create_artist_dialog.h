#pragma once

#include "models/artist.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class PictureTile;

// The editor of an artist or band of the online library: creates one or edits one, uploading a picked
// avatar into the bucket "artists". Closes with Accepted after a successful save; reloading the artists
// is left to the opener. The artist record has no banner column, so no banner is offered.
class CreateArtistDialog : public QDialog
{
    Q_OBJECT
public:
    static const QStringList& artistTypes(); // "Individual", "Band/Group", "Choir", "Orchestra"

    CreateArtistDialog(OnlineContext context, const std::optional<models::Artist>& artist, QWidget* parent = nullptr);

    bool isSaving() const { return m_isSaving; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* typeBox() const { return m_type; }
    QLineEdit* homeChurchField() const { return m_homeChurch; }
    QPlainTextEdit* biographyField() const { return m_biography; }
    QLineEdit* youtubeField() const { return m_youtube; }
    QLineEdit* spotifyField() const { return m_spotify; }
    QLineEdit* instagramField() const { return m_instagram; }
    PictureTile* avatarTile() const { return m_avatar; }
    PictureTile* bannerTile() const { return m_banner; }
    QPushButton* saveButton() const { return m_save; }

    void saveArtist();

private:
    void setSaving(bool saving);
    void fail(const QString& error);

    OnlineContext m_context;
    std::optional<models::Artist> m_artist;
    QLineEdit* m_name;
    PictureTile* m_avatar;
    PictureTile* m_banner = nullptr;
    QComboBox* m_type;
    QLineEdit* m_homeChurch;
    QPlainTextEdit* m_biography;
    QLineEdit* m_youtube;
    QLineEdit* m_spotify;
    QLineEdit* m_instagram;
    QPushButton* m_save;
    bool m_isSaving = false;
};

} // namespace orbek
