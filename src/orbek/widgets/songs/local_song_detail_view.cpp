/*
 * Shows one song from the library: a header with cover, title, artist, badges and action buttons
 * above a sheet with the song's text. The view keeps its own copy of the song. One helper fills
 * the header from that copy, while the sheet gets the text and sequence in a separate call, so
 * code that swaps the song has to do both. Copy, edit, reflow and delete act on the copy; editing
 * reads the song back from the song service, and deleting finishes asynchronously and then reports
 * through signals.
 */
#include "orbek/widgets/songs/local_song_detail_view.h"

#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/create_local_song_dialog.h"
#include "orbek/widgets/songs/flow_layout.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/song_reflow_dialog.h"
#include "orbek/widgets/songs/song_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

const QString kDestructiveName = QStringLiteral("#EF4444");

// The song's picture filling the 100 x 100 cover (centred, cropped) with its corners rounded.
QPixmap roundedCover(const QPixmap& picture)
{
    // This size matches the fixed size of the cover label, so the picture is neither cut nor
    // padded there.
    const QSize side(100, 100);
    QPixmap cover(side);
    cover.fill(Qt::transparent);
    // A file that exists but cannot be read as an image gives a null pixmap, which ends as a fully
    // transparent cover.
    if (picture.isNull())
        return cover;
    // Expanding makes the shorter side 100 and lets the longer one overflow. A 300 x 200 picture
    // becomes 150 x 100 and is drawn at x = (100 - 150) / 2 = -25, which cuts 25 pixels off both
    // the left and the right.
    const QPixmap scaled = picture.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), side), 8, 8);
    // The clip has to be in place before the picture is drawn, as it affects only later painting.
    p.setClipPath(clip);
    p.drawPixmap((side.width() - scaled.width()) / 2, (side.height() - scaled.height()) / 2, scaled);
    return cover;
}

} // namespace

// Builds the fixed header and the stretching sheet once; later song changes only refill these
// widgets. The song is copied into the view, so the caller's object need not outlive the call.
LocalSongDetailView::LocalSongDetailView(const LocalSong& song, SongsLibraryServices services, QWidget* parent)
    : QWidget(parent), m_song(song), m_services(services)
{
    setObjectName(QStringLiteral("localSongDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    header->setFixedHeight(160);
    header->setStyleSheet(QStringLiteral("#detailHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                         " stop:0 rgba(250,250,250,38), stop:1 #09090B); }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    auto* back = new QPushButton(QStringLiteral("←"), header);
    back->setObjectName(QStringLiteral("detailBack"));
    back->setFlat(true);
    row->addWidget(back, 0, Qt::AlignTop);
    connect(back, &QPushButton::clicked, this, &LocalSongDetailView::backRequested);

    m_cover = new QLabel(header);
    m_cover->setObjectName(QStringLiteral("detailCover"));
    m_cover->setFixedSize(100, 100);
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setStyleSheet(QStringLiteral("border: 1px solid rgba(250,250,250,77); border-radius: 8px;"));
    row->addWidget(m_cover);

    auto* texts = new QVBoxLayout;
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_artist = new QLabel(header);
    m_artist->setObjectName(QStringLiteral("detailArtist"));
    m_artist->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 16px;"));
    m_badges = new QWidget(header);
    m_badgeLayout = new FlowLayout(m_badges, 8, 6); // badges wrap onto further rows
    m_songwriters = new QLabel(header);
    m_songwriters->setObjectName(QStringLiteral("detailSongwriters"));
    m_songwriters->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    texts->addWidget(m_title);
    texts->addWidget(m_artist);
    texts->addWidget(m_badges);
    texts->addWidget(m_songwriters);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(4);
    // Creates a button, adds it to the action column and returns it for connecting, so the order
    // of the calls below is the order on screen. The delete colour is appended to the existing
    // style sheet because setting one replaces the old, and it applies only while the button is
    // enabled.
    const auto action = [&](const QString& text, const QString& name) {
        QPushButton* button = library_dialogs::outlineButton(text, header);
        if (name == QStringLiteral("detailDelete")) // label and icon in the destructive colour
            button->setStyleSheet(button->styleSheet() +
                                  QStringLiteral("QPushButton:enabled { color: %1; }").arg(kDestructiveName));
        button->setObjectName(name);
        actions->addWidget(button);
        return button;
    };
    connect(action(QStringLiteral("⧉ Copy"), QStringLiteral("detailCopy")), &QPushButton::clicked, this,
            &LocalSongDetailView::copyLyrics);
    connect(action(QStringLiteral("✎ Edit"), QStringLiteral("detailEdit")), &QPushButton::clicked, this,
            &LocalSongDetailView::editSong);
    connect(action(QStringLiteral("⇅ Reflow"), QStringLiteral("detailReflow")), &QPushButton::clicked, this,
            &LocalSongDetailView::showReflowEditor);
    connect(action(QStringLiteral("🗑 Delete"), QStringLiteral("detailDelete")), &QPushButton::clicked, this,
            &LocalSongDetailView::deleteSong);
    row->addLayout(actions);
    layout->addWidget(header);

    m_sheet = new SongSheet(m_services.arrangement, this);
    layout->addWidget(m_sheet, 1);
    // Runs only after the labels and the badge layout exist, since it writes to all of them.
    showSong();
    m_sheet->setSong(m_song.content, m_song.sequence);
}

void LocalSongDetailView::setSong(const LocalSong& song)
{
    const bool sameText = song.id == m_song.id && song.content == m_song.content;
    if (sameText)
        return;
    m_song = song;
    showSong();
    m_sheet->setSong(m_song.content, m_song.sequence);
}

// Refills the header from the held song and leaves the sheet alone. It can run repeatedly: each
// run replaces the previous cover, badges and songwriters line.
void LocalSongDetailView::showSong()
{
    m_title->setText(m_song.title);
    m_artist->setText(m_song.artist.isEmpty() ? QStringLiteral("Unknown Artist") : m_song.artist);
    // A path that is missing on disk or names a directory falls through to the note symbol with
    // the LOCAL tag.
    if (m_song.avatarPath && QFileInfo(*m_song.avatarPath).isFile()) {
        m_cover->setPixmap(roundedCover(QPixmap(*m_song.avatarPath)));
    } else {
        m_cover->setPixmap({});
        m_cover->setText(QStringLiteral("<span style='font-size:36px'>♪</span><br/><span style='color:#4DB6AC;"
                                        "font-size:9px;font-weight:bold;background:#E0F2F1'>LOCAL</span>"));
    }
    // Empties the badge row before refilling it. A layout item taken out belongs to the caller and
    // does not own its widget, so both are disposed of here. The widget is hidden first because
    // deleteLater waits for the event loop, and the old badge would otherwise stay visible until
    // then.
    while (QLayoutItem* item = m_badgeLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_badgeLayout->addWidget(SongSheet::badge(QStringLiteral("Key: ") + m_song.key, m_badges));
    if (m_song.bpm)
        m_badgeLayout->addWidget(SongSheet::badge(QStringLiteral("BPM: ") + QString::number(*m_song.bpm), m_badges));
    if (m_song.timeSignature)
        m_badgeLayout->addWidget(SongSheet::badge(QStringLiteral("Time: ") + *m_song.timeSignature, m_badges));
    if (m_song.albumId) {
        // An album id that the album service cannot resolve simply yields no badge.
        if (const std::optional<LocalAlbum> album = m_services.albums.getAlbumById(*m_song.albumId))
            m_badgeLayout->addWidget(SongSheet::badge(QStringLiteral("Album: ") + album->name, m_badges));
    }
    m_songwriters->setVisible(m_song.songwriters.has_value());
    m_songwriters->setText(m_song.songwriters ? QStringLiteral("Songwriters: ") + *m_song.songwriters : QString());
}

// Collects the header's texts in display order: title, artist, badges, then songwriters if
// present. It reads the widgets rather than the song, so it reports what the header really shows.
QStringList LocalSongDetailView::headerTexts() const
{
    QStringList texts{m_title->text(), m_artist->text()};
    for (int i = 0; i < m_badgeLayout->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(m_badgeLayout->itemAt(i)->widget()))
            texts.append(label->text());
    }
    // Tests isHidden instead of isVisible, because isVisible is also false while the window itself
    // has not been shown.
    if (!m_songwriters->isHidden())
        texts.append(m_songwriters->text());
    return texts;
}

void LocalSongDetailView::copyLyrics()
{
    // Takes the text from the held song, not from the sheet, so a transposition set on the sheet
    // does not affect what is copied.
    QApplication::clipboard()->setText(m_song.content);
    Toast::show(this, Toast::Kind::success, QStringLiteral("Copied"), QStringLiteral("Lyrics copied to clipboard"));
}

void LocalSongDetailView::editSong()
{
    // The view may be destroyed while the dialog is open. The guarded pointer turns null in that
    // case, and it is tested after the dialog returns and before any member is used again.
    QPointer<LocalSongDetailView> self(this);
    if (!CreateLocalSongDialog::open(this, m_services, m_song) || !self)
        return;
    // Fetches the song again by id to pick up what was stored; if it is no longer there, the view
    // keeps what it has.
    const std::optional<LocalSong> stored = m_services.songs.getSongById(m_song.id);
    if (!stored)
        return;
    m_song = *stored;
    showSong();
    // Returns the sheet to the untransposed state before it receives the edited text.
    m_sheet->setTranspose(0);
    m_sheet->setSong(m_song.content, m_song.sequence);
}

// Asks first and deletes only on confirmation. The guarded pointer covers the view being destroyed
// during the question, as in editSong.
void LocalSongDetailView::deleteSong()
{
    QPointer<LocalSongDetailView> self(this);
    const QString text =
        QStringLiteral("Are you sure you want to delete \"%1\"? This action cannot be undone.").arg(m_song.title);
    if (!library_dialogs::confirmDelete(this, QStringLiteral("Delete Song"), text) || !self)
        return;
    // The deletion completes later. On success, deleted goes out before backRequested, the same
    // signal the back button sends; on failure the view stays open and a toast shows the error's
    // message or the fallback text.
    whenDone(
        this, m_services.songs.deleteSong(m_song.id),
        [this] {
            emit deleted();
            emit backRequested();
        },
        [this](const std::exception_ptr& error) {
            Toast::show(this, Toast::Kind::failure, QStringLiteral("Delete Failed"),
                        userMessageOf(error, QStringLiteral("The song could not be deleted.")));
        });
}

void LocalSongDetailView::showReflowEditor()
{
    // A song without lines to reflow opens no dialog, and the click has no effect.
    if (!SongReflowDialog::hasLines(m_song, m_services))
        return;
    auto* dialog = new SongReflowDialog(m_song, m_services, this);
    connect(dialog, &SongReflowDialog::stored, this, [this](const LocalSong& song) { m_song = song; });
    library_dialogs::execOwned(dialog);
}

} // namespace orbek
