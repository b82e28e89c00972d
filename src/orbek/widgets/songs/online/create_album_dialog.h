#pragma once

#include "models/album.h"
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

// The editor of an album of the online library: creates one or edits one, uploading a picked cover
// into the bucket "albums". Closes with Accepted after a successful save; reloading the albums is left
// to the opener. An edit keeps the album's stored cover_url.
class CreateAlbumDialog : public QDialog
{
    Q_OBJECT
public:
    CreateAlbumDialog(OnlineContext context, const std::optional<models::Album>& album,
                      const std::optional<models::Artist>& initialArtist, QWidget* parent = nullptr);

    bool isSaving() const { return m_isSaving; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* yearField() const { return m_year; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QComboBox* artistBox() const { return m_artistBox; }
    PictureTile* coverTile() const { return m_cover; }
    QPushButton* saveButton() const { return m_save; }

    void save();

private:
    void setSaving(bool saving);
    void fail(const QString& error);

    OnlineContext m_context;
    std::optional<models::Album> m_album;
    QList<models::Artist> m_artists;
    QLineEdit* m_name;
    QLineEdit* m_year;
    QPlainTextEdit* m_description;
    QComboBox* m_artistBox;
    PictureTile* m_cover;
    QPushButton* m_save;
    bool m_isSaving = false;
};

} // namespace orbek
