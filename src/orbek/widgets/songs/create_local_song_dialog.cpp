/*
 * Joins a song form, a ChordPro text field and a sequence panel around one SectionSequenceBuilder,
 * and saves the result through the song service. Typed text goes to the builder, text rewritten by
 * the builder comes back to the field, and m_syncingContent keeps the two from answering each
 * other; key and sequence are read from the builder when saving. The album list depends on the
 * chosen artist, so the artist box has to be filled first. m_artistName holds the name for a song
 * whose artist is not selected in the box. save() collects everything at once and either creates a
 * draft or updates a copy of m_song.
 */
#include "orbek/widgets/songs/create_local_song_dialog.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/utils/section_sequence_builder.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/local_record_form.h"
#include "orbek/widgets/songs/record_image_picker.h"
#include "orbek/widgets/songs/sequence_panel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

using local_record_form::fieldLabel;
using local_record_form::heading;
using local_record_form::nonEmpty;

QFrame* vline(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #27272A;"));
    return line;
}

} // namespace

// The builder is made in the initialiser list because the sequence panel below takes a reference
// to it. The widgets come next, then the signal connections, and the stored song last, since
// loading it relies on both.
CreateLocalSongDialog::CreateLocalSongDialog(SongsLibraryServices services, std::optional<LocalSong> song,
                                             QWidget* parent)
    : QDialog(parent), m_services(services), m_song(std::move(song)), m_builder(new SectionSequenceBuilder(this))
{
    setObjectName(QStringLiteral("createLocalSongDialog"));
    setWindowTitle(isEditing() ? QStringLiteral("Edit Song") : QStringLiteral("Create Local Song"));
    setModal(true);
    setFixedSize(850, 580);
    // The id selector keeps the border on the dialog itself; a bare border rule would also apply
    // to the child widgets.
    setStyleSheet(QStringLiteral("#createLocalSongDialog { border: 1px solid #3F3F46; }"));
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* title = heading(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title, 1);
    QPushButton* down = library_dialogs::outlineButton(QStringLiteral("−"), this);
    down->setObjectName(QStringLiteral("transposeDown"));
    QPushButton* up = library_dialogs::outlineButton(QStringLiteral("+"), this);
    up->setObjectName(QStringLiteral("transposeUp"));
    header->addWidget(down);
    header->addWidget(fieldLabel(QStringLiteral("Transpose"), this));
    header->addWidget(up);
    layout->addLayout(header);
    connect(down, &QPushButton::clicked, this, [this] { transposeBy(-1); });
    connect(up, &QPushButton::clicked, this, [this] { transposeBy(1); });

    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    // The form.
    auto* formScroll = new QScrollArea(this);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(formScroll);
    auto* formLayout = new QVBoxLayout(form);
    formScroll->setWidget(form);
    auto* top = new QHBoxLayout;
    m_picture = new RecordImagePicker(RecordImagePicker::Shape::square, QSize(80, 80), QStringLiteral("♪"), form);
    top->addWidget(m_picture);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->addWidget(fieldLabel(QStringLiteral("Song Title *"), form));
    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("songTitle"));
    m_title->setPlaceholderText(QStringLiteral("e.g. Amazing Grace"));
    titleColumn->addWidget(m_title);
    top->addLayout(titleColumn, 1);
    formLayout->addLayout(top);

    formLayout->addWidget(heading(QStringLiteral("Artist & Album"), form));
    formLayout->addWidget(fieldLabel(QStringLiteral("Artist"), form));
    auto* artistRow = new QHBoxLayout;
    m_artist = new QComboBox(form);
    m_artist->setObjectName(QStringLiteral("songArtist"));
    m_artist->setPlaceholderText(QStringLiteral("Select Artist"));
    artistRow->addWidget(m_artist, 1);
    QPushButton* newArtist = library_dialogs::outlineButton(QStringLiteral("+"), form);
    newArtist->setObjectName(QStringLiteral("newArtist"));
    artistRow->addWidget(newArtist);
    formLayout->addLayout(artistRow);
    formLayout->addWidget(fieldLabel(QStringLiteral("Album"), form));
    auto* albumRow = new QHBoxLayout;
    m_album = new QComboBox(form);
    m_album->setObjectName(QStringLiteral("songAlbum"));
    m_album->setPlaceholderText(QStringLiteral("Select Album"));
    albumRow->addWidget(m_album, 1);
    QPushButton* newAlbum = library_dialogs::outlineButton(QStringLiteral("+"), form);
    newAlbum->setObjectName(QStringLiteral("newAlbum"));
    albumRow->addWidget(newAlbum);
    formLayout->addLayout(albumRow);
    connect(newArtist, &QPushButton::clicked, this, &CreateLocalSongDialog::createNewArtist);
    connect(newAlbum, &QPushButton::clicked, this, &CreateLocalSongDialog::createNewAlbum);

    formLayout->addWidget(heading(QStringLiteral("Music Info"), form));
    formLayout->addWidget(fieldLabel(QStringLiteral("Songwriters"), form));
    m_songwriters = new QLineEdit(form);
    m_songwriters->setObjectName(QStringLiteral("songSongwriters"));
    m_songwriters->setPlaceholderText(QStringLiteral("e.g. Writer names"));
    formLayout->addWidget(m_songwriters);
    auto* music = new QHBoxLayout;
    auto* keyColumn = new QVBoxLayout;
    keyColumn->addWidget(fieldLabel(QStringLiteral("Key"), form));
    auto* keyRow = new QHBoxLayout;
    QPushButton* keyDown = library_dialogs::outlineButton(QStringLiteral("-"), form);
    keyDown->setObjectName(QStringLiteral("keyDown"));
    // "C" is a first text that the end of the constructor replaces with the builder's key.
    m_key = new QLabel(QStringLiteral("C"), form);
    m_key->setObjectName(QStringLiteral("songKey"));
    m_key->setAlignment(Qt::AlignCenter);
    QFont keyFont = m_key->font();
    keyFont.setBold(true);
    m_key->setFont(keyFont);
    QPushButton* keyUp = library_dialogs::outlineButton(QStringLiteral("+"), form);
    keyUp->setObjectName(QStringLiteral("keyUp"));
    keyRow->addWidget(keyDown);
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(keyUp);
    keyColumn->addLayout(keyRow);
    music->addLayout(keyColumn, 2);
    // The same action as the transpose buttons in the header: the key cannot be changed without
    // going through the builder.
    connect(keyDown, &QPushButton::clicked, this, [this] { transposeBy(-1); });
    connect(keyUp, &QPushButton::clicked, this, [this] { transposeBy(1); });
    auto* bpmColumn = new QVBoxLayout;
    bpmColumn->addWidget(fieldLabel(QStringLiteral("BPM"), form));
    m_bpm = new QLineEdit(form);
    m_bpm->setObjectName(QStringLiteral("songBpm"));
    // Just a hint: a field left empty is saved as no tempo, not as 120.
    m_bpm->setPlaceholderText(QStringLiteral("120"));
    bpmColumn->addWidget(m_bpm);
    music->addLayout(bpmColumn, 1);
    auto* timeColumn = new QVBoxLayout;
    timeColumn->addWidget(fieldLabel(QStringLiteral("Time"), form));
    m_time = new QComboBox(form);
    m_time->setObjectName(QStringLiteral("songTime"));
    // No placeholder is set, so the box starts on the first entry, and a new song gets that one
    // unless the user picks another.
    m_time->addItems(timeSignatures);
    timeColumn->addWidget(m_time);
    music->addLayout(timeColumn, 1);
    formLayout->addLayout(music);
    formLayout->addWidget(fieldLabel(QStringLiteral("Copyright"), form));
    m_copyright = new QLineEdit(form);
    m_copyright->setObjectName(QStringLiteral("songCopyright"));
    m_copyright->setPlaceholderText(QStringLiteral("© 2024 ..."));
    formLayout->addWidget(m_copyright);
    formLayout->addStretch(1);
    // The form and the content share the free width 3 to 5, as far as their minimum sizes allow:
    // of 640 pixels the form gets 240 and the content 400. The panel has no stretch factor and
    // keeps to its own width.
    columns->addWidget(formScroll, 3);
    columns->addWidget(vline(this));

    // The content.
    auto* contentColumn = new QVBoxLayout;
    contentColumn->addWidget(heading(QStringLiteral("Lyrics & Chords"), this));
    auto* note = new QLabel(QStringLiteral("Use ChordPro format. Example:\n[Intro]\nD Bm G A"), this);
    note->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
    contentColumn->addWidget(note);
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("songContent"));
    m_content->setPlaceholderText(QStringLiteral("Enter song content here..."));
    QFont mono(QStringLiteral("Roboto Mono"));
    // Lets Qt fall back to another fixed-width font where Roboto Mono is not installed; chords
    // line up with the lyrics below them just in such a font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_content->setFont(mono);
    contentColumn->addWidget(m_content, 1);
    columns->addLayout(contentColumn, 5);
    columns->addWidget(vline(this));

    m_sequencePanel = new SequencePanel(*m_builder, m_services.arrangement, this);
    columns->addWidget(m_sequencePanel);

    const local_record_form::Footer footer =
        local_record_form::addFooter(this, layout, isEditing(), QStringLiteral("Create Song"));
    m_cancel = footer.cancel;
    m_save = footer.save;
    connect(m_save, &QPushButton::clicked, this, &CreateLocalSongDialog::save);

    // The content field and the builder stay in step both ways.
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncingContent)
            m_builder->setContent(m_content->toPlainText());
    });
    connect(m_builder, &SectionSequenceBuilder::contentRewritten, this, [this](const QString& content) {
        // setPlainText() resets the cursor and the undo history, so a text that already matches is
        // left alone.
        if (m_content->toPlainText() == content)
            return;
        // textChanged is emitted inside setPlainText(), so raising the flag around that one call
        // is enough.
        m_syncingContent = true;
        m_content->setPlainText(content);
        m_syncingContent = false;
    });
    connect(m_builder, &SectionSequenceBuilder::changed, this, [this] { m_key->setText(m_builder->selectedKey()); });
    // activated is emitted for a choice by the user and not for setCurrentIndex(). With
    // currentIndexChanged, each refill of the box would run onArtistChosen() and drop the selected
    // album.
    connect(m_artist, &QComboBox::activated, this, &CreateLocalSongDialog::onArtistChosen);

    if (m_song) {
        initFromSong(*m_song);
    } else {
        // With no artist selected, fillAlbums() leaves the album list empty.
        fillArtists(QString());
        fillAlbums(QString());
    }
    // Sets the label for both modes, whether or not the builder has emitted changed by now.
    m_key->setText(m_builder->selectedKey());
}

CreateLocalSongDialog::~CreateLocalSongDialog() = default;

bool CreateLocalSongDialog::open(QWidget* parent, SongsLibraryServices services, std::optional<LocalSong> song)
{
    return library_dialogs::execOwned(new CreateLocalSongDialog(services, std::move(song), parent)) ==
           QDialog::Accepted;
}

void CreateLocalSongDialog::initFromSong(const LocalSong& song)
{
    m_title->setText(song.title);
    // Kept apart from the box because a song can name an artist that is not in the library; save()
    // falls back to this name when nothing is selected.
    m_artistName = song.artist;
    m_songwriters->setText(song.songwriters.value_or(QString()));
    m_copyright->setText(song.copyright.value_or(QString()));
    m_bpm->setText(song.bpm ? QString::number(*song.bpm) : QString());
    // A song without a signature shows as 4/4, and as save() writes the text of the box, saving
    // stores 4/4. An unlisted signature has to be added before setCurrentText(), which ignores
    // unknown texts.
    const QString time = song.timeSignature.value_or(QStringLiteral("4/4"));
    if (m_time->findText(time) < 0)
        m_time->addItem(time); // a stored signature outside the choices stays as it is
    m_time->setCurrentText(time);
    // The flag holds back setContent() here, because loadSong() gives the builder content, key and
    // sequence together.
    m_syncingContent = true;
    m_content->setPlainText(song.content);
    m_syncingContent = false;
    m_builder->loadSong(song.content, song.key, song.sequence);
    // An id that the service does not know becomes an empty one, which means no selection. The
    // artists come first, since fillAlbums() reads the current artist from the box.
    fillArtists(song.artistId && m_services.artists.getArtistById(*song.artistId) ? *song.artistId : QString());
    fillAlbums(song.albumId && m_services.albums.getAlbumById(*song.albumId) ? *song.albumId : QString());
    // A picture file that is gone is not loaded; the picker then stays empty and save() leaves the
    // stored path as it was.
    if (song.avatarPath && QFileInfo(*song.avatarPath).isFile())
        m_picture->setFile(*song.avatarPath);
}

// Rebuilds the list from the service, so an artist just made by createNewArtist() appears in it.
// An empty or unknown id ends in index -1, the placeholder.
void CreateLocalSongDialog::fillArtists(const QString& selectedId)
{
    m_artist->clear();
    for (const LocalArtist& artist : m_services.artists.artists())
        m_artist->addItem(artist.name, artist.id);
    m_artist->setCurrentIndex(selectedId.isEmpty() ? -1 : m_artist->findData(selectedId));
}

// Lists the albums of the artist selected in the box, and none without an artist. An empty
// selectedId leaves the album unselected.
void CreateLocalSongDialog::fillAlbums(const QString& selectedId)
{
    m_album->clear();
    if (m_artist->currentIndex() >= 0) {
        for (const LocalAlbum& album : m_services.albums.getAlbumsForArtist(m_artist->currentData().toString()))
            m_album->addItem(album.name, album.id);
    }
    // Suppose the chosen artist has three albums and the song's album belongs to someone else:
    // findData() gives -1, the album is looked up by id and appended as the fourth entry, and
    // index becomes 3. If the service does not know the id either, index stays -1.
    int index = selectedId.isEmpty() ? -1 : m_album->findData(selectedId);
    if (index < 0 && !selectedId.isEmpty()) {
        // The stored album of another (or no) artist still shows as the song's album.
        if (const std::optional<LocalAlbum> album = m_services.albums.getAlbumById(selectedId)) {
            m_album->addItem(album->name, album->id);
            index = m_album->count() - 1;
        }
    }
    m_album->setCurrentIndex(index);
}

void CreateLocalSongDialog::onArtistChosen(int index)
{
    if (index < 0)
        return;
    // The remembered name follows the choice. The album is cleared because the list now belongs to
    // another artist.
    m_artistName = m_artist->itemText(index);
    fillAlbums(QString());
}

// The builder does the work; text it rewrites returns through contentRewritten. The label is read
// back from the builder instead of being worked out here, so the two cannot differ.
void CreateLocalSongDialog::transposeBy(int semitones)
{
    m_builder->transposeBy(semitones);
    m_key->setText(m_builder->selectedKey());
}

void CreateLocalSongDialog::createNewArtist()
{
    // The prompt waits for the user, and the dialog can be destroyed in the meantime. The pointer
    // turns null in that case, and it is tested first, before a member is used.
    QPointer<CreateLocalSongDialog> self(this);
    const std::optional<QString> name =
        library_dialogs::promptText(this, QStringLiteral("New Artist"), QStringLiteral("Artist / Band name"));
    if (!self || !name || name->trimmed().isEmpty())
        return;
    whenDone(
        this, m_services.artists.createArtist(name->trimmed()),
        [this](const LocalArtist& artist) {
            // The new artist has to be selected before fillAlbums() runs, as that reads the box.
            // The name is set by hand because selecting in code does not emit activated.
            fillArtists(artist.id);
            m_artistName = artist.name;
            fillAlbums(QString());
        },
        [this](const std::exception_ptr& error) {
            library_dialogs::showError(this, QStringLiteral("Failed to create artist: ") +
                                                 userMessageOf(error, QStringLiteral("unknown error")));
        });
}

void CreateLocalSongDialog::createNewAlbum()
{
    // An album is created under an artist id, so one has to be selected in the box; a name kept in
    // m_artistName alone is not enough.
    if (m_artist->currentIndex() < 0) {
        library_dialogs::showError(this, QStringLiteral("Please select an artist first."));
        return;
    }
    // Read before the prompt, so the album goes to the artist selected at the click.
    const QString artistId = m_artist->currentData().toString();
    QPointer<CreateLocalSongDialog> self(this);
    const std::optional<QString> name =
        library_dialogs::promptText(this, QStringLiteral("New Album"), QStringLiteral("Album name"));
    if (!self || !name || name->trimmed().isEmpty())
        return;
    // On success the list is rebuilt for the current artist with the new album selected.
    whenDone(
        this, m_services.albums.createAlbum(artistId, name->trimmed()),
        [this](const LocalAlbum& album) { fillAlbums(album.id); },
        [this](const std::exception_ptr& error) {
            library_dialogs::showError(this, QStringLiteral("Failed to create album: ") +
                                                 userMessageOf(error, QStringLiteral("unknown error")));
        });
}

// Cancel is locked together with the save button, so that it cannot close the dialog while the
// service is at work.
void CreateLocalSongDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    library_dialogs::showSpinner(m_save, saving,
                                 local_record_form::saveText(isEditing(), QStringLiteral("Create Song")));
}

// Checks the title, then reads all values before the asynchronous call, so later edits in the form
// do not reach the record being saved.
void CreateLocalSongDialog::save()
{
    if (m_isSaving)
        return;
    if (m_title->text().trimmed().isEmpty()) {
        library_dialogs::showError(this, QStringLiteral("Please enter a title."));
        return;
    }
    setSaving(true);

    const QString title = m_title->text().trimmed();
    // A selected artist supplies both name and id. Without a selection the remembered name is
    // saved with no id, so a song by an unlisted artist keeps its credit.
    const QString artist = m_artist->currentIndex() >= 0 ? m_artist->currentText().trimmed() : m_artistName.trimmed();
    const QString content = m_content->toPlainText().trimmed();
    const std::optional<QString> artistId =
        m_artist->currentIndex() >= 0 ? std::optional<QString>(m_artist->currentData().toString()) : std::nullopt;
    const std::optional<QString> albumId =
        m_album->currentIndex() >= 0 ? std::optional<QString>(m_album->currentData().toString()) : std::nullopt;
    // "72" gives 72, while an empty field or "72.5" fails to parse as a whole number and is saved
    // as no tempo.
    bool ok = false;
    const qint64 bpmValue = m_bpm->text().trimmed().toLongLong(&ok);
    const std::optional<qint64> bpm = ok ? std::optional<qint64>(bpmValue) : std::nullopt;
    // The path goes to the song service as it stands; this dialog makes no copy of the picture.
    const std::optional<QString> picture =
        m_picture->file().isEmpty() ? std::nullopt : std::optional<QString>(m_picture->file());

    QFuture<void> stored;
    if (!m_song) {
        LocalSongDraft draft{.title = title,
                             .artist = artist,
                             .content = content,
                             .key = m_builder->selectedKey(),
                             .bpm = bpm,
                             .copyright = nonEmpty(m_copyright->text()),
                             .sequence = nonEmpty(m_builder->sequenceText()),
                             .songwriters = nonEmpty(m_songwriters->text()),
                             .timeSignature = m_time->currentText(),
                             .albumId = albumId,
                             .artistId = artistId,
                             .avatarPath = picture};
        // The created song is dropped to give the same QFuture<void> as the update. If creation
        // fails, then() skips the lambda and passes the exception on, so the error handler below
        // still gets it.
        stored = m_services.songs.createSong(draft).then([](const LocalSong&) {});
    } else {
        // Every value replaces the stored one, so an emptied field clears it; the id, creation
        // time, reflow breaks and (without a new picture) the picture stay.
        LocalSong song = *m_song;
        song.title = title;
        song.artist = artist;
        song.content = content;
        song.key = m_builder->selectedKey();
        song.artistId = artistId;
        song.albumId = albumId;
        song.songwriters = nonEmpty(m_songwriters->text());
        song.copyright = nonEmpty(m_copyright->text());
        song.bpm = bpm;
        song.timeSignature = m_time->currentText();
        // An empty sequence is stored as absent.
        song.sequence = nonEmpty(m_builder->sequenceText());
        if (picture)
            song.avatarPath = picture;
        // Set here for an edited song; the draft above carries no time.
        song.updatedAt = QDateTime::currentDateTime();
        stored = m_services.songs.updateSong(song);
    }
    // One pair of handlers serves both modes. Each lowers the saving state first: success then
    // closes the dialog, while failure leaves it open with the input for another try.
    whenDone(
        this, stored,
        [this] {
            setSaving(false);
            accept();
        },
        [this](const std::exception_ptr& error) {
            setSaving(false);
            library_dialogs::showError(this, QStringLiteral("Failed to save song: ") +
                                                 userMessageOf(error, QStringLiteral("unknown error")));
        });
}

} // namespace orbek
