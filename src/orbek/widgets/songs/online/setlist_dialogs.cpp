/*
 * Builds the two modal dialogs for setlists. The form dialog keeps its texts in the widgets and
 * the visibility in a string that setVisibility holds to two values; it calls onConfirm once the
 * name is not blank and stores nothing itself. The add dialog holds the library, the expanded ids
 * and the chosen ids, and a tap changes one of these sets and ends in rebuild, which makes the
 * list's items anew. The items carry their data under the roles below, which a private delegate
 * reads to draw the rows.
 */
#include "orbek/widgets/songs/online/setlist_dialogs.h"

#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/songs/online/dialog_footer.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include <QRegularExpression>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

SetlistFormDialog::SetlistFormDialog(const std::optional<models::Setlist>& setlist, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_description(new QPlainTextEdit(this)),
      m_confirm(new QPushButton(setlist ? QStringLiteral("Save") : QStringLiteral("Create"), this)),
      m_private(new QPushButton(QStringLiteral("\U0001F512 Private\nOnly you"), this)),
      m_public(new QPushButton(QStringLiteral("\U0001F310 Public\nEveryone in org"), this))
{
    setObjectName("setlistFormDialog");
    const QString title = setlist ? QStringLiteral("Edit Setlist") : QStringLiteral("Create Setlist");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(title, this, 16, 600));
    m_name->setObjectName("setlistName");
    m_name->setPlaceholderText(QStringLiteral("Setlist name"));
    column->addWidget(m_name);
    m_description->setObjectName("setlistDescription");
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    // Two text lines plus 14 px: with a line spacing of 17 the field is 2 * 17 + 14 = 48 px high.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 14);
    column->addWidget(m_description);
    column->addWidget(text(QStringLiteral("Visibility"), this, 13, 600));
    auto* options = new QHBoxLayout;
    m_private->setObjectName("visibilityPrivate");
    m_public->setObjectName("visibilityPublic");
    for (QPushButton* option : {m_private, m_public}) {
        option->setCheckable(true);
        option->setMinimumHeight(56);
        options->addWidget(option, 1);
    }
    // A click on a checkable button flips it first, so a click on the option already chosen would
    // leave both unchecked; setVisibility sets both states again from the value.
    connect(m_private, &QPushButton::clicked, this, [this] { setVisibility(QStringLiteral("private")); });
    connect(m_public, &QPushButton::clicked, this, [this] { setVisibility(QStringLiteral("public")); });
    column->addLayout(options);
    addDialogFooter(this, column, m_confirm, QStringLiteral("confirmSetlist"));
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (name().isEmpty())
            return; // a blank name blocks without a message
        if (onConfirm)
            onConfirm();
    });
    if (setlist) {
        m_name->setText(setlist->name);
        m_description->setPlainText(setlist->description.value_or(QString()));
        setVisibility(setlist->visibility);
    } else {
        setVisibility(QStringLiteral("private"));
    }
}

// Turns any value but "public" into "private", so an unknown value in a stored setlist falls to
// the narrower choice. Checked state and style both follow from the result, which keeps exactly
// one option marked. setChecked does not emit clicked, so the click handlers are not run again.
void SetlistFormDialog::setVisibility(const QString& visibility)
{
    m_visibility = visibility == QLatin1String("public") ? visibility : QStringLiteral("private");
    const bool isPublic = m_visibility == QLatin1String("public");
    m_public->setChecked(isPublic);
    m_private->setChecked(!isPublic);
    const char* chosen = "border: 2px solid #FAFAFA; background: rgba(250,250,250,20); font-weight: 600;";
    const char* plain = "border: 1px solid #27272A;";
    m_public->setStyleSheet(QString::fromLatin1(isPublic ? chosen : plain));
    m_private->setStyleSheet(QString::fromLatin1(isPublic ? plain : chosen));
}

QString SetlistFormDialog::name() const
{
    return m_name->text().trimmed();
}

std::optional<QString> SetlistFormDialog::description() const
{
    const QString text = m_description->toPlainText().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// --- add songs ------------------------------------------------------------------------------------

namespace {

enum Role
{
    // The roles start above Qt::UserRole to stay clear of Qt's own. rebuild writes them and
    // AddSongsDelegate reads them; an item without IdRole is the "No songs available" line.
    IdRole = Qt::UserRole + 1,
    SubRowRole,
    MarkRole, // Mark
    TitleRole,
    ArtistRole,
    BadgeRole,
    PictureRole,
    ChosenRole,
};

// The sign at the left of a row. An entry with versions gets a chevron, since a tap opens or
// closes it; a row that can be chosen gets a circle. The value travels through MarkRole as an int,
// so none has to stay 0, which is what a missing role reads as.
enum class Mark
{
    none,
    collapsed,
    expanded,
    unchecked,
    checked,
};

// Draws the add dialog's entries: the main line of a song (mark, 36 x 36 thumbnail, title over
// artist, a badge at the right) and the indented sub-rows of its versions.
class AddSongsDelegate : public QStyledItemDelegate
{
public:
    AddSongsDelegate(OnlineImageCache* images, QObject* parent) : QStyledItemDelegate(parent), m_images(images) {}

    // An entry is 48 px high, which leaves 6 px above and below the 36 px thumbnail; a sub-row is
    // 32 px high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(IdRole).toString().isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        return QSize(option.rect.width(), index.data(SubRowRole).toBool() ? 32 : 48);
    }

    // Works from the left with a running edge, takes the badge off the right edge and gives the
    // text what remains. In an entry that starts at 0 the mark fills 10 to 28, the thumbnail 38 to
    // 74, and the text starts at 84. save and restore are paired on both ways out, since the
    // painter goes on to draw other rows.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(IdRole).toString().isEmpty()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QRect r = option.rect;
        const bool chosen = index.data(ChosenRole).toBool();
        const QColor accent = online_ui::primary();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (chosen || (option.state & QStyle::State_MouseOver)) {
            QColor tint = accent;
            tint.setAlphaF(chosen ? 0.10f : 0.05f);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 6, 6);
        }
        int left = r.left() + 10;
        if (index.data(SubRowRole).toBool()) {
            // With the row starting at 0 the vertical line stands at 38, under the left edge of
            // the entry's thumbnail, and the mark starts at 50.
            left += 28;
            p->setPen(QPen(QColor(0x3F, 0x3F, 0x46), 1));
            p->drawLine(QPointF(left, r.top() + 2), QPointF(left, r.bottom() - 2));
            left += 12;
        }
        left = paintMark(*p, Mark(index.data(MarkRole).toInt()), left, r.center().y());
        if (!index.data(SubRowRole).toBool()) {
            // QRect::center rounds down, and the added 1 makes up for it: a 48 px row from 0 has
            // its centre at 23, so the picture runs from 6 to 42.
            const QRectF thumb(left, r.center().y() - 18 + 1, 36, 36);
            const QString url = index.data(PictureRole).toString();
            const QImage image = m_images && !url.isEmpty() ? m_images->image(url) : QImage();
            if (!image.isNull()) {
                online_ui::paintCover(*p, thumb, image, 6, {}, 0);
            } else {
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(0x27, 0x27, 0x2A));
                p->drawRoundedRect(thumb, 6, 6);
                paintShellIcon(*p, ShellIcon::music, thumb.adjusted(9, 9, -9, -9), online_ui::muted());
            }
            left += 36 + 10;
        }
        int right = r.right() - 10;
        const QString badge = index.data(BadgeRole).toString();
        QFont font = option.font;
        // The badge is drawn before the text because its width decides where the text has to end;
        // 8 px stay free between them.
        if (!badge.isEmpty())
            right = int(online_ui::paintKeyBadge(*p, badge, right, r.center().y(), font)) - 8;
        const int width = std::max(0, right - left);
        const QString title = index.data(TitleRole).toString();
        const QString artist = index.data(ArtistRole).toString();
        font.setPixelSize(13);
        if (index.data(SubRowRole).toBool()) {
            font.setBold(chosen);
            p->setFont(font);
            p->setPen(chosen ? accent : option.palette.color(QPalette::Text));
            p->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(title, Qt::ElideRight, width));
            p->restore();
            return;
        }
        font.setWeight(QFont::Medium);
        p->setFont(font);
        p->setPen(option.palette.color(QPalette::Text));
        const int mid = r.center().y();
        p->drawText(QRect(left, r.top(), width, mid - r.top() + 1), Qt::AlignLeft | Qt::AlignBottom,
                    QFontMetrics(font).elidedText(title, Qt::ElideRight, width));
        QFont small = option.font;
        small.setPixelSize(11);
        p->setFont(small);
        p->setPen(online_ui::muted());
        p->drawText(QRect(left, mid + 2, width, r.bottom() - mid - 2), Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(small).elidedText(artist, Qt::ElideRight, width));
        p->restore();
    }

private:
    // Draws the mark with its left edge at x; returns where the next piece starts.
    static int paintMark(QPainter& p, Mark mark, int x, int centreY)
    {
        const QRectF box(x, centreY - 9 + 1, 18, 18);
        const QColor accent = online_ui::primary();
        switch (mark) {
        case Mark::none:
            return x;
        case Mark::collapsed:
        case Mark::expanded: {
            p.setPen(QPen(online_ui::muted(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF c = box.center();
            QPolygonF chevron;
            if (mark == Mark::collapsed)
                chevron << c + QPointF(-2, -4) << c + QPointF(2, 0) << c + QPointF(-2, 4);
            else
                chevron << c + QPointF(-4, -2) << c + QPointF(0, 2) << c + QPointF(4, -2);
            p.drawPolyline(chevron);
            break;
        }
        case Mark::unchecked:
            p.setPen(QPen(online_ui::muted(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
            break;
        case Mark::checked:
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            p.setPen(QPen(online_ui::onPrimary(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{box.center() + QPointF(-4, 0), box.center() + QPointF(-1, 3),
                                     box.center() + QPointF(4, -3)});
            break;
        }
        // 18 px of mark and a gap of 10: a mark at 10 returns 38. Mark::none has returned x
        // itself, so no space is kept for it.
        return x + 18 + 10;
    }

    OnlineImageCache* m_images;
};

} // namespace

CloudAddSongsDialog::CloudAddSongsDialog(const QList<models::Song>& library, const QStringList& idsInSetlist,
                                         QWidget* parent, OnlineImageCache* images)
    : QDialog(parent), m_all(library), m_inSetlist(idsInSetlist.begin(), idsInSetlist.end()),
      m_search(new QLineEdit(this)), m_list(new QListWidget(this)), m_count(new QLabel(this)),
      m_add(new QPushButton(this)), m_images(images)
{
    setObjectName("addSongsDialog");
    setWindowTitle(QStringLiteral("Add Songs"));
    setModal(true);
    // Versions are reached through their original's entry, so a version whose original is not
    // offered has no row. This list stays as it is for the dialog's life, since m_all and
    // m_inSetlist do not change after this.
    for (const models::Song& s : m_all) {
        if (!s.parentSongId && !m_inSetlist.contains(s.id))
            m_offered << s;
    }
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(QStringLiteral("Add Songs"), this, 16, 600));
    auto* content = new QWidget(this);
    content->setFixedSize(500, 400);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName("addSongsSearch");
    m_search->setPlaceholderText(QStringLiteral("Search songs..."));
    body->addWidget(m_search);
    m_list->setObjectName("addSongsList");
    m_list->setItemDelegate(new AddSongsDelegate(images, m_list));
    m_list->setMouseTracking(true);
    if (images) {
        // The delegate reads the pictures while painting, so a repaint is enough and the items
        // need no rebuild.
        connect(images, &OnlineImageCache::imageReady, m_list, [this] { m_list->viewport()->update(); });
    }
    body->addWidget(m_list, 1);
    m_count->setObjectName("selectedCount");
    body->addWidget(m_count);
    column->addWidget(content);
    addDialogFooter(this, column, m_add, QStringLiteral("addSelected"));
    connect(m_search, &QLineEdit::textChanged, this, &CloudAddSongsDialog::rebuild);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The id is copied out first because the tap ends in rebuild, which clears the list and
        // deletes this item; nothing may use item after the tap.
        const QString id = item->data(IdRole).toString();
        if (item->data(SubRowRole).toBool())
            tapSubRow(id);
        else
            tapEntry(id);
    });
    rebuild();
    m_search->setFocus();
}

// Searches the whole library for songs with this parent that are not in the setlist yet. An entry
// whose versions are all in the setlist gets an empty list and so behaves like a song without
// versions.
QList<models::Song> CloudAddSongsDialog::versionsOf(const QString& id) const
{
    QList<models::Song> out;
    for (const models::Song& s : m_all) {
        if (s.parentSongId == id && !m_inSetlist.contains(s.id))
            out << s;
    }
    return out;
}

// With versions, a tap just opens or closes the entry, and the original is chosen through its own
// sub-row. Without versions the entry itself can be chosen, so the tap goes on to tapSubRow, which
// also does the rebuild.
void CloudAddSongsDialog::tapEntry(const QString& songId)
{
    if (!versionsOf(songId).isEmpty()) {
        if (m_expanded.contains(songId))
            m_expanded.remove(songId);
        else
            m_expanded.insert(songId);
    } else {
        tapSubRow(songId);
        return;
    }
    rebuild();
}

// Toggles the id and appends a new one at the end, so the order of choosing is kept: tapping A, B,
// A, A leaves B, A. A search or a closed entry does not touch the choice.
void CloudAddSongsDialog::tapSubRow(const QString& songId)
{
    if (m_selected.contains(songId))
        m_selected.removeAll(songId);
    else
        m_selected << songId;
    rebuild();
}

void CloudAddSongsDialog::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// Makes all items anew from the offered songs, the search text, the expanded and the chosen ids,
// then sets the counter and the button. A change to any of these, or to m_busy, has to end here to
// be seen.
void CloudAddSongsDialog::rebuild()
{
    m_list->clear();
    QStringList pieces;
    // Each word has to occur somewhere in title or artist, in any order: "ban sky" finds "Blue
    // Sky" by "Band". An empty search gives one empty piece, which is dropped, so all offered
    // songs are kept.
    for (const QString& piece : m_search->text().toLower().split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (!piece.isEmpty())
            pieces << piece;
    }
    int shown = 0;
    for (const models::Song& s : m_offered) {
        // The space between title and artist keeps a word from matching across the two.
        const QString haystack = (s.title + QLatin1Char(' ') + s.artist).toLower();
        bool keep = true;
        for (const QString& piece : pieces)
            keep = keep && haystack.contains(piece);
        if (!keep)
            continue;
        ++shown;
        const QList<models::Song> versions = versionsOf(s.id);
        QString mark;
        QString right;
        if (!versions.isEmpty()) {
            mark = m_expanded.contains(s.id) ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
            // One more than the versions found, for the original: two versions left to add show as
            // "3 versions".
            right = QString::number(versions.size() + 1) + QStringLiteral(" versions");
        } else {
            mark = m_selected.contains(s.id) ? QStringLiteral("\u2714") : QStringLiteral("\u25CB");
            right = s.key;
        }
        auto* item = new QListWidgetItem(mark + QStringLiteral("  ") + s.title + QStringLiteral(" \u2014 ") + s.artist +
                                             (right.isEmpty() ? QString() : QStringLiteral("   [") + right + ']'),
                                         m_list);
        item->setData(IdRole, s.id);
        item->setData(Qt::AccessibleTextRole, s.title);
        item->setData(MarkRole, int(versions.isEmpty() ? (m_selected.contains(s.id) ? Mark::checked : Mark::unchecked)
                                                       : (m_expanded.contains(s.id) ? Mark::expanded : Mark::collapsed)));
        item->setData(TitleRole, s.title);
        item->setData(ArtistRole, s.artist);
        item->setData(BadgeRole, right);
        item->setData(PictureRole, s.avatarUrl.value_or(QString()));
        item->setData(ChosenRole, versions.isEmpty() && m_selected.contains(s.id));
        if (m_selected.contains(s.id) && versions.isEmpty())
            item->setBackground(QColor(250, 250, 250, 30));
        if (!versions.isEmpty() && m_expanded.contains(s.id)) {
            // Sub-rows follow their entry directly because an item made with m_list as parent is
            // appended to it. The original's sub-row has the same id as the entry, and SubRowRole
            // is what tells the two apart on a click.
            auto sub = [&](const models::Song& song, const QString& label) {
                const bool chosen = m_selected.contains(song.id);
                auto* row =
                    new QListWidgetItem(QStringLiteral("    \u2502 ") +
                                            (chosen ? QStringLiteral("\u2714 ") : QStringLiteral("\u25CB ")) + label,
                                        m_list);
                row->setData(IdRole, song.id);
                row->setData(SubRowRole, true);
                row->setData(Qt::AccessibleTextRole, QStringLiteral("  ") + label);
                row->setData(MarkRole, int(chosen ? Mark::checked : Mark::unchecked));
                row->setData(TitleRole, label);
                row->setData(ChosenRole, chosen);
                if (chosen) {
                    QFont bold = row->font();
                    bold.setBold(true);
                    row->setFont(bold);
                    row->setBackground(QColor(250, 250, 250, 30));
                }
            };
            sub(s, QStringLiteral("Original (") + s.key + QLatin1Char(')'));
            for (const models::Song& v : versions)
                sub(v, v.versionName.value_or(QStringLiteral("Version")) + QStringLiteral(" (") + v.key + ')');
        }
    }
    // shown counts the entries that passed the search, so this line covers a search without a hit
    // as well as a library with nothing to offer. It gets no id, which sends the delegate to the
    // plain drawing.
    if (shown == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("No songs available"), m_list);
        none->setFlags(Qt::NoItemFlags);
        none->setTextAlignment(Qt::AlignCenter);
        none->setData(Qt::AccessibleTextRole, QStringLiteral("No songs available"));
    }
    // Counts the chosen ids, also those that the search hides: one gives "1 song selected" and
    // "Add (1)", three give "3 songs selected" and "Add (3)".
    const int n = int(m_selected.size());
    m_count->setVisible(n > 0);
    m_count->setText(QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")) +
                     QStringLiteral(" selected"));
    m_add->setText(n > 0 ? QStringLiteral("Add (") + QString::number(n) + ')' : QStringLiteral("Add "));
    m_add->setEnabled(n > 0 && !m_busy);
}

// Reads the accessible text that rebuild stored, so the "No songs available" line is returned too
// when it is shown.
QStringList CloudAddSongsDialog::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->data(Qt::AccessibleTextRole).toString();
    return lines;
}

} // namespace orbek
