/*
 * Builds a scrolling form for one artist and saves it in three steps linked by futures. save()
 * checks the name and copies a new avatar, copyCover() does the same for a new banner, and store()
 * builds the record and sends it to the artist service. The image paths travel down this chain as
 * arguments; a step without a new picture calls the next one directly with the stored path. The
 * images are handled one after the other and before the record, so a failed copy ends in fail()
 * with no record sent. m_artist, when set, supplies the values that editing must keep.
 */
#include "orbek/widgets/songs/create_local_artist_dialog.h"

#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/library_image_files.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/local_record_form.h"
#include "orbek/widgets/songs/record_image_picker.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace orbek {

namespace {

using local_record_form::divider;
using local_record_form::fieldLabel;
using local_record_form::heading;
using local_record_form::nonEmpty;

} // namespace

CreateLocalArtistDialog::CreateLocalArtistDialog(SongsLibraryServices services, std::optional<LocalArtist> artist,
                                                 QWidget* parent)
    : QDialog(parent), m_services(services), m_artist(std::move(artist))
{
    setObjectName(QStringLiteral("createLocalArtistDialog"));
    setWindowTitle(isEditing() ? QStringLiteral("Edit Artist / Band") : QStringLiteral("Create Artist / Band"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* title = heading(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    outer->addWidget(title);
    // The form scrolls inside this area, while the title and the footer sit in the outer layout
    // and stay visible.
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport instead of keeping the size from its own
    // layout.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The dialog sets no size of its own; its layout derives it from this fixed area plus the
    // title and the footer.
    scroll->setFixedSize(600, 580);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    layout->addWidget(heading(QStringLiteral("Visual Identity"), body));
    auto* identity = new QHBoxLayout;
    m_avatar = new RecordImagePicker(RecordImagePicker::Shape::circle, QSize(80, 80), QStringLiteral("☺"), body);
    m_avatar->setObjectName(QStringLiteral("avatarPicker"));
    identity->addWidget(m_avatar);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->addWidget(fieldLabel(QStringLiteral("Artist Name"), body));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("artistName"));
    m_name->setPlaceholderText(QStringLiteral("e.g. Hillside Worship"));
    nameColumn->addWidget(m_name);
    identity->addLayout(nameColumn, 1);
    layout->addLayout(identity);
    // The banner is 560 wide in an area of 600, which leaves 40 for the margins and the scroll
    // bar.
    m_cover = new RecordImagePicker(RecordImagePicker::Shape::banner, QSize(560, 120),
                                    QStringLiteral("▣\nUpload Cover / Banner Image"), body);
    m_cover->setObjectName(QStringLiteral("coverPicker"));
    layout->addWidget(m_cover);

    layout->addWidget(divider(body));
    layout->addWidget(heading(QStringLiteral("Context & Info"), body));
    auto* context = new QHBoxLayout;
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addWidget(fieldLabel(QStringLiteral("Type"), body));
    m_type = new QComboBox(body);
    m_type->setObjectName(QStringLiteral("artistType"));
    m_type->addItems(artistTypes);
    // The box is not editable, so setCurrentText() takes effect just for a listed entry: the
    // default type has to be one of artistTypes.
    m_type->setCurrentText(LocalArtist::defaultType);
    typeColumn->addWidget(m_type);
    context->addLayout(typeColumn, 1);
    auto* churchColumn = new QVBoxLayout;
    churchColumn->addWidget(fieldLabel(QStringLiteral("Home Church"), body));
    m_homeChurch = new QLineEdit(body);
    m_homeChurch->setObjectName(QStringLiteral("artistHomeChurch"));
    m_homeChurch->setPlaceholderText(QStringLiteral("e.g. Grace Community Church"));
    churchColumn->addWidget(m_homeChurch);
    context->addLayout(churchColumn, 2);
    layout->addLayout(context);
    layout->addWidget(fieldLabel(QStringLiteral("Biography"), body));
    m_biography = new QPlainTextEdit(body);
    m_biography->setObjectName(QStringLiteral("artistBiography"));
    m_biography->setPlaceholderText(QStringLiteral("Tell us about the artist..."));
    m_biography->setFixedHeight(100);
    layout->addWidget(m_biography);

    layout->addWidget(divider(body));
    layout->addWidget(heading(QStringLiteral("External Links"), body));
    layout->addWidget(fieldLabel(QStringLiteral("YouTube Channel"), body));
    m_youtube = new QLineEdit(body);
    m_youtube->setObjectName(QStringLiteral("artistYoutube"));
    m_youtube->setPlaceholderText(QStringLiteral("https://youtube.com/..."));
    // The action has no slot connected to it; it serves as a mark inside the field that shows
    // which service the link is for.
    QAction* youtubeMark = m_youtube->addAction(library_dialogs::fieldIcon(library_dialogs::FieldIcon::youtube),
                                                QLineEdit::LeadingPosition);
    youtubeMark->setObjectName(QStringLiteral("youtubeIcon"));
    youtubeMark->setText(QStringLiteral("YouTube"));
    layout->addWidget(m_youtube);
    layout->addWidget(fieldLabel(QStringLiteral("Spotify / Apple Music"), body));
    m_spotify = new QLineEdit(body);
    m_spotify->setObjectName(QStringLiteral("artistSpotify"));
    m_spotify->setPlaceholderText(QStringLiteral("https://open.spotify.com/..."));
    QAction* spotifyMark = m_spotify->addAction(library_dialogs::fieldIcon(library_dialogs::FieldIcon::spotify),
                                                QLineEdit::LeadingPosition);
    spotifyMark->setObjectName(QStringLiteral("spotifyIcon"));
    spotifyMark->setText(QStringLiteral("Spotify"));
    layout->addWidget(m_spotify);
    layout->addStretch(1);

    const local_record_form::Footer footer =
        local_record_form::addFooter(this, outer, isEditing(), QStringLiteral("Create Artist"));
    m_cancel = footer.cancel;
    m_save = footer.save;
    connect(m_save, &QPushButton::clicked, this, &CreateLocalArtistDialog::save);

    if (m_artist) {
        m_name->setText(m_artist->name);
        // setCurrentText() ignores a text that is not listed. A stored type "Duo" gives -1 here,
        // is appended as the fifth entry and can then be selected; without this step the box would
        // stay on the default type and the next save would write that instead.
        if (m_type->findText(m_artist->type) < 0)
            m_type->addItem(m_artist->type); // a type written by another program stays as it is
        m_type->setCurrentText(m_artist->type);
        m_biography->setPlainText(m_artist->biography.value_or(QString()));
        m_homeChurch->setText(m_artist->homeChurch.value_or(QString()));
        m_youtube->setText(m_artist->youtubeLink.value_or(QString()));
        m_spotify->setText(m_artist->spotifyLink.value_or(QString()));
    }
}

bool CreateLocalArtistDialog::open(QWidget* parent, SongsLibraryServices services, std::optional<LocalArtist> artist)
{
    return library_dialogs::execOwned(new CreateLocalArtistDialog(services, std::move(artist), parent)) ==
           QDialog::Accepted;
}

void CreateLocalArtistDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    // The create wording is the one passed to addFooter() in the constructor, so the button
    // returns to its first text after a failed save.
    library_dialogs::showSpinner(m_save, saving,
                                 local_record_form::saveText(isEditing(), QStringLiteral("Create Artist")));
}

void CreateLocalArtistDialog::save()
{
    // Guards direct calls of this public method, which the disabled button does not stop.
    if (m_isSaving)
        return;
    if (m_name->text().trimmed().isEmpty()) {
        library_dialogs::showError(this, QStringLiteral("Artist name is required."),
                                   QStringLiteral("Validation Error"));
        return;
    }
    // From here on each way out must lower the flag again: fail() does it for an error, the
    // success handler in store() for a finished save.
    setSaving(true);
    const std::optional<QString> storedAvatar = m_artist ? m_artist->avatarPath : std::nullopt;
    // The stored avatar is not loaded into the picker, so a file in it is a new choice. Without
    // one the chain goes on at once with the stored path, or with none for a new artist.
    if (m_avatar->file().isEmpty()) {
        copyCover(storedAvatar);
        return;
    }
    // The path of the finished copy is passed on, so the record will name the file in the artists
    // folder and not the one the user picked.
    whenDone(
        this,
        library_image_files::copyInto(m_avatar->file(), m_services.artists.artistsDir(), QStringLiteral("avatar_")),
        [this](const QString& target) { copyCover(target); }, [this](const std::exception_ptr& e) { fail(e); });
}

// Second step of the save. The avatar path is already settled and is merely carried through to
// store(), while the banner follows the same rule as the avatar: no new file keeps the stored
// path.
void CreateLocalArtistDialog::copyCover(const std::optional<QString>& avatarPath)
{
    const std::optional<QString> storedCover = m_artist ? m_artist->coverPath : std::nullopt;
    if (m_cover->file().isEmpty()) {
        store(avatarPath, storedCover);
        return;
    }
    // avatarPath is captured by value because this method returns before the copy ends, and a
    // captured reference could then refer to an object that no longer exists.
    whenDone(
        this, library_image_files::copyInto(m_cover->file(), m_services.artists.artistsDir(), QStringLiteral("cover_")),
        [this, avatarPath](const QString& target) { store(avatarPath, target); },
        [this](const std::exception_ptr& e) { fail(e); });
}

// Last step of the save, reached when both image paths are known. The text fields are read here,
// so the record reflects the form as it is after the copies.
void CreateLocalArtistDialog::store(const std::optional<QString>& avatarPath, const std::optional<QString>& coverPath)
{
    LocalArtist record;
    // An edited artist keeps its id, so that songs and albums which refer to it by id still find
    // it.
    record.id = m_artist ? m_artist->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.name = m_name->text().trimmed();
    record.type = m_type->currentText();
    // nonEmpty() is applied to the optional texts, the counterpart of value_or() in the
    // constructor: an absent value shows as an empty field and an emptied field clears the stored
    // value.
    record.biography = nonEmpty(m_biography->toPlainText());
    record.homeChurch = nonEmpty(m_homeChurch->text());
    record.youtubeLink = nonEmpty(m_youtube->text());
    record.spotifyLink = nonEmpty(m_spotify->text());
    record.avatarPath = avatarPath;
    record.coverPath = coverPath;
    record.createdAt = m_artist ? m_artist->createdAt : QDateTime::currentDateTime();
    // The form shows no field for these keys; without the copy an edit would hand over a record
    // that lacks them.
    if (m_artist)
        record.extraKeys = m_artist->extraKeys;
    // New and edited artists both go through updateArtist(); a new one differs by its fresh id and
    // creation time.
    whenDone(
        this, m_services.artists.updateArtist(record),
        [this] {
            setSaving(false);
            accept();
        },
        [this](const std::exception_ptr& e) { fail(e); });
}

// Shared by both image copies and the final update. Lowering the flag re-enables the button, and
// the form keeps its contents for another try.
void CreateLocalArtistDialog::fail(const std::exception_ptr& error)
{
    setSaving(false);
    library_dialogs::showError(this, QStringLiteral("Failed to save artist: ") +
                                         userMessageOf(error, QStringLiteral("unknown error")));
}

} // namespace orbek
