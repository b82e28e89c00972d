/*
 * Shows one song of the online library and lets the user move among its versions, copy its lyrics
 * and, as an administrator, add, edit or delete. m_song is the record on screen; m_rootSong and
 * m_versions hold the family around it, which fetchVersions fills asynchronously. Once these have
 * changed, rebuildHeader discards the header's widgets and builds them again from the members,
 * while the sheet below lives on and is handed new content. Fetches of the family carry a
 * generation number and dialogs are followed by a QPointer check, since either can finish after
 * the page has moved on.
 */
#include "orbek/widgets/songs/online/song_detail_view.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/song_repository.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/online/create_song_dialog.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_banner.h"
#include "orbek/widgets/songs/flow_layout.h"
#include "orbek/widgets/songs/song_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

namespace {

// A song without a version name still gets a label: in the key of G it reads "Version (G)", while
// one named "Acoustic" reads "Acoustic (G)".
QString versionLabel(const models::Song& song)
{
    return song.versionName.value_or(QStringLiteral("Version")) + QStringLiteral(" (") + song.key + QLatin1Char(')');
}

} // namespace

// m_headerRow is laid on m_header, so the banner must stay declared, and thus constructed, before
// the row. The first rebuildHeader runs while m_isLoadingVersions is still true and shows no
// version selector; the rebuild that ends fetchVersions adds it.
SongDetailView::SongDetailView(OnlineContext context, const models::Song& song, std::function<void()> onBack,
                               QWidget* parent)
    : QWidget(parent), m_context(context), m_song(song), m_onBack(std::move(onBack)),
      m_header(new PictureBanner(context.images, song.avatarUrl.value_or(QString()), 50,
                                 {{0, QColor(0, 0, 0, 102)}, {1, QColor::fromRgba(0xFF09090B)}}, false, this)),
      m_headerRow(new QHBoxLayout(m_header)), m_sheet(new SongSheet(context.arrangements, this))
{
    setObjectName("songDetailView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header->setObjectName("songHeader");
    m_header->setFixedHeight(180);
    m_headerRow->setContentsMargins(16, 16, 24, 16);
    m_headerRow->setSpacing(16);
    column->addWidget(m_header);
    column->addWidget(m_sheet, 1);
    m_sheet->setSong(m_song.content, m_song.sequence);
    rebuildHeader();
    fetchVersions();
}

// Reads the labels back from the widgets, not from m_song. m_headerTexts is the newest text block,
// which keeps the badges of an older header awaiting deletion out of the list.
QStringList SongDetailView::badgeTexts() const
{
    QStringList out;
    if (m_headerTexts) {
        for (QLabel* label : m_headerTexts->findChildren<QLabel*>("badge"))
            out << label->text();
    }
    return out;
}

void SongDetailView::rebuildHeader()
{
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The widget waits for deleteLater because the rebuild can be running inside a signal of the
    // very selector it removes; hiding it keeps the old header from showing until then.
    while (QLayoutItem* item = m_headerRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old combo box is about to be deleted, and the pointer would outlive it whenever no new
    // selector is made below.
    m_selector = nullptr;
    const bool onPicture = m_song.avatarUrl && !m_song.avatarUrl->isEmpty();
    m_header->setPicture(m_song.avatarUrl.value_or(QString()));
    const QColor ink = onPicture ? QColor(Qt::white) : QColor::fromRgba(0xFFFAFAFA);

    auto* back = new QPushButton(QStringLiteral("\u2190"), m_header);
    back->setObjectName("backButton");
    back->setFlat(true);
    // White over the blurred picture, the theme's foreground without one.
    back->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    m_headerRow->addWidget(back, 0, Qt::AlignTop);
    auto* cover = new CardPicture(m_context.images, m_song.avatarUrl.value_or(QString()), CardPicture::Shape::rounded,
                                  QStringLiteral("\u266B"), m_header);
    cover->glyphSize = 48;
    cover->setFixedSize(120, 120);
    addDropShadow(cover);
    m_headerRow->addWidget(cover);

    auto* texts = new QWidget(m_header);
    m_headerTexts = texts;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* title = text(m_song.title, texts, 26, 700, ink);
    title->setObjectName("songTitle");
    textColumn->addWidget(title);
    QLabel* artist = text(m_song.artist, texts, 14, 400, onPicture ? QColor(255, 255, 255, 178) : muted());
    artist->setObjectName("songArtist");
    textColumn->addWidget(artist);
    auto* badgeBox = new QWidget(texts);
    badgeBox->setObjectName("songBadges");
    auto* badges = new FlowLayout(badgeBox, 8);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setRunSpacing(6);
    // Badges are plain text, so that a version name containing markup is shown literally instead
    // of being rendered.
    auto badge = [&](const QString& label) {
        QLabel* b = SongSheet::badge(label, badgeBox);
        b->setTextFormat(Qt::PlainText);
        b->setObjectName("badge");
        badges->addWidget(b);
    };
    badge(QStringLiteral("Key: ") + m_song.key); // the stored key, whatever the transpose
    if (m_song.bpm)
        badge(QStringLiteral("BPM: ") + QString::number(*m_song.bpm));
    if (m_song.timeSignature && !m_song.timeSignature->isEmpty())
        badge(QStringLiteral("Time: ") + *m_song.timeSignature);
    if (m_song.versionName && !m_song.versionName->isEmpty())
        badge(*m_song.versionName);
    textColumn->addWidget(badgeBox);
    if (m_song.songwriters && !m_song.songwriters->isEmpty()) {
        QLabel* writers = text(QStringLiteral("Songwriters: ") + *m_song.songwriters, texts, 12, 400,
                               onPicture ? QColor(255, 255, 255, 153) : muted());
        writers->setObjectName("songwriters");
        textColumn->addWidget(writers);
    }
    textColumn->addStretch(1);
    m_headerRow->addWidget(texts, 1);

    auto* actions = new QWidget(m_header);
    actions->setObjectName("songActions");
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(4);
    // The selector waits until loading has ended and there is something to list. When the versions
    // of an original cannot be read, m_rootSong is still set and the box holds that one entry.
    if (!m_isLoadingVersions && (!m_versions.isEmpty() || m_rootSong)) {
        m_selector = new QComboBox(actions);
        m_selector->setObjectName("versionSelector");
        m_selector->setFixedSize(180, 32);
        actionColumn->addWidget(m_selector);
        rebuildSelector();
    }
    const bool admin = m_context.cloud.isSuperAdmin();
    // style and kind may be null: the button then gets no style sheet of its own, or no extra
    // property. A given kind becomes a dynamic property with the value true, which style sheets
    // can select on.
    auto action = [&](const QString& label, const char* name, void (SongDetailView::*slot)(), const char* style,
                      const char* kind = nullptr) {
        auto* button = new QPushButton(label, actions);
        button->setObjectName(name);
        if (kind)
            button->setProperty(kind, true);
        if (style)
            button->setStyleSheet(QString::fromLatin1(style));
        connect(button, &QPushButton::clicked, this, slot);
        actionColumn->addWidget(button);
    };
    if (admin)
        action(QStringLiteral("\u2795 New Version"), "newVersion", &SongDetailView::createVersion, nullptr,
               "primary");
    action(QStringLiteral("\u2398 Copy"), "copyLyrics", &SongDetailView::copyLyrics,
           onPicture ? "color: rgba(255,255,255,178);" : nullptr);
    if (admin) {
        action(QStringLiteral("\u270E Edit"), "editSong", &SongDetailView::editSong,
               onPicture ? "color: rgba(255,255,255,178);" : nullptr);
        action(QStringLiteral("\u2716 Delete"), "deleteSong", &SongDetailView::deleteSong,
               "background: #DC2626; color: white;");
    }
    actionColumn->addStretch(1);
    m_headerRow->addWidget(actions, 0, Qt::AlignRight | Qt::AlignTop);
}

// Lists the original first, then its versions, each entry carrying the song's id as data. The
// handler is connected here, so this must run once per combo box; rebuildHeader calls it right
// after creating one.
void SongDetailView::rebuildSelector()
{
    if (!m_selector)
        return;
    QSignalBlocker blocker(m_selector);
    m_selector->clear();
    if (m_rootSong)
        m_selector->addItem(QStringLiteral("Original (") + m_rootSong->key + QLatin1Char(')'), m_rootSong->id);
    for (const models::Song& v : m_versions)
        m_selector->addItem(versionLabel(v), v.id);
    // findData gives -1 when the shown song is neither the root nor among the fetched versions. It
    // is then appended, so that the box does not stand on a different song: after two entries it
    // becomes index 2.
    int current = m_selector->findData(m_song.id);
    if (current < 0) {
        m_selector->addItem(versionLabel(m_song), m_song.id);
        current = m_selector->count() - 1;
    }
    m_selector->setCurrentIndex(current);
    // activated reports a choice by the user, not setCurrentIndex, so filling the box cannot
    // switch songs. switchToVersion rebuilds the header and replaces m_selector, hence the return
    // straight after each call.
    connect(m_selector, &QComboBox::activated, this, [this](int index) {
        const QString id = m_selector->itemData(index).toString();
        if (id.isEmpty())
            return;
        if (m_rootSong && id == m_rootSong->id) {
            switchToVersion(*m_rootSong);
            return;
        }
        for (const models::Song& v : m_versions) {
            if (v.id == id) {
                switchToVersion(v);
                return;
            }
        }
    });
}

// Loads the original, then its versions, and emits versionsLoaded after success and failure alike.
// A song without a parent is its own root and needs only the second request. createVersion runs
// this again to pick up the new entry.
void SongDetailView::fetchVersions()
{
    // If fetch 1 answers after fetch 2 has started, its number no longer equals the counter and
    // the result is dropped.
    const quint64 generation = ++m_fetchGeneration;
    const QString rootId = m_song.parentSongId.value_or(m_song.id);
    SongRepository repository(m_context.client);
    // Serves both requests. An outdated fetch is still logged, but only the current one may end
    // the loading state; a root or versions already known are kept.
    auto fail = [this, generation](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "Error fetching versions: " + describe(error);
        if (generation != m_fetchGeneration)
            return;
        m_isLoadingVersions = false;
        rebuildHeader();
        emit versionsLoaded();
    };
    auto loadVersions = [this, repository, rootId, generation, fail] {
        whenDone(
            this, repository.getSongVersions(rootId),
            [this, generation](const QList<models::Song>& versions) {
                if (generation != m_fetchGeneration)
                    return;
                m_versions = versions;
                m_isLoadingVersions = false;
                rebuildHeader();
                emit versionsLoaded();
            },
            fail);
    };
    if (!m_song.parentSongId) {
        m_rootSong = m_song;
        loadVersions();
        return;
    }
    whenDone(
        this, repository.getSongById(rootId),
        [this, loadVersions, generation](const std::optional<models::Song>& root) {
            if (generation != m_fetchGeneration)
                return; // a later fetch (another song) owns the header now
            // The root may come back empty; the versions are requested all the same, and the
            // selector then has no "Original" entry.
            m_rootSong = root;
            loadVersions();
        },
        fail);
}

// Shows another member of the same family without a request, since its record is already loaded;
// root and versions stay as they are. The transpose returns to 0 so that the version starts in its
// own key.
void SongDetailView::switchToVersion(const models::Song& song)
{
    m_song = song;
    m_sheet->setTranspose(0);
    m_sheet->setSong(m_song.content, m_song.sequence);
    rebuildHeader();
}

// Takes the stored content, so a transpose set on the sheet does not reach the clipboard.
void SongDetailView::copyLyrics()
{
    QApplication::clipboard()->setText(m_song.content);
    Toast::show(this, Toast::Kind::success, QStringLiteral("Copied"), QStringLiteral("Lyrics copied to clipboard"));
}

void SongDetailView::createVersion()
{
    // The page may be destroyed while the dialog is open. self is null in that case and has to be
    // checked before any member is used.
    QPointer<SongDetailView> self(this);
    const bool saved = execOwned(new CreateSongDialog(m_context, m_song, m_rootSong ? m_rootSong->id : m_song.id,
                                                      this)) == QDialog::Accepted;
    if (self && saved)
        fetchVersions();
}

void SongDetailView::editSong()
{
    QPointer<SongDetailView> self(this);
    const bool saved = execOwned(new CreateSongDialog(m_context, m_song, std::nullopt, this)) == QDialog::Accepted;
    if (!self || !saved)
        return;
    // The page still holds the record from before the edit, so it is read again. Unlike
    // switchToVersion, this leaves the sheet's transpose alone.
    whenDone(
        this, SongRepository(m_context.client).getSongById(m_song.id),
        [this](const std::optional<models::Song>& song) {
            if (!song)
                return;
            m_song = *song;
            m_sheet->setSong(m_song.content, m_song.sequence);
            rebuildHeader();
        },
        [](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "Error reading the edited song: " + describe(error);
        });
}

void SongDetailView::deleteSong()
{
    // A song that has versions stays: deleting it would leave them without their original. The
    // backend refuses it as well.
    const bool isRoot = !m_song.parentSongId;
    QPointer<SongDetailView> self(this);
    // While the versions are loading, an empty m_versions does not mean that there are none, so an
    // original is refused then too. A version has a parent and skips this check.
    if (isRoot && (m_isLoadingVersions || !m_versions.isEmpty())) {
        showMessage(this, QStringLiteral("Delete Song"),
                    m_isLoadingVersions
                        ? QStringLiteral("The song's versions are still loading; try again in a moment.")
                        : QStringLiteral("\"") + m_song.title +
                              QStringLiteral("\" has versions. Delete its versions first, then the song."));
        return;
    }
    // self is tested last, after the confirmation has closed, because the page can vanish while
    // the question is open.
    if (!confirmDelete(this, QStringLiteral("Delete Song"),
                       QStringLiteral("Are you sure you want to delete \"") + m_song.title +
                           QStringLiteral("\"? This action cannot be undone.")) ||
        !self)
        return;
    whenDone(
        this, SongRepository(m_context.client).deleteSong(m_song.id),
        [this] {
            m_context.cloud.fetchSongs();
            if (m_onBack)
                m_onBack();
        },
        [this](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "Error deleting song: " + describe(error);
            showMessage(this, QStringLiteral("Error"), QStringLiteral("Failed to delete song: ") + describe(error));
        });
}

} // namespace orbek
