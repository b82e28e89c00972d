#include "orbek/widgets/songs/library_command_search.h"

#include "orbek/widgets/songs/library_dialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace orbek {

namespace {

enum ItemRole
{
    kindRole = Qt::UserRole + 1, // 0 header, 1 online song, 2 local song, 3 artist, 4 no results
    indexRole,
    titleRole,
};

} // namespace

LibraryCommandSearch::LibraryCommandSearch(QList<models::Song> onlineSongs, QList<LocalSong> localSongs,
                                           QList<models::Artist> artists, QWidget* parent)
    : QDialog(parent), m_onlineSongs(std::move(onlineSongs)), m_localSongs(std::move(localSongs)),
      m_artists(std::move(artists))
{
    setObjectName(QStringLiteral("libraryCommandSearch"));
    setModal(true);
    setWindowTitle(QStringLiteral("Search"));
    setFixedSize(500, 400);
    setStyleSheet(QStringLiteral("#libraryCommandSearch { background: #111113; border: 1px solid #27272A; }"));
    auto* layout = new QVBoxLayout(this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("commandQuery"));
    m_query->setPlaceholderText(QStringLiteral("Search songs, my songs and artists..."));
    layout->addWidget(m_query);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("commandResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list, 1);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &LibraryCommandSearch::recompute);
    connect(m_query, &QLineEdit::textChanged, this, [this] { m_debounce.start(); });
    connect(m_list, &QListWidget::itemActivated, this, &LibraryCommandSearch::choose);
    connect(m_list, &QListWidget::itemClicked, this, &LibraryCommandSearch::choose);
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        QListWidgetItem* item = m_list->currentItem();
        for (int i = 0; !item && i < m_list->count(); ++i) {
            if (m_list->item(i)->flags() & Qt::ItemIsSelectable)
                item = m_list->item(i);
        }
        if (item)
            choose(item);
    });
    recompute();
    m_query->setFocus();
}

void LibraryCommandSearch::recompute()
{
    m_debounce.stop();
    m_results = LibraryCommandResults::search(m_query->text(), m_onlineSongs, m_localSongs, m_artists);
    m_list->clear();
    const auto header = [this](const QString& title) {
        auto* item = new QListWidgetItem(title, m_list);
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(kindRole, 0);
        QFont font = item->font();
        font.setBold(true);
        font.setPixelSize(11);
        item->setFont(font);
        item->setForeground(QColor(0xFF71717A));
    };
    const auto entry = [this](int kind, int index, const QString& title, const QString& detail, const QString& key,
                              const QString& mark, QColor badge) {
        QString text = mark + QStringLiteral("  ") + title;
        if (!detail.isEmpty())
            text += QStringLiteral("  —  ") + detail;
        if (!key.isEmpty())
            text += QStringLiteral("   [") + key + QLatin1Char(']');
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kindRole, kind);
        item->setData(indexRole, index);
        item->setData(titleRole, title);
        if (!key.isEmpty())
            item->setToolTip(QStringLiteral("Key ") + key);
        if (badge.isValid())
            item->setForeground(kind == 2 ? QColor(0xFFE4E4E7) : QColor(0xFFFAFAFA));
    };
    if (!m_results.songs.isEmpty()) {
        header(QStringLiteral("Songs"));
        for (int i = 0; i < m_results.songs.size(); ++i) {
            const models::Song& song = m_results.songs.at(i);
            entry(1, i, song.title, song.artist, song.key, QStringLiteral("♪"), QColor(0xFFFAFAFA));
        }
    }
    if (!m_results.localSongs.isEmpty()) {
        header(QStringLiteral("My Songs"));
        for (int i = 0; i < m_results.localSongs.size(); ++i) {
            const LocalSong& song = m_results.localSongs.at(i);
            entry(2, i, song.title, song.artist, song.key, QStringLiteral("♪⁺"), QColor(library_dialogs::kTeal));
        }
    }
    if (!m_results.artists.isEmpty()) {
        header(QStringLiteral("Artists"));
        for (int i = 0; i < m_results.artists.size(); ++i)
            entry(3, i, m_results.artists.at(i).name, QString(), QString(), QStringLiteral("☺"), QColor());
    }
    if (!m_results.noMatches.isEmpty()) {
        header(QStringLiteral("No results"));
        auto* item = new QListWidgetItem(m_results.noMatches, m_list);
        item->setData(kindRole, 4);
        item->setData(titleRole, m_results.noMatches);
    }
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->flags() & Qt::ItemIsSelectable) {
            m_list->setCurrentRow(i);
            break;
        }
    }
}

QStringList LibraryCommandSearch::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines.append(m_list->item(i)->text());
    return lines;
}

bool LibraryCommandSearch::chooseEntry(const QString& title)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->data(kindRole).toInt() != 0 && item->data(titleRole).toString() == title) {
            choose(item);
            return true;
        }
    }
    return false;
}

void LibraryCommandSearch::choose(QListWidgetItem* item)
{
    if (!item)
        return;
    const int index = item->data(indexRole).toInt();
    switch (item->data(kindRole).toInt()) {
    case 1:
        m_choice = m_results.songs.at(index);
        break;
    case 2:
        m_choice = m_results.localSongs.at(index);
        break;
    case 3:
        m_choice = m_results.artists.at(index);
        break;
    default:
        return; // group titles and "No results" do nothing
    }
    accept();
}

} // namespace orbek
