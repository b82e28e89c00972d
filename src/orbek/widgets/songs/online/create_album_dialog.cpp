/*
 * Builds the album form and saves it to the online library. A save runs in stages: check the form,
 * load a picked picture, upload it, then create or update the record, with the later stages
 * running asynchronously after save has returned. The presence of m_album decides between editing
 * and creating throughout. While a save is under way m_isSaving blocks a second one; success
 * closes the dialog, and a failure makes the form usable again.
 */
#include "orbek/widgets/songs/online/create_album_dialog.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/album_repository.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/library_picture.h"
#include "orbek/widgets/songs/online/dialog_footer.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_tile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

CreateAlbumDialog::CreateAlbumDialog(OnlineContext context, const std::optional<models::Album>& album,
                                     const std::optional<models::Artist>& initialArtist, QWidget* parent)
    : QDialog(parent), m_context(context), m_album(album), m_artists(context.cloud.artists()),
      m_name(new QLineEdit(this)), m_year(new QLineEdit(this)), m_description(new QPlainTextEdit(this)),
      m_artistBox(new QComboBox(this)), m_cover(new PictureTile(100, 100, false, QStringLiteral("Cover"), this)),
      m_save(new QPushButton(album ? QStringLiteral("Save Changes") : QStringLiteral("Create Album"), this))
{
    setObjectName("createAlbumDialog");
    const QString title = album ? QStringLiteral("Edit Album") : QStringLiteral("Create Album");
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(title, this, 18, 600));
    auto* content = new QWidget(this);
    content->setFixedWidth(600);
    auto* body = new QVBoxLayout(content);
    body->addWidget(text(QStringLiteral("Visual Identity"), content, 14, 600));
    auto* identity = new QHBoxLayout;
    identity->addWidget(m_cover);
    auto* fields = new QFormLayout;
    m_name->setObjectName("albumName");
    m_name->setPlaceholderText(QStringLiteral("e.g. Songs of Praise"));
    fields->addRow(QStringLiteral("Album Name"), m_name);
    m_artistBox->setObjectName("albumArtist");
    m_artistBox->setPlaceholderText(QStringLiteral("Select Artist"));
    // The id travels as item data, which keeps artists of the same name apart and is what save
    // reads back.
    for (const models::Artist& a : m_artists)
        m_artistBox->addItem(a.name, a.id);
    fields->addRow(QStringLiteral("Artist"), m_artistBox);
    identity->addLayout(fields, 1);
    body->addLayout(identity);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    body->addWidget(line);
    body->addWidget(text(QStringLiteral("Release Info"), content, 14, 600));
    m_year->setObjectName("albumYear");
    m_year->setPlaceholderText(QStringLiteral("e.g. 2023"));
    // This only advises on-screen keyboards and does not stop other characters, so save still has
    // to parse the text.
    m_year->setInputMethodHints(Qt::ImhDigitsOnly);
    body->addWidget(text(QStringLiteral("Release Year"), content));
    body->addWidget(m_year);
    body->addWidget(text(QStringLiteral("Description"), content));
    m_description->setObjectName("albumDescription");
    m_description->setPlaceholderText(QStringLiteral("Optional description..."));
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 12);
    body->addWidget(m_description);
    column->addWidget(content);
    addDialogFooter(this, column, m_save, QStringLiteral("saveAlbum"));
    connect(m_save, &QPushButton::clicked, this, &CreateAlbumDialog::save);

    // The artist given by the opener is the starting choice. When editing, the album's own artist
    // replaces it, provided that artist is in the list.
    std::optional<QString> artistId = initialArtist ? std::optional(initialArtist->id) : std::nullopt;
    if (album) {
        m_name->setText(album->name);
        m_year->setText(album->releaseYear ? QString::number(*album->releaseYear) : QString());
        m_description->setPlainText(album->description.value_or(QString()));
        for (const models::Artist& a : m_artists) {
            if (a.id == album->artistId)
                artistId = a.id;
        }
    }
    // Index -1 means no choice, and save refuses it. findData also gives -1 for an id that is not
    // in the list.
    m_artistBox->setCurrentIndex(artistId ? m_artistBox->findData(*artistId) : -1);
}

// Keeps the flag, the button's state and its label in step; the label returns to the wording that
// fits editing or creating.
void CreateAlbumDialog::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("\u25CC")
                           : (m_album ? QStringLiteral("Save Changes") : QStringLiteral("Create Album")));
}

// Ends every failed attempt, whether a check or a request stopped it. For a check that fails
// before saving began, the reset changes nothing.
void CreateAlbumDialog::fail(const QString& error)
{
    qCWarning(lcCloud).noquote() << "Error creating album: " + error;
    setSaving(false);
    showMessage(this, QStringLiteral("Error"), QStringLiteral("Failed to create album: ") + error);
}

void CreateAlbumDialog::save()
{
    // save is public and can be called without the button, so disabling the button alone would not
    // prevent a second run.
    if (m_isSaving)
        return;
    if (m_name->text().isEmpty()) {
        showMessage(this, QStringLiteral("Error"), QStringLiteral("Please enter album name."));
        return;
    }
    // The whole form is checked before anything is uploaded.
    if (m_artistBox->currentIndex() < 0) {
        fail(QStringLiteral("Please select an artist."));
        return;
    }
    std::optional<LibraryPicture> picture;
    if (!m_cover->pickedPath().isEmpty()) {
        try {
            // An unreadable picture ends the attempt here, before any request is sent.
            picture = LibraryPicture::load(m_cover->pickedPath());
        } catch (const LibraryPicture::Error& error) {
            fail(error.message());
            return;
        }
    }
    // An edit starts from the stored album, so the fields this form does not show keep their
    // values. A new album gets its id here rather than from the repository's answer.
    models::Album record = m_album.value_or(models::Album{});
    if (!m_album)
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.name = m_name->text().trimmed();
    record.artistId = m_artistBox->currentData().toString();
    bool isYear = false;
    const qint64 year = m_year->text().trimmed().toLongLong(&isYear);
    // Text that is not a whole number, including an empty field, gives no year: " 2023 " becomes
    // 2023, "2023a" becomes none.
    record.releaseYear = isYear ? std::optional(year) : std::nullopt;
    record.description = m_description->toPlainText().trimmed();
    // cover_url (not edited here) and the stored avatar_url stay unless a new picture is uploaded.
    setSaving(true);

    AlbumRepository repository(m_context.client);
    // The lambda holds copies of the repository and the record, because it may run after save has
    // returned and its locals are gone. It is mutable since it puts the uploaded picture's address
    // into its own copy of the record.
    auto write = [this, repository, record](const std::optional<QString>& pictureUrl) mutable {
        if (pictureUrl)
            record.avatarUrl = *pictureUrl;
        // createAlbum yields an album and updateAlbum nothing. The continuation drops the album so
        // that both fit one QFuture<void>, and an exception still passes through it to the error
        // handler.
        QFuture<void> call = m_album ? repository.updateAlbum(record)
                                     : repository.createAlbum(record).then(this, [](const models::Album&) {});
        whenDone(
            this, call, [this] { accept(); }, [this](std::exception_ptr error) { fail(describe(error)); });
    };
    if (!picture) {
        write(std::nullopt);
        return;
    }
    const QString name = picture->uniqueObjectName(QDateTime::currentMSecsSinceEpoch());
    // The upload must come first because the record stores the resulting address; if it fails, no
    // record is written.
    whenDone(
        this, repository.uploadAlbumCover(picture->bytes(), name),
        [write](const QUrl& url) mutable { write(url.toString()); },
        [this](std::exception_ptr error) { fail(describe(error)); });
}

} // namespace orbek
