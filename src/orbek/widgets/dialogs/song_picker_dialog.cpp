/*
 * Shows a searchable list of local songs and online song groups, with a second stage for the
 * versions of one group, and returns the song picked. The model holds the query, the stage and the
 * filtered lists; rebuild() draws the whole list from it and tags each row with a kind plus an
 * index or a key. A click leads to chooseRow, which uses those tags to find the song in the model
 * and then either closes the dialog through choose() or redraws for the versions. Indexes count
 * within the filtered lists, so a change to the model must be followed by rebuild() before the
 * next click.
 */
#include "orbek/widgets/dialogs/song_picker_dialog.h"

#include "orbek/widgets/dialogs/dialog_barrier.h"

#include "common/log_categories.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Slots on each list item, written by rebuild() and read by the delegate and chooseRow. The kind
// can also be "divider". titleRole doubles as the mark of a song row: headers and the divider
// leave it unset, and the delegate tests for that.
enum Role
{
    kindRole = Qt::UserRole + 1, // "local", "group", "version", "header"
    keyRole,
    indexRole,
    titleRole,    // a song row: its title,
    subtitleRole, // the grey line under it,
    badgeRole,    // the badge at the right (none when empty)
    badgeColourRole,
};

// Song rows: the icon, the title over a grey subtitle, and a badge at the right. Headers and the
// divider are drawn as usual.
class SongRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Song rows are 48 px high, with or without a subtitle. Other rows go to the base class, which
    // honours a size hint set on the item, as the divider does.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.data(titleRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        return QSize(option.rect.width(), 48);
    }

    // Works from the right edge inwards: the badge comes first, because its width decides how much
    // room is left before title and subtitle are cut off with an ellipsis.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.data(titleRole).isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The painter is shared by all rows, so pen, brush, font and render hint are put back at
        // the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The 2 px inset leaves a gap of 4 px between the highlights of neighbouring rows.
        const QRect box = option.rect.adjusted(2, 2, -2, -2);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xFF18181B));
            painter->drawRoundedRect(box, 6, 6);
        }
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        icon.paint(painter, QRect(box.left() + 8, box.center().y() - 10, 20, 20));
        int right = box.right() - 8;
        const QString badge = index.data(badgeRole).toString();
        QFont small = option.font;
        small.setPixelSize(11);
        if (!badge.isEmpty()) {
            const QColor colour = qvariant_cast<QColor>(index.data(badgeColourRole));
            // 6 px of padding on each side of the text. With right at 482 and a text 12 px wide,
            // the pill is 24 wide and starts at 458, and the title then has to end at 450.
            const int width = QFontMetrics(small).horizontalAdvance(badge) + 12;
            const QRect pill(right - width, box.center().y() - 10, width, 20);
            QColor fill = colour;
            // The pill is filled with a faint tint of the badge colour, while the text on it keeps
            // the full colour; hence the separate copy.
            fill.setAlphaF(0.15);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(pill, 4, 4);
            painter->setPen(colour);
            painter->setFont(small);
            painter->drawText(pill, Qt::AlignCenter, badge);
            right = pill.left() - 8;
        }
        // 8 px of margin, the 20 px icon and a 10 px gap.
        const int left = box.left() + 38;
        QFont bold = option.font;
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics boldMetrics(bold);
        painter->setFont(bold);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString subtitle = index.data(subtitleRole).toString();
        // A title on its own is centred in the row; with a subtitle it moves up to make room. If
        // the bold font is 17 px high, the title starts 5 px below the top of the box and the
        // subtitle fills 24 to 40, inside the box's 44 px.
        const int titleTop = subtitle.isEmpty() ? box.center().y() - boldMetrics.height() / 2 : box.top() + 5;
        painter->drawText(QRect(left, titleTop, right - left, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          boldMetrics.elidedText(index.data(titleRole).toString(), Qt::ElideRight, right - left));
        if (!subtitle.isEmpty()) {
            painter->setFont(small);
            painter->setPen(QColor(0xFFA1A1AA));
            painter->drawText(QRect(left, titleTop + boldMetrics.height() + 2, right - left, 16),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, right - left));
        }
        painter->restore();
    }
};

// Teal marks the local library, blue the online header and the key badges of versions, and grey
// the neutral icons and the badges of groups.
const QColor kTeal(0xFF4DB6AC);
const QColor kGrey(0xFFA1A1AA);
const QColor kBlue(0xFF64B5F6);

// The teal note of a local song, with a small computer at its lower right.
QIcon localSongIcon()
{
    QPixmap pixmap = shellPixmap(ShellIcon::music, kTeal, 20);
    QPainter painter(&pixmap);
    // Requested at twice the pixel density; drawing its full pixel rectangle into a 10 by 10 area
    // keeps it sharp on dense screens.
    const QPixmap badge =
        planning_style::icon(planning_style::PlanIcon::computer, kTeal, 10).pixmap(QSize(10, 10), 2.0);
    painter.drawPixmap(QRectF(10, 10, 10, 10), badge, QRectF(badge.rect()));
    // Painting must be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SongPickerDialog::SongPickerDialog(const QList<models::Song>& cloudSongs, const QList<LocalSong>& localSongs,
                                   QWidget* parent)
    : QDialog(parent), m_model(cloudSongs, localSongs)
{
    setWindowTitle(QStringLiteral("Select Song"));
    setModal(true);
    setFixedSize(500, 600);
    setStyleSheet(QStringLiteral("QDialog { background: #09090B; border: 1px solid #27272A; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setText(QStringLiteral("\u2190"));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, &SongPickerDialog::goBack);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_groupTitle = new QLabel(this);
    m_groupTitle->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    column->addWidget(m_groupTitle);
    m_search = new QLineEdit(this);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(shellIcon(ShellIcon::search, kGrey, 16), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // rebuild() may set this field from the model's query, which fires the signal again. The
        // text then equals the query and is dropped here; otherwise a second rebuild would run
        // inside the first.
        if (text == m_model.query())
            return;
        m_model.setQuery(text);
        rebuild();
    });
    column->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setIconSize(QSize(20, 20));
    m_list->setItemDelegate(new SongRowDelegate(m_list));
    m_list->setMouseTracking(true);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseRow(m_list->row(item)); });
    column->addWidget(m_list, 1);
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #71717A;"));
    // Same stretch as the list. rebuild() shows just one of the two, so the message takes over the
    // list's space when there is nothing to show.
    column->addWidget(m_empty, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cancel);
    column->addLayout(bottom);
    // The first fill needs every widget above to exist, since rebuild() writes to them all.
    rebuild();
    // Waits for the event loop, so the focus is set once the dialog is being shown. With m_search
    // as context the call is dropped if the field has gone by then.
    QTimer::singleShot(0, m_search, [this] { m_search->setFocus(); });
}

// Both stages pass through here, and each ends by setting the message and showing either it or the
// list, so nothing is left over from the stage before.
void SongPickerDialog::rebuild()
{
    const bool versions = m_model.showsVersions();
    m_back->setVisible(versions);
    m_title->setText(versions ? QStringLiteral("Select Version") : QStringLiteral("Select Song"));
    m_groupTitle->setVisible(versions);
    m_groupTitle->setText(m_model.selectedTitle().value_or(QString()));
    m_search->setPlaceholderText(versions ? QStringLiteral("Search versions...") : QStringLiteral("Search songs..."));
    // Skipped when the texts agree, as they do while the user types: setText would throw the
    // cursor to the end of the field.
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    // Deletes the items, so a QListWidgetItem pointer must not be used after a rebuild.
    m_list->clear();
    auto add = [this](const QString& text, const QString& kind, const QString& key = {}, int index = -1) {
        // Giving the list as parent appends the item and makes the list its owner; rows therefore
        // appear in the order of the calls.
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kindRole, kind);
        item->setData(keyRole, key);
        item->setData(indexRole, index);
        return item;
    };
    // A song row: the text names everything the row shows (title, subtitle, badge).
    auto addSong = [&add](const QString& title, const QString& subtitle, const QString& badge, const QColor& colour,
                          const QString& kind, const QString& key, int index) {
        // The delegate draws from the roles below and not from this text. Title "Dawn", subtitle
        // "Unknown Artist" and badge "G" make "Dawn", a new line and "Unknown Artist   [G]".
        QString text = title;
        if (!subtitle.isEmpty())
            text += QStringLiteral("\n") + subtitle;
        if (!badge.isEmpty())
            text += QStringLiteral("   [") + badge + QLatin1Char(']');
        QListWidgetItem* item = add(text, kind, key, index);
        item->setData(titleRole, title);
        item->setData(subtitleRole, subtitle);
        item->setData(badgeRole, badge);
        item->setData(badgeColourRole, colour);
        return item;
    };
    if (versions) {
        const QList<models::Song>& songs = m_model.filteredVersions();
        for (int i = 0; i < songs.size(); ++i) {
            const models::Song& song = songs.at(i);
            // The artist is shown only for a song that has a version name; without one the
            // subtitle is empty and the delegate centres the title. i is the position in
            // filteredVersions, which chooseRow uses to fetch the song.
            addSong(SongPickerModel::versionTitle(song), song.versionName ? song.artist : QString(), song.key, kBlue,
                    QStringLiteral("version"), {}, i)
                ->setIcon(shellIcon(ShellIcon::music, kGrey, 20));
        }
        m_empty->setText(QStringLiteral("No versions found"));
        m_empty->setVisible(songs.isEmpty());
        m_list->setVisible(!songs.isEmpty());
        return;
    }
    const QList<LocalSong>& local = m_model.filteredLocalSongs();
    const SongPickerModel::Groups& groups = m_model.filteredGroups();
    // Headers appear only when there are local songs. With online groups alone, the list starts
    // straight with the first group.
    if (!local.isEmpty()) {
        QListWidgetItem* header = add(QStringLiteral("My Songs"), QStringLiteral("header"));
        header->setForeground(kTeal);
        header->setIcon(planning_style::icon(planning_style::PlanIcon::computer, kTeal, 16));
        // Without flags the header can be neither selected nor enabled.
        header->setFlags(Qt::NoItemFlags);
        const QIcon localIcon = localSongIcon();
        for (int i = 0; i < local.size(); ++i) {
            const LocalSong& song = local.at(i);
            addSong(song.title, song.artist.isEmpty() ? QStringLiteral("Unknown Artist") : song.artist, song.key, kTeal,
                    QStringLiteral("local"), {}, i)
                ->setIcon(localIcon);
        }
        if (!groups.isEmpty()) {
            // A divider between the two libraries, then the online header.
            QListWidgetItem* divider = add(QString(), QStringLiteral("divider"));
            divider->setFlags(Qt::NoItemFlags);
            // 9 px leaves a little space above and below the line; the width is left to the view.
            divider->setSizeHint(QSize(0, 9));
            auto* line = new QFrame(m_list);
            line->setObjectName(QStringLiteral("libraryDivider"));
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #27272A;"));
            m_list->setItemWidget(divider, line);
            QListWidgetItem* header2 = add(QStringLiteral("Online Library"), QStringLiteral("header"));
            header2->setForeground(kBlue);
            header2->setIcon(planning_style::icon(planning_style::PlanIcon::cloud, kBlue, 16));
            header2->setFlags(Qt::NoItemFlags);
        }
    }
    const QIcon onlineIcon = shellIcon(ShellIcon::music, kGrey, 20);
    for (const SongPickerModel::Group& group : groups) {
        // The group's title is both the text shown and the key that chooseRow gives to
        // selectGroup. The artist comes from the first song, so a group must hold at least one.
        addSong(group.first, group.second.front().artist, SongPickerModel::versionsBadge(group), kGrey,
                QStringLiteral("group"), group.first, -1)
            ->setIcon(onlineIcon);
    }
    const bool none = local.isEmpty() && groups.isEmpty();
    m_empty->setText(QStringLiteral("No songs found"));
    m_empty->setVisible(none);
    m_list->setVisible(!none);
}

// Headers and the divider match no branch, so choosing one does nothing, and a row outside the
// list has no item and is ignored.
void SongPickerDialog::chooseRow(int row)
{
    QListWidgetItem* item = m_list->item(row);
    if (!item)
        return;
    const QString kind = item->data(kindRole).toString();
    const int index = item->data(indexRole).toInt();
    if (kind == QStringLiteral("local")) {
        choose(SongPickerModel::fromLocal(m_model.filteredLocalSongs().at(index)));
    } else if (kind == QStringLiteral("version")) {
        choose(m_model.filteredVersions().at(index));
    } else if (kind == QStringLiteral("group")) {
        // When the model returns a song, that is the choice and the dialog closes. Otherwise the
        // list is redrawn for the group, and item is no longer valid after that.
        if (const std::optional<models::Song> only = m_model.selectGroup(item->data(keyRole).toString())) {
            choose(*only);
            return;
        }
        rebuild();
    }
}

// The back button is hidden once the model has left the versions, so the focus is handed to the
// search field, again through the event loop.
void SongPickerDialog::goBack()
{
    m_model.goBack();
    rebuild();
    QTimer::singleShot(0, m_search, [this] { m_search->setFocus(); });
}

void SongPickerDialog::choose(const models::Song& song)
{
    // Stored before accept(), because pick() reads it as soon as exec() returns.
    m_chosen = song;
    accept();
}

std::optional<models::Song> SongPickerDialog::pick(const QList<models::Song>& cloudSongs,
                                                   const QList<LocalSong>& localSongs, QWidget* parent)
{
    // Created before the dialog and so destroyed after it; the barrier covers the dialog's whole
    // life.
    const DialogBarrier barrier(parent);
    SongPickerDialog dialog(cloudSongs, localSongs, parent);
    // Cancel, Escape and closing the window give nullopt, so chosen() is read only after choose()
    // has set it.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orbek
