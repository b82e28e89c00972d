/*
 * Builds the artist form and saves it to the online library. The constructor assembles a scrolling
 * form and fills it from the artist being edited, if there is one. Saving loads a picked avatar,
 * uploads it and then creates or updates the record, so the record is written only after its
 * picture has an address. The requests finish after saveArtist has returned: success closes the
 * dialog, while a failure goes through fail, which enables the button again.
 */
#include "orbek/widgets/songs/online/create_artist_dialog.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/artist_repository.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/library_picture.h"
#include "orbek/widgets/songs/online/dialog_footer.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_tile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

// Built once on the first call and shared afterwards, so the returned reference stays valid. The
// order is that of the entries in the type box.
const QStringList& CreateArtistDialog::artistTypes()
{
    static const QStringList types{QStringLiteral("Individual"), QStringLiteral("Band/Group"), QStringLiteral("Choir"),
                                   QStringLiteral("Orchestra")};
    return types;
}

// Most fields are created without a parent here and become children of the content widget once
// their layouts are attached to it. A field left out of the layouts would have no owner.
CreateArtistDialog::CreateArtistDialog(OnlineContext context, const std::optional<models::Artist>& artist,
                                       QWidget* parent)
    : QDialog(parent), m_context(context), m_artist(artist), m_name(new QLineEdit),
      m_avatar(new PictureTile(80, 80, true, QStringLiteral("Avatar"), nullptr)), m_type(new QComboBox),
      m_homeChurch(new QLineEdit), m_biography(new QPlainTextEdit), m_youtube(new QLineEdit), m_spotify(new QLineEdit),
      m_instagram(new QLineEdit),
      m_save(new QPushButton(artist ? QStringLiteral("Save Changes") : QStringLiteral("Create Artist"), this))
{
    setObjectName("createArtistDialog");
    const QString title = artist ? QStringLiteral("Edit Artist / Band") : QStringLiteral("Create Artist / Band");
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(title, this, 18, 600));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(600);
    auto* body = new QVBoxLayout(content);
    body->addWidget(text(QStringLiteral("Visual Identity"), content, 14, 600));
    auto* identity = new QHBoxLayout;
    m_avatar->setParent(content);
    identity->addWidget(m_avatar);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->addWidget(text(QStringLiteral("Artist Name"), content));
    m_name->setObjectName("artistName");
    m_name->setPlaceholderText(QStringLiteral("e.g. Hillside Worship"));
    nameColumn->addWidget(m_name);
    identity->addLayout(nameColumn, 1);
    body->addLayout(identity);
    // The banner picture is previewed only: the artist record has no column for it, so it is neither
    // uploaded nor stored.
    m_banner = new PictureTile(560, 120, false, QStringLiteral("\u2B06\nUpload Cover / Banner Image"), content);
    m_banner->setObjectName("bannerTile");
    // Lifts explicit limits on the width, so the layout can fit the banner to the column; the
    // height is left as the tile set it.
    m_banner->setMinimumWidth(0);
    m_banner->setMaximumWidth(QWIDGETSIZE_MAX);
    body->addWidget(m_banner);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    body->addWidget(line);
    body->addWidget(text(QStringLiteral("Context & Info"), content, 14, 600));
    auto* info = new QHBoxLayout;
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addWidget(text(QStringLiteral("Type"), content));
    m_type->setObjectName("artistType");
    // The entries must be in place before the constructor selects one by its text further down.
    m_type->addItems(artistTypes());
    typeColumn->addWidget(m_type);
    info->addLayout(typeColumn, 1);
    auto* churchColumn = new QVBoxLayout;
    churchColumn->addWidget(text(QStringLiteral("Home Church"), content));
    m_homeChurch->setObjectName("homeChurch");
    m_homeChurch->setPlaceholderText(QStringLiteral("e.g. Grace Community Church"));
    churchColumn->addWidget(m_homeChurch);
    info->addLayout(churchColumn, 2);
    body->addLayout(info);
    body->addWidget(text(QStringLiteral("Biography"), content));
    m_biography->setObjectName("biography");
    m_biography->setPlaceholderText(QStringLiteral("Tell us about the artist..."));
    // Room for five lines of text plus 12 pixels: a line spacing of 16 gives 92.
    m_biography->setFixedHeight(m_biography->fontMetrics().lineSpacing() * 5 + 12);
    body->addWidget(m_biography);
    auto* line2 = new QFrame(content);
    line2->setFrameShape(QFrame::HLine);
    body->addWidget(line2);
    body->addWidget(text(QStringLiteral("External Links"), content, 14, 600));
    // Adds a label, then its field, to the end of the form, so the order of the calls below is the
    // order on screen. The object name identifies the field from outside.
    auto linkField = [&](QLineEdit* field, const QString& label, const QString& placeholder, const char* name) {
        body->addWidget(text(label, content));
        field->setObjectName(name);
        field->setPlaceholderText(placeholder);
        field->addAction(new QAction(QStringLiteral("\u21D7"), field), QLineEdit::LeadingPosition);
        body->addWidget(field);
    };
    linkField(m_youtube, QStringLiteral("YouTube Channel"), QStringLiteral("https://youtube.com/@channel"),
              "youtubeLink");
    linkField(m_spotify, QStringLiteral("Spotify / Apple Music"), QStringLiteral("https://open.spotify.com/artist/..."),
              "spotifyLink");
    linkField(m_instagram, QStringLiteral("Instagram / Socials"), QStringLiteral("https://instagram.com/handle"),
              "instagramLink");
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    addDialogFooter(this, column, m_save, QStringLiteral("saveArtist"));
    connect(m_save, &QPushButton::clicked, this, &CreateArtistDialog::saveArtist);
    // The height follows the window the dialog belongs to: a window 800 high gives 560 + 100 =
    // 660. Without a parent the dialog keeps its natural size.
    if (parent && parent->window())
        resize(640, int(parent->window()->height() * 0.7) + 100);

    // The default for a new artist, which also remains for an edited artist whose stored type is
    // empty; saving then stores it.
    m_type->setCurrentText(QStringLiteral("Band/Group"));
    if (artist) {
        m_name->setText(artist->name);
        // A stored type outside the four stays until another is chosen.
        if (!artistTypes().contains(artist->type) && !artist->type.isEmpty())
            m_type->addItem(artist->type);
        // Selecting by text works only for an entry that exists, so an unlisted type has to be
        // added first. A stored "Duo" becomes a fifth entry and is selected; without that step the
        // box would stay on "Band/Group" and a save would change the type.
        if (!artist->type.isEmpty())
            m_type->setCurrentText(artist->type);
        // An absent value is shown as an empty field.
        m_biography->setPlainText(artist->biography.value_or(QString()));
        m_homeChurch->setText(artist->homeChurch.value_or(QString()));
        m_youtube->setText(artist->youtubeLink.value_or(QString()));
        m_spotify->setText(artist->spotifyLink.value_or(QString()));
        m_instagram->setText(artist->instagramLink.value_or(QString()));
    }
}

// The button's label and enabled state follow the flag that saveArtist checks, so all three have
// to change together here.
void CreateArtistDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("\u25CC")
                           : (m_artist ? QStringLiteral("Save Changes") : QStringLiteral("Create Artist")));
}

// Logs the error, ends the saving state and then tells the user. It serves both the picture check,
// where no saving has begun, and the failed requests.
void CreateArtistDialog::fail(const QString& error)
{
    qCWarning(lcCloud).noquote() << "Error saving artist: " + error;
    setSaving(false);
    showMessage(this, QStringLiteral("Error"), QStringLiteral("Failed to save artist: ") + error);
}

void CreateArtistDialog::saveArtist()
{
    // Guards against a call that does not come from the button, which is disabled during a save.
    if (m_isSaving)
        return;
    if (m_name->text().isEmpty()) {
        showMessage(this, QStringLiteral("Validation Error"), QStringLiteral("Artist name is required."));
        return;
    }
    std::optional<LibraryPicture> picture;
    if (!m_avatar->pickedPath().isEmpty()) {
        try {
            // Loading happens before the saving state begins, so a file that cannot be used is
            // reported without any request having been sent.
            picture = LibraryPicture::load(m_avatar->pickedPath());
        } catch (const LibraryPicture::Error& error) {
            fail(error.message());
            return;
        }
    }
    // Copying the stored artist keeps its id, its avatar address and whatever else the form does
    // not show. A new artist starts from an empty record, and no id is made here, unlike in
    // CreateAlbumDialog.
    models::Artist record = m_artist.value_or(models::Artist{});
    record.name = m_name->text();
    record.type = m_type->currentText();
    // Texts are stored as typed, without trimming. An emptied field is saved as an empty string,
    // not as an absent value.
    record.biography = m_biography->toPlainText();
    record.homeChurch = m_homeChurch->text();
    record.youtubeLink = m_youtube->text();
    record.spotifyLink = m_spotify->text();
    record.instagramLink = m_instagram->text();
    setSaving(true);

    ArtistRepository repository(m_context.client);
    // Shared last stage of both paths, with or without a new picture. It owns copies of the
    // repository and the record because the upload may finish long after this method has returned.
    auto write = [this, repository, record](const std::optional<QString>& pictureUrl) mutable {
        // Without a new picture the avatar address copied from the stored artist stays as it is.
        if (pictureUrl)
            record.avatarUrl = *pictureUrl;
        // The created artist is dropped so that both branches give a QFuture<void> and one pair of
        // handlers serves them. An error in createArtist skips the empty continuation and reaches
        // the error handler.
        QFuture<void> call = m_artist ? repository.updateArtist(record)
                                      : repository.createArtist(record).then(this, [](const models::Artist&) {});
        whenDone(
            this, call, [this] { accept(); }, [this](std::exception_ptr error) { fail(describe(error)); });
    };
    if (!picture) {
        write(std::nullopt);
        return;
    }
    // The current time in milliseconds goes into making the object name, together with the prefix.
    const QString name = picture->prefixedObjectName(QStringLiteral("avatar_"), QDateTime::currentMSecsSinceEpoch());
    // The write starts only from the success handler, so a failed upload leaves the artist record
    // untouched.
    whenDone(
        this, repository.uploadArtistImage(picture->bytes(), name),
        [write](const QUrl& url) mutable { write(url.toString()); },
        [this](std::exception_ptr error) { fail(describe(error)); });
}

} // namespace orbek
