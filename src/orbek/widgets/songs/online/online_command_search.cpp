#include "orbek/widgets/songs/online/online_command_search.h"

#include "orbek/widgets/songs/online/online_ui.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

namespace {

enum Role
{
    KindRole = Qt::UserRole + 1,
    IndexRole,
};

enum Kind
{
    header,
    song,
    artist,
    nothing,
};

} // namespace

OnlineCommandSearch::OnlineCommandSearch(QList<models::Song> songs, QList<models::Artist> artists, QWidget* parent)
    : QDialog(parent), m_songs(std::move(songs)), m_artists(std::move(artists)), m_query(new QLineEdit(this)),
      m_results(new QListWidget(this)), m_debounce(new QTimer(this))
{
    setObjectName("onlineCommandSearch");
    setWindowTitle(QStringLiteral("Search"));
    setModal(true);
    setFixedSize(500, 400);
    auto* column = new QVBoxLayout(this);
    m_query->setObjectName("commandQuery");
    m_query->setPlaceholderText(QStringLiteral("Search songs, artists..."));
    column->addWidget(m_query);
    m_results->setObjectName("commandResults");
    column->addWidget(m_results, 1);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, &OnlineCommandSearch::refresh);
    connect(m_query, &QLineEdit::textChanged, this, [this] { m_debounce->start(); });
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < m_results->count(); ++i) {
            const int kind = m_results->item(i)->data(KindRole).toInt();
            if (kind == song || kind == artist) {
                choose(m_results->item(i));
                return;
            }
        }
    });
    connect(m_results, &QListWidget::itemActivated, this, &OnlineCommandSearch::choose);
    connect(m_results, &QListWidget::itemClicked, this, &OnlineCommandSearch::choose);
    refresh();
    m_query->setFocus();
}

void OnlineCommandSearch::refresh()
{
    m_results->clear();
    const QString query = m_query->text().toLower();
    auto add = [this](const QString& label, int kind, int index) {
        auto* item = new QListWidgetItem(label, m_results);
        item->setData(KindRole, kind);
        item->setData(IndexRole, index);
        if (kind == header) {
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    };
    QList<int> songHits;
    for (int i = 0; i < m_songs.size() && songHits.size() < (query.isEmpty() ? 8 : 10); ++i) {
        const models::Song& s = m_songs.at(i);
        if (query.isEmpty() || s.title.toLower().contains(query) || s.artist.toLower().contains(query))
            songHits << i;
    }
    QList<int> artistHits;
    for (int i = 0; i < m_artists.size() && artistHits.size() < 6; ++i) {
        if (query.isEmpty() || m_artists.at(i).name.toLower().contains(query))
            artistHits << i;
    }
    if (!songHits.isEmpty()) {
        add(QStringLiteral("Songs"), header, -1);
        for (int i : songHits) {
            const models::Song& s = m_songs.at(i);
            QString label = QStringLiteral("\u266B  ") + s.title + QStringLiteral("  \u2014 ") + s.artist;
            if (!s.key.isEmpty())
                label += QStringLiteral("   [") + s.key + QLatin1Char(']');
            add(label, song, i);
        }
    }
    if (!artistHits.isEmpty()) {
        add(QStringLiteral("Artists"), header, -1);
        for (int i : artistHits)
            add(QStringLiteral("\u263A  ") + m_artists.at(i).name, artist, i);
    }
    if (!query.isEmpty() && songHits.isEmpty() && artistHits.isEmpty()) {
        add(QStringLiteral("No results"), header, -1);
        add(QStringLiteral("No matches for \"") + query + QLatin1Char('"'), nothing, -1);
    }
}

QStringList OnlineCommandSearch::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_results->count(); ++i) {
        const QListWidgetItem* item = m_results->item(i);
        lines << (item->data(KindRole).toInt() == header ? QStringLiteral("# ") + item->text() : item->text());
    }
    return lines;
}

void OnlineCommandSearch::choose(QListWidgetItem* item)
{
    if (!item)
        return;
    const int kind = item->data(KindRole).toInt();
    const int index = item->data(IndexRole).toInt();
    if (kind == song) {
        const models::Song chosen = m_songs.at(index);
        auto callback = onSong;
        accept();
        if (callback)
            callback(chosen);
    } else if (kind == artist) {
        const models::Artist chosen = m_artists.at(index);
        auto callback = onArtist;
        accept();
        if (callback)
            callback(chosen);
    }
}

} // namespace orbek
