#pragma once

#include "models/album.h"
#include "models/artist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class PictureTile;
class SectionSequenceBuilder;
class SequencePanel;

// The editor of a song of the online library, in three modes: create (no song), edit (a song) and new
// version (a song to start from and the id of its original). Saves through the song repository,
// uploading a picked picture into the bucket "songs", reloads the cloud songs and closes with
// Accepted. An edit keeps what the form does not show (copyright, contributor, claimed by, status).
class CreateSongDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        create,
        edit,
        newVersion
    };
    static const QStringList& timeSignatures();

    CreateSongDialog(OnlineContext context, const std::optional<models::Song>& song,
                     const std::optional<QString>& parentSongId, QWidget* parent = nullptr);
    ~CreateSongDialog() override;

    Mode mode() const { return m_mode; }
    bool isSaving() const { return m_isSaving; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* versionNameField() const { return m_versionName; }
    QLineEdit* songwritersField() const { return m_songwriters; }
    QLineEdit* bpmField() const { return m_bpm; }
    QPlainTextEdit* contentField() const { return m_content; }
    QComboBox* artistBox() const { return m_artistBox; }
    QComboBox* albumBox() const { return m_albumBox; }
    QComboBox* timeBox() const { return m_timeBox; }
    QLabel* keyLabel() const { return m_key; }
    PictureTile* pictureTile() const { return m_picture; }
    QPushButton* saveButton() const { return m_save; }
    SectionSequenceBuilder& builder() const { return *m_builder; }
    SequencePanel* sequencePanel() const { return m_sequencePanel; }
    QString selectedArtistId() const;
    QString selectedAlbumId() const;

    void transposeBy(int semitones);
    void selectArtist(const QString& id);
    void selectAlbum(const QString& id);
    void createNewAlbum();
    void openArrangementSettings();
    void save();
    // The record a save would write now (the form as it stands).
    models::Song record() const;

private:
    void fillAlbums();
    void updateKeyControls();
    void setSaving(bool saving);
    void showError(const QString& message);

    OnlineContext m_context;
    std::optional<models::Song> m_song;
    std::optional<QString> m_parentSongId;
    Mode m_mode;
    QString m_newId; // of a new song or version
    QLineEdit* m_title;
    QLineEdit* m_versionName = nullptr;
    QLineEdit* m_songwriters;
    QLineEdit* m_bpm;
    QPlainTextEdit* m_content;
    QComboBox* m_artistBox;
    QComboBox* m_albumBox;
    QComboBox* m_timeBox;
    QLabel* m_key;
    QPushButton* m_keyDown;
    QPushButton* m_keyUp;
    PictureTile* m_picture;
    QPushButton* m_save;
    SectionSequenceBuilder* m_builder;
    SequencePanel* m_sequencePanel;
    bool m_syncingContent = false;
    bool m_isSaving = false;
};

} // namespace orbek
