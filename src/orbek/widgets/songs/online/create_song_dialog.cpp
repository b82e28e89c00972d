/*
 * Builds the song form in three columns (details, chord text, section sequence) and turns it into
 * a song record that is written online. The builder m_builder holds the content, key and sequence.
 * Typing feeds the text into it, and text it rewrites comes back to the editor, with
 * m_syncingContent stopping the echo. The mode is fixed at construction and decides which fields
 * are locked, what record() starts from and whether save() creates or updates. A save runs in
 * order: checks, picture upload if one was picked, record write, reload of the songs, accept. Its
 * callbacks hold a QPointer because the dialog may be gone when they run.
 */
#include "orbek/widgets/songs/online/create_song_dialog.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/song_repository.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/library_picture.h"
#include "orbek/utils/section_sequence_builder.h"
#include "orbek/widgets/dialogs/arrangement_settings_dialog.h"
#include "orbek/widgets/songs/online/create_album_dialog.h"
#include "orbek/widgets/songs/online/dialog_footer.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_tile.h"
#include "orbek/widgets/songs/sequence_panel.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

// The list is built once, on the first call. Its order is the order in the time box, so the first
// entry, 4/4, is what a new song starts with.
const QStringList& CreateSongDialog::timeSignatures()
{
    static const QStringList list{QStringLiteral("4/4"), QStringLiteral("3/4"), QStringLiteral("2/4"),
                                  QStringLiteral("6/8"), QStringLiteral("9/8"), QStringLiteral("12/8")};
    return list;
}

namespace {

// Disabling a parent also disables its children, so locking the album row covers both the box and
// its "+" button. The same pointer is returned so that the call can sit inside addWidget(). An
// unlocked widget is left as it was.
QWidget* locked(QWidget* widget, bool isLocked)
{
    if (isLocked) {
        widget->setEnabled(false);
        // The widget takes ownership of the effect, which also dims everything drawn inside it.
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.5);
        widget->setGraphicsEffect(effect);
    }
    return widget;
}

} // namespace

// The mode follows from the two optionals: no song means create, even if a parent id is passed; a
// song alone means edit; a song with a parent id means new version. The new id is drawn once here,
// so a second attempt after a failed save writes under the same id.
CreateSongDialog::CreateSongDialog(OnlineContext context, const std::optional<models::Song>& song,
                                   const std::optional<QString>& parentSongId, QWidget* parent)
    : QDialog(parent), m_context(context), m_song(song), m_parentSongId(song ? parentSongId : std::nullopt),
      m_mode(!song ? Mode::create : (parentSongId ? Mode::newVersion : Mode::edit)),
      m_newId(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_title(new QLineEdit(this)),
      m_songwriters(new QLineEdit(this)), m_bpm(new QLineEdit(this)), m_content(new QPlainTextEdit(this)),
      m_artistBox(new QComboBox(this)), m_albumBox(new QComboBox(this)), m_timeBox(new QComboBox(this)),
      m_key(new QLabel(this)), m_keyDown(new QPushButton(QStringLiteral("-"), this)),
      m_keyUp(new QPushButton(QStringLiteral("+"), this)),
      m_picture(new PictureTile(80, 80, false, QStringLiteral("\u266B"), this)), m_save(new QPushButton(this)),
      m_builder(new SectionSequenceBuilder(this))
{
    setObjectName("createSongDialog");
    const bool version = m_mode == Mode::newVersion;
    const QString title = m_mode == Mode::create ? QStringLiteral("Create Song")
                          : m_mode == Mode::edit ? QStringLiteral("Edit Song")
                                                 : QStringLiteral("Create Version");
    setWindowTitle(title);
    setModal(true);
    resize(850, 580);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text(title, this, 18, 600));
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    // Details
    auto* detailsScroll = new QScrollArea(this);
    detailsScroll->setWidgetResizable(true);
    detailsScroll->setFrameShape(QFrame::NoFrame);
    detailsScroll->setFixedWidth(280);
    auto* details = new QWidget(detailsScroll);
    auto* d = new QVBoxLayout(details);
    m_picture->setParent(details);
    if (song && song->avatarUrl && !song->avatarUrl->isEmpty())
        m_picture->showStored(m_context.images, *song->avatarUrl);
    d->addWidget(locked(m_picture, version));
    d->addWidget(text(QStringLiteral("Song Title"), details));
    m_title->setObjectName("songTitle");
    m_title->setPlaceholderText(QStringLiteral("e.g. Amazing Grace"));
    d->addWidget(locked(m_title, version));
    // The version name field exists only in this mode and stays null in the others, so save() and
    // record() touch it only after checking for newVersion.
    if (version) {
        m_versionName = new QLineEdit(details);
        m_versionName->setObjectName("versionName");
        m_versionName->setPlaceholderText(QStringLiteral("e.g. Acoustic, Live, Key of G"));
        d->addWidget(text(QStringLiteral("Version Name"), details));
        d->addWidget(m_versionName);
    }
    d->addWidget(text(QStringLiteral("Artist & Album"), details, 14, 600));
    d->addWidget(text(QStringLiteral("Artist"), details));
    m_artistBox->setObjectName("songArtist");
    m_artistBox->setPlaceholderText(QStringLiteral("Select Artist"));
    for (const models::Artist& a : m_context.cloud.artists())
        m_artistBox->addItem(a.name, a.id);
    // Index -1 means that no artist is chosen: the placeholder shows and selectedArtistId()
    // returns an empty string, which save() refuses.
    m_artistBox->setCurrentIndex(-1);
    d->addWidget(locked(m_artistBox, version));
    d->addWidget(text(QStringLiteral("Album"), details));
    auto* albumRow = new QWidget(details);
    auto* albumLayout = new QHBoxLayout(albumRow);
    albumLayout->setContentsMargins(0, 0, 0, 0);
    m_albumBox->setObjectName("songAlbum");
    m_albumBox->setPlaceholderText(QStringLiteral("Select Album"));
    m_albumBox->setParent(albumRow);
    albumLayout->addWidget(m_albumBox, 1);
    auto* newAlbum = new QPushButton(QStringLiteral("+"), albumRow);
    newAlbum->setObjectName("newAlbum");
    newAlbum->setFixedWidth(32);
    albumLayout->addWidget(newAlbum);
    d->addWidget(locked(albumRow, version));
    d->addWidget(text(QStringLiteral("Music Info"), details, 14, 600));
    d->addWidget(text(QStringLiteral("Songwriters"), details));
    m_songwriters->setObjectName("songwriters");
    m_songwriters->setPlaceholderText(QStringLiteral("e.g. John Newton"));
    d->addWidget(locked(m_songwriters, version));
    auto* music = new QHBoxLayout;
    auto* keyColumn = new QVBoxLayout;
    keyColumn->addWidget(text(QStringLiteral("Key"), details));
    auto* keyRow = new QHBoxLayout;
    m_keyDown->setObjectName("keyDown");
    m_keyUp->setObjectName("keyUp");
    m_key->setObjectName("songKey");
    m_keyDown->setFixedWidth(24);
    m_keyUp->setFixedWidth(24);
    keyRow->addWidget(m_keyDown);
    keyRow->addWidget(m_key);
    keyRow->addWidget(m_keyUp);
    keyColumn->addLayout(keyRow);
    music->addLayout(keyColumn);
    auto* bpmColumn = new QVBoxLayout;
    bpmColumn->addWidget(text(QStringLiteral("BPM"), details));
    m_bpm->setObjectName("bpm");
    m_bpm->setPlaceholderText(QStringLiteral("120"));
    bpmColumn->addWidget(m_bpm);
    music->addLayout(bpmColumn);
    auto* timeColumn = new QVBoxLayout;
    timeColumn->addWidget(text(QStringLiteral("Time"), details));
    m_timeBox->setObjectName("timeSignature");
    m_timeBox->addItems(timeSignatures());
    timeColumn->addWidget(m_timeBox);
    music->addLayout(timeColumn);
    d->addLayout(music);
    d->addStretch(1);
    // The scroll area gets the widget only after its layout is in place, since QScrollArea does
    // not show a widget whose layout is added later.
    detailsScroll->setWidget(details);
    columns->addWidget(detailsScroll);

    // Content
    auto* contentColumn = new QVBoxLayout;
    contentColumn->addWidget(text(QStringLiteral("Lyrics & Chords"), this, 14, 600));
    contentColumn->addWidget(
        text(QStringLiteral("Use ChordPro format. Example:\n[Intro]\nD Bm G A"), this, 12, 400, muted()));
    m_content->setObjectName("songContent");
    m_content->setPlaceholderText(QStringLiteral("Enter song content here..."));
    QFont mono = m_content->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt fall back to another fixed-width font where no family called
    // "monospace" exists.
    mono.setStyleHint(QFont::Monospace);
    m_content->setFont(mono);
    contentColumn->addWidget(m_content, 1);
    columns->addLayout(contentColumn, 1);

    // Sequence
    auto* sequenceColumn = new QVBoxLayout;
    auto* sequenceHead = new QHBoxLayout;
    sequenceHead->addWidget(text(QStringLiteral("Sequence"), this, 14, 600));
    sequenceHead->addStretch(1);
    auto* settings = new QPushButton(QStringLiteral("\u2699"), this);
    settings->setObjectName("arrangementSettings");
    settings->setFixedWidth(28);
    sequenceHead->addWidget(settings);
    sequenceColumn->addLayout(sequenceHead);
    // The panel works on the same builder as the editor, so sequence changes made there are what
    // record() reads through sequenceText().
    m_sequencePanel = new SequencePanel(*m_builder, m_context.arrangements, this);
    sequenceColumn->addWidget(m_sequencePanel, 1);
    columns->addLayout(sequenceColumn);

    addDialogFooter(this, layout, m_save, QStringLiteral("saveSong"));
    // Gives the save button its first label, which depends on the mode, and enables it.
    setSaving(false);

    connect(m_save, &QPushButton::clicked, this, &CreateSongDialog::save);
    connect(m_keyDown, &QPushButton::clicked, this, [this] { transposeBy(-1); });
    connect(m_keyUp, &QPushButton::clicked, this, [this] { transposeBy(1); });
    connect(newAlbum, &QPushButton::clicked, this, &CreateSongDialog::createNewAlbum);
    connect(settings, &QPushButton::clicked, this, &CreateSongDialog::openArrangementSettings);
    // activated fires only when the user picks an entry, not on setCurrentIndex(). That is why
    // selectArtist() repeats these two steps itself.
    connect(m_artistBox, &QComboBox::activated, this, [this] {
        // Another artist clears the album.
        fillAlbums();
        m_albumBox->setCurrentIndex(-1);
    });
    // Text that came from the builder is not sent back to it, but the key controls are refreshed
    // in both cases, because the text may have become blank or stopped being blank.
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncingContent)
            m_builder->setContent(m_content->toPlainText());
        updateKeyControls();
    });
    connect(m_builder, &SectionSequenceBuilder::contentRewritten, this, [this](const QString& content) {
        // With equal text the editor is left alone: setPlainText() would throw away the cursor
        // position and the undo history, for instance in the middle of typing.
        if (m_content->toPlainText() == content)
            return;
        m_syncingContent = true;
        m_content->setPlainText(content);
        m_syncingContent = false;
    });
    connect(m_builder, &SectionSequenceBuilder::changed, this, &CreateSongDialog::updateKeyControls);
    connect(&m_context.arrangements, &ArrangementService::changed, this, [this] { update(); });

    // Runs before any artist is chosen, so the box starts with the albums of all artists.
    fillAlbums();
    if (song) {
        m_title->setText(song->title);
        m_songwriters->setText(song->songwriters.value_or(QString()));
        m_bpm->setText(song->bpm ? QString::number(*song->bpm) : QString());
        m_timeBox->setCurrentText(song->timeSignature.value_or(QStringLiteral("4/4")));
        // The builder is loaded first and the editor then shows the builder's content, not
        // song->content directly. The flag keeps that text from going back through setContent()
        // right after key and sequence were loaded with it.
        m_builder->loadSong(song->content, song->key, song->sequence);
        m_syncingContent = true;
        m_content->setPlainText(m_builder->content());
        m_syncingContent = false;
        // The artist is selected only if the cloud list has it, and the album only together with
        // its artist. The artist must come first, because selectArtist() narrows the album list
        // and clears the album.
        if (song->artistId && m_artistBox->findData(*song->artistId) >= 0) {
            selectArtist(*song->artistId);
            if (song->albumId)
                selectAlbum(*song->albumId);
        }
    }
    // Needed for a new song, where no text change has yet run this and the transpose buttons must
    // start out disabled.
    updateKeyControls();
}

CreateSongDialog::~CreateSongDialog() = default;

QString CreateSongDialog::selectedArtistId() const
{
    return m_artistBox->currentIndex() < 0 ? QString() : m_artistBox->currentData().toString();
}

QString CreateSongDialog::selectedAlbumId() const
{
    return m_albumBox->currentIndex() < 0 ? QString() : m_albumBox->currentData().toString();
}

// An id that is not in the box makes findData() return -1, which clears the selection and makes
// fillAlbums() list the albums of all artists.
void CreateSongDialog::selectArtist(const QString& id)
{
    m_artistBox->setCurrentIndex(m_artistBox->findData(id));
    fillAlbums();
    m_albumBox->setCurrentIndex(-1);
}

// Finds only albums listed for the current artist; any other id leaves the box without a
// selection.
void CreateSongDialog::selectAlbum(const QString& id)
{
    m_albumBox->setCurrentIndex(m_albumBox->findData(id));
}

// Refills the box with the selected artist's albums, or with all albums when no artist is
// selected. The chosen album is remembered by id, because clear() drops it and its index may
// differ afterwards. If it is not in the new list, findData() gives -1 and nothing is selected.
void CreateSongDialog::fillAlbums()
{
    const QString keep = selectedAlbumId();
    const QString artist = selectedArtistId();
    m_albumBox->clear();
    for (const models::Album& a : m_context.cloud.albums()) {
        if (artist.isEmpty() || a.artistId == artist)
            m_albumBox->addItem(a.name, a.id);
    }
    m_albumBox->setCurrentIndex(keep.isEmpty() ? -1 : m_albumBox->findData(keep));
}

// Text made only of whitespace counts as empty: the transpose buttons are then disabled and the
// key turns grey, though the builder's key is still shown.
void CreateSongDialog::updateKeyControls()
{
    const bool hasContent = !m_content->toPlainText().trimmed().isEmpty();
    m_keyDown->setEnabled(hasContent);
    m_keyUp->setEnabled(hasContent);
    m_key->setText(m_builder->selectedKey());
    m_key->setStyleSheet(hasContent ? "color: white; font-weight: 600;" : "color: grey; font-weight: 600;");
}

// The public entry point repeats the blank check, since callers other than the disabled buttons
// can reach it. The editor is not written here; rewritten text arrives through the
// contentRewritten handler.
void CreateSongDialog::transposeBy(int semitones)
{
    if (m_content->toPlainText().trimmed().isEmpty())
        return;
    m_builder->transposeBy(semitones);
    updateKeyControls();
}

void CreateSongDialog::createNewAlbum()
{
    // Stays empty when no artist is selected, and the album dialog then opens without one.
    std::optional<models::Artist> artist;
    for (const models::Artist& a : m_context.cloud.artists()) {
        if (a.id == selectedArtistId())
            artist = a;
    }
    // This dialog can be destroyed while the album dialog is open, so self is tested before a
    // member is used again.
    QPointer<CreateSongDialog> self(this);
    const bool saved = execOwned(new CreateAlbumDialog(m_context, std::nullopt, artist, this)) == QDialog::Accepted;
    if (!self || !saved)
        return;
    // The list is refilled only after the albums have been fetched again. fillAlbums() keeps the
    // earlier choice, so the new album is offered but not selected.
    whenFinished(this, m_context.cloud.fetchAlbums(), [this](QFuture<void>) { fillAlbums(); });
}

void CreateSongDialog::openArrangementSettings()
{
    execOwned(
        new ArrangementSettingsDialog(m_context.arrangements, m_context.fonts, m_builder->availableSections(), this));
}

// m_isSaving blocks a second save() and the disabled button shows it. A failed save resets both; a
// successful one leaves them set, as the dialog closes.
void CreateSongDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    const QString label = m_mode == Mode::create ? QStringLiteral("Create Song")
                          : m_mode == Mode::edit ? QStringLiteral("Save Changes")
                                                 : QStringLiteral("Create Version");
    m_save->setText(saving ? QStringLiteral("\u25CC ") + label : label);
}

void CreateSongDialog::showError(const QString& message)
{
    showMessage(this, QStringLiteral("Error"), message);
}

// Reads the form without changing anything, so it can be called at any time and does not validate.
// The first part picks the base record by mode; the second overwrites the fields that the form
// shows, in all modes.
models::Song CreateSongDialog::record() const
{
    models::Song s;
    if (m_mode == Mode::edit) {
        s = *m_song; // keeps copyright, contributor, claimed-by, parent and version name
    } else if (m_mode == Mode::newVersion) {
        s.id = m_newId;
        s.parentSongId = m_parentSongId;
        s.versionName = m_versionName->text().trimmed();
        // The picture tile is locked for a version, so the picture of the starting song is carried
        // over.
        s.avatarUrl = m_song->avatarUrl;
        s.status = m_song->status.isEmpty() ? QStringLiteral("approved") : m_song->status;
    } else {
        s.id = m_newId;
        s.status = QStringLiteral("approved");
    }
    if (m_mode == Mode::edit && s.status.isEmpty())
        s.status = QStringLiteral("approved");
    s.title = m_title->text().trimmed();
    s.artistId = selectedArtistId();
    s.artist = m_artistBox->currentIndex() < 0 ? QString() : m_artistBox->currentText();
    const QString album = selectedAlbumId();
    // No album is stored as an absent value rather than as an empty id.
    s.albumId = album.isEmpty() ? std::nullopt : std::optional(album);
    s.content = m_content->toPlainText().trimmed();
    s.key = m_builder->selectedKey();
    s.songwriters = m_songwriters->text().trimmed();
    bool isNumber = false;
    // Only a whole number is kept: " 120 " gives 120, while an empty field, "72.5" or "fast" fails
    // to parse and leaves the tempo unset.
    const qint64 bpm = m_bpm->text().trimmed().toLongLong(&isNumber);
    s.bpm = isNumber ? std::optional(bpm) : std::nullopt;
    s.timeSignature = m_timeBox->currentText();
    s.sequence = m_builder->sequenceText().trimmed();
    return s;
}

// Returns before the network work has finished; the outcome shows as the dialog closing with
// Accepted or as an error message with the form still open. Each failed check returns before
// setSaving(true), so the form stays usable.
void CreateSongDialog::save()
{
    if (m_isSaving)
        return;
    qCDebug(lcCloud).noquote() << "DEBUG _save: start";
    if (m_title->text().isEmpty()) {
        showError(QStringLiteral("Please enter a title."));
        return;
    }
    if (selectedArtistId().isEmpty()) {
        showError(QStringLiteral("Please select an artist."));
        return;
    }
    if (m_mode == Mode::newVersion && m_versionName->text().trimmed().isEmpty()) {
        showError(QStringLiteral("Please enter a version name."));
        return;
    }
    // The picture is checked with the form, before anything is uploaded.
    std::optional<LibraryPicture> picture;
    // A version ignores the picture tile, since its picture comes from the starting song.
    if (m_mode != Mode::newVersion && !m_picture->pickedPath().isEmpty()) {
        try {
            picture = LibraryPicture::load(m_picture->pickedPath());
        } catch (const LibraryPicture::Error& error) {
            showError(QStringLiteral("Failed to save song: ") + error.message());
            return;
        }
    }
    setSaving(true);
    // The record is taken once, here. Edits made in the form while the upload or write is running
    // do not reach it.
    models::Song song = record();
    qCDebug(lcCloud).noquote() << "DEBUG _save: song " + song.id + (m_mode == Mode::edit ? " (edit)" : " (new)");

    QPointer<CreateSongDialog> self(this);
    // Shared by the upload and the write. The error is logged even if the dialog is gone; only the
    // message and the button reset need it alive.
    auto fail = [self](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "ERROR _save: Failed to save song: " + describe(error);
        if (!self)
            return;
        self->setSaving(false);
        self->showError(QStringLiteral("Failed to save song: ") + describe(error));
    };
    SongRepository repository(m_context.client);
    // The chain below uses the cloud state as its context instead of the dialog, so its steps must
    // not touch the dialog without testing self.
    CloudState* cloud = &m_context.cloud;
    const bool edit = m_mode == Mode::edit;
    // Holds its own copies of the repository and the song, because it may run after save() has
    // returned. It is mutable as it sets the picture URL in its copy.
    auto write = [self, repository, song, edit, cloud, fail](const std::optional<QString>& pictureUrl) mutable {
        // Without a newly uploaded picture the record keeps the URL that record() gave it.
        if (pictureUrl)
            song.avatarUrl = *pictureUrl;
        qCDebug(lcCloud).noquote() << "DEBUG _save: record " + QString::fromStdString(song.toJson().dump());
        qCDebug(lcCloud).noquote() << (edit ? "DEBUG _save: updateSong" : "DEBUG _save: createSong");
        QFuture<void> call = edit ? repository.updateSong(song) : repository.createSong(song);
        whenDone(
            cloud, call,
            [self, cloud] {
                qCDebug(lcCloud).noquote() << "DEBUG _save: saved; reloading songs";
                // The dialog is accepted only after the reload has finished, so the opener does
                // not get Accepted while the fetch is still running. The future's result is not
                // looked at.
                whenFinished(cloud, cloud->fetchSongs(), [self](QFuture<void>) {
                    if (self)
                        self->accept();
                });
            },
            fail);
    };
    if (!picture) {
        write(std::nullopt);
        return;
    }
    // The upload has to come first because the record stores the URL it returns. If it fails, fail
    // runs and no record is written. The current time in milliseconds goes into the object name.
    whenDone(
        cloud,
        repository.uploadSongImage(picture->bytes(), picture->uniqueObjectName(QDateTime::currentMSecsSinceEpoch())),
        [write](const QUrl& url) mutable { write(url.toString()); }, fail);
}

} // namespace orbek
