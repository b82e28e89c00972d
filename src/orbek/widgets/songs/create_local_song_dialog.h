#pragma once

#include "orbek/models/local_song.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbek {

class RecordImagePicker;
class SectionSequenceBuilder;
class SequencePanel;

// Creates or edits a local song: title, picture, artist and album (picked or created on the spot),
// songwriters, key (moved by transposing), tempo, time signature, copyright, the content with
// chords and section headers, and the arrangement. Closes with Accepted once the song is stored.
class CreateLocalSongDialog : public QDialog
{
    Q_OBJECT
public:
    CreateLocalSongDialog(SongsLibraryServices services, std::optional<LocalSong> song, QWidget* parent = nullptr);
    ~CreateLocalSongDialog() override;

    static bool open(QWidget* parent, SongsLibraryServices services, std::optional<LocalSong> song = std::nullopt);

    static inline const QStringList timeSignatures{QStringLiteral("4/4"), QStringLiteral("3/4"),
                                                   QStringLiteral("2/4"), QStringLiteral("6/8"),
                                                   QStringLiteral("9/8"), QStringLiteral("12/8")};

    bool isEditing() const { return m_song.has_value(); }
    bool isSaving() const { return m_isSaving; }
    SectionSequenceBuilder& builder() const { return *m_builder; }
    SequencePanel* sequencePanel() const { return m_sequencePanel; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* songwritersField() const { return m_songwriters; }
    QLineEdit* copyrightField() const { return m_copyright; }
    QLineEdit* bpmField() const { return m_bpm; }
    QPlainTextEdit* contentField() const { return m_content; }
    QComboBox* artistSelect() const { return m_artist; }
    QComboBox* albumSelect() const { return m_album; }
    QComboBox* timeSelect() const { return m_time; }
    QLabel* keyLabel() const { return m_key; }
    RecordImagePicker* picturePicker() const { return m_picture; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    void transposeBy(int semitones);
    void createNewArtist();
    void createNewAlbum();
    void save();

private:
    void initFromSong(const LocalSong& song);
    void fillArtists(const QString& selectedId);
    void fillAlbums(const QString& selectedId);
    void onArtistChosen(int index);
    void setSaving(bool saving);

    SongsLibraryServices m_services;
    std::optional<LocalSong> m_song;
    SectionSequenceBuilder* m_builder;
    QString m_artistName; // the name stored with the song, or of the chosen artist
    bool m_isSaving = false;
    bool m_syncingContent = false;

    RecordImagePicker* m_picture;
    QLineEdit* m_title;
    QComboBox* m_artist;
    QComboBox* m_album;
    QLineEdit* m_songwriters;
    QLabel* m_key;
    QLineEdit* m_bpm;
    QComboBox* m_time;
    QLineEdit* m_copyright;
    QPlainTextEdit* m_content;
    SequencePanel* m_sequencePanel;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace orbek
