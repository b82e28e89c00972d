/*
 * Builds the modal form for one album and turns its fields into a LocalAlbum record that goes to
 * the album service. Saving runs as a chain: save() checks the name and copies a newly picked
 * cover, store() builds the record and hands it over, and fail() is the error exit of both
 * asynchronous steps. m_album chooses the mode throughout: when it is set, its id, creation time,
 * extra keys and, without a new cover, its cover path go into the new record. m_isSaving is up for
 * the length of the chain and keeps a second save from starting.
 */
#include "orbek/widgets/songs/create_local_album_dialog.h"

#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/library_image_files.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/local_record_form.h"
#include "orbek/widgets/songs/record_image_picker.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace orbek {

namespace {

using local_record_form::fieldLabel;
using local_record_form::heading;
using local_record_form::nonEmpty;

} // namespace

CreateLocalAlbumDialog::CreateLocalAlbumDialog(SongsLibraryServices services, std::optional<LocalAlbum> album,
                                               QWidget* parent)
    : QDialog(parent), m_services(services), m_album(std::move(album))
{
    setObjectName(QStringLiteral("createLocalAlbumDialog"));
    setWindowTitle(isEditing() ? QStringLiteral("Edit Album") : QStringLiteral("Create Album"));
    setModal(true);
    setFixedWidth(600);
    auto* layout = new QVBoxLayout(this);
    auto* title = heading(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    layout->addWidget(heading(QStringLiteral("Visual Identity"), this));

    auto* identity = new QHBoxLayout;
    m_cover = new RecordImagePicker(RecordImagePicker::Shape::square, QSize(100, 100), QStringLiteral("◉"), this);
    identity->addWidget(m_cover, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout;
    fields->addWidget(fieldLabel(QStringLiteral("Album Name"), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("albumName"));
    m_name->setPlaceholderText(QStringLiteral("e.g. Zion"));
    fields->addWidget(m_name);
    fields->addWidget(fieldLabel(QStringLiteral("Artist"), this));
    m_artist = new QComboBox(this);
    m_artist->setObjectName(QStringLiteral("albumArtist"));
    m_artist->setPlaceholderText(QStringLiteral("Select Artist"));
    // The artist id travels as item data, so the prefill below and store() work with ids and two
    // artists of the same name stay distinct.
    for (const LocalArtist& artist : m_services.artists.artists())
        m_artist->addItem(artist.name, artist.id);
    // Index -1 means no artist: the placeholder shows and store() writes an empty artistId.
    m_artist->setCurrentIndex(-1);
    fields->addWidget(m_artist);
    identity->addLayout(fields, 1);
    layout->addLayout(identity);

    layout->addWidget(local_record_form::divider(this));
    layout->addWidget(heading(QStringLiteral("Release Info"), this));
    layout->addWidget(fieldLabel(QStringLiteral("Release Year"), this));
    m_year = new QLineEdit(this);
    m_year->setObjectName(QStringLiteral("albumYear"));
    m_year->setPlaceholderText(QStringLiteral("e.g. 2023"));
    layout->addWidget(m_year);
    layout->addWidget(fieldLabel(QStringLiteral("Description"), this));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("albumDescription"));
    m_description->setPlaceholderText(QStringLiteral("Optional description..."));
    m_description->setFixedHeight(80);
    layout->addWidget(m_description);

    const local_record_form::Footer footer =
        local_record_form::addFooter(this, layout, isEditing(), QStringLiteral("Create Album"));
    m_cancel = footer.cancel;
    m_save = footer.save;
    connect(m_save, &QPushButton::clicked, this, &CreateLocalAlbumDialog::save);

    // An absent year or description becomes an empty field, which store() turns back into an
    // absent value.
    if (m_album) {
        m_name->setText(m_album->name);
        m_year->setText(m_album->year ? QString::number(*m_album->year) : QString());
        m_description->setPlainText(m_album->description.value_or(QString()));
        // findData() gives -1 when no listed artist has this id, which leaves the box on its
        // placeholder.
        m_artist->setCurrentIndex(m_artist->findData(m_album->artistId));
    }
}

bool CreateLocalAlbumDialog::open(QWidget* parent, SongsLibraryServices services, std::optional<LocalAlbum> album)
{
    // Accepted comes from accept() in the success handler of store(), after the service has
    // finished.
    return library_dialogs::execOwned(new CreateLocalAlbumDialog(services, std::move(album), parent)) ==
           QDialog::Accepted;
}

void CreateLocalAlbumDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    // The create wording matches the one given to addFooter() in the constructor; change both
    // together, or the button reads differently after a failed save.
    library_dialogs::showSpinner(m_save, saving,
                                 local_record_form::saveText(isEditing(), QStringLiteral("Create Album")));
}

void CreateLocalAlbumDialog::save()
{
    // The button is disabled during a save, but save() is public and can be called directly, so
    // the flag is checked as well.
    if (m_isSaving)
        return;
    // A name of spaces only would make a record that shows as blank everywhere: refused too.
    if (m_name->text().trimmed().isEmpty()) {
        library_dialogs::showError(this, QStringLiteral("Please enter album name."));
        return;
    }
    // Raised after the name check, because the early return above has no step that would lower it
    // again.
    setSaving(true);
    // The constructor does not load the stored cover into the picker, so an empty file means that
    // no new one was chosen and the stored path, if there is one, stays.
    if (m_cover->file().isEmpty()) {
        store(m_album ? m_album->coverPath : std::nullopt);
        return;
    }
    // The copy finishes before the record is built, so the record gets the path of the copy and
    // not that of the file the user picked.
    whenDone(
        this, library_image_files::copyInto(m_cover->file(), m_services.albums.albumsDir()),
        [this](const QString& target) { store(target); }, [this](const std::exception_ptr& e) { fail(e); });
}

void CreateLocalAlbumDialog::store(const std::optional<QString>& coverPath)
{
    // The fields are read at this point, after a cover copy has ended, and not at the click on the
    // button.
    LocalAlbum record;
    record.id = m_album ? m_album->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.name = m_name->text().trimmed();
    record.artistId = m_artist->currentIndex() >= 0 ? m_artist->currentData().toString() : QString();
    // toLongLong() clears ok for empty or non-numeric text: " 2023 " is trimmed and stored as
    // 2023, while "" and "abc" are stored as no year.
    bool ok = false;
    const qint64 year = m_year->text().trimmed().toLongLong(&ok);
    record.year = ok ? std::optional<qint64>(year) : std::nullopt;
    record.description = nonEmpty(m_description->toPlainText());
    record.coverPath = coverPath;
    record.createdAt = m_album ? m_album->createdAt : QDateTime::currentDateTime();
    if (m_album)
        record.extraKeys = m_album->extraKeys;
    // Both calls give a QFuture<void>, so one pair of handlers serves adding and updating.
    QFuture<void> stored = m_album ? m_services.albums.updateAlbum(record) : m_services.albums.addAlbum(record);
    whenDone(
        this, stored,
        [this] {
            setSaving(false);
            accept();
        },
        [this](const std::exception_ptr& e) { fail(e); });
}

void CreateLocalAlbumDialog::fail(const std::exception_ptr& error)
{
    // The saving state ends before the message appears; the dialog stays open with its input, so
    // the user can try again.
    setSaving(false);
    library_dialogs::showError(this, QStringLiteral("Failed to save album: ") +
                                         userMessageOf(error, QStringLiteral("unknown error")));
}

} // namespace orbek
