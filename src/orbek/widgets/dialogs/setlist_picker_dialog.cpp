/*
 * Lists setlists from one of two sources as clickable rows and keeps the one clicked. The tab, the
 * search text and the two lists are the state; setShowLocal() and setQuery() change it and call
 * rebuild(), which throws away the rows and makes them anew, along with the names and badge texts
 * the accessors return. A row click stores the choice and then accepts the dialog. pick() wraps
 * all this in one blocking call.
 */
#include "orbek/widgets/dialogs/setlist_picker_dialog.h"

#include "orbek/widgets/dialogs/dialog_barrier.h"

#include "orbek/services/planning/setlist_picker_filter.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

// One clickable setlist row: tile, name, description and badges. While hovered the row lightens,
// its border takes the accent at half strength and the name the accent.
class SetlistRow : public QPushButton
{
public:
    struct Badge
    {
        QString text;
        QColor colour;
    };

    // The labels are laid out inside the button, and plain QLabels let mouse presses through to
    // their parent, so the whole row acts as one button.
    SetlistRow(const QString& name, const std::optional<QString>& description, const QList<Badge>& badges,
               const QColor& accent, QWidget* parent)
        : QPushButton(parent), m_accent(accent)
    {
        setObjectName(QStringLiteral("setlistRow"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(12);
        auto* tile = new QLabel(this);
        tile->setObjectName(QStringLiteral("setlistTile"));
        tile->setPixmap(shellPixmap(ShellIcon::music, accent, 20));
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.15); border-radius: 8px;")
                                .arg(accent.red())
                                .arg(accent.green())
                                .arg(accent.blue()));
        line->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new QLabel(name, this);
        m_name->setObjectName(QStringLiteral("setlistName"));
        texts->addWidget(m_name);
        if (description && !description->isEmpty()) {
            auto* sub = new QLabel(this);
            sub->setObjectName(QStringLiteral("setlistDescription"));
            sub->setStyleSheet(QStringLiteral("color: #888888; background: transparent; font-size: 12px;"));
            // One line: a long description is cut with an ellipsis.
            sub->setText(sub->fontMetrics().elidedText(description->simplified(), Qt::ElideRight, 240));
            // The tooltip keeps the full text, including line breaks that simplified() folded into
            // spaces.
            sub->setToolTip(*description);
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        for (const Badge& badge : badges) {
            auto* label = new QLabel(badge.text, this);
            label->setObjectName(QStringLiteral("setlistBadge"));
            label->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,0.15); border-radius: 4px;"
                                                "padding: 2px 6px; font-size: 11px;")
                                     .arg(badge.colour.name())
                                     .arg(badge.colour.red())
                                     .arg(badge.colour.green())
                                     .arg(badge.colour.blue()));
            line->addWidget(label, 0, Qt::AlignVCenter);
        }
        // Comes last because setHovered() restyles m_name, which must exist by then.
        setHovered(false);
    }

    void setHovered(bool hovered)
    {
        const QString border =
            hovered
                ? QStringLiteral("rgba(%1,%2,%3,0.5)").arg(m_accent.red()).arg(m_accent.green()).arg(m_accent.blue())
                : QStringLiteral("#333333");
        // The object name in the selector keeps the border and background to the row; without it
        // the labels inside would take them too.
        setStyleSheet(QStringLiteral("QPushButton#setlistRow { background: %1; border: 1px solid %2;"
                                     " border-radius: 8px; text-align: left; }")
                          .arg(hovered ? QStringLiteral("#2A2A2A") : QStringLiteral("#1A1A1A"), border));
        m_name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;")
                                  .arg(hovered ? m_accent.name() : QStringLiteral("#EEEEEE")));
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        setHovered(true);
    }

    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        setHovered(false);
    }

private:
    QColor m_accent;
    QLabel* m_name;
};

// The literals are 0xAARRGGBB values. kTeal in decimal is 77, 182, 172, the colour rebuild() also
// writes out by hand for the fill of the selected local tab, so a change here needs one there.
const QColor kTeal(0xFF4DB6AC);
const QColor kPrimary(DarkTheme::foreground);
const QColor kGrey(0xFF888888);
const QColor kGreen(0xFF66BB6A);

} // namespace

// Copies the lists and the user id into members, builds the fixed parts once and leaves the rows,
// the tab styles and the empty text to rebuild().
SetlistPickerDialog::SetlistPickerDialog(const QList<models::Setlist>& cloudSetlists,
                                         const QList<LocalSetlist>& localSetlists,
                                         const std::optional<QString>& currentUserId, QWidget* parent)
    : QDialog(parent), m_cloud(cloudSetlists), m_local(localSetlists), m_userId(currentUserId)
{
    setWindowTitle(QStringLiteral("Select Setlist"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Select Setlist"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    outer->addWidget(heading);
    // The content keeps its 450 x 400 whatever it lists.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("setlistContent"));
    content->setFixedSize(450, 400);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QHBoxLayout;
    m_localTab = new QPushButton(QStringLiteral("My Setlists"), this);
    m_cloudTab = new QPushButton(QStringLiteral("Cloud"), this);
    connect(m_localTab, &QPushButton::clicked, this, [this] { setShowLocal(true); });
    connect(m_cloudTab, &QPushButton::clicked, this, [this] { setShowLocal(false); });
    tabs->addWidget(m_localTab);
    tabs->addWidget(m_cloudTab);
    column->addLayout(tabs);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search setlists..."));
    connect(m_search, &QLineEdit::textChanged, this, &SetlistPickerDialog::setQuery);
    column->addWidget(m_search);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_rowBox = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_rowBox);
    column->addWidget(scroll, 1);
    // Shares the column with the scroll area at equal stretch; rebuild() shows just one of the
    // two.
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #71717A;"));
    column->addWidget(m_empty, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid #3F3F46;"
                                         " border-radius: 6px; padding: 6px 16px; }"
                                         "QPushButton:hover { background: #27272A; }"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // Needs the widgets above, as it styles the tabs, fills m_rows and toggles m_empty.
    rebuild();
}

void SetlistPickerDialog::setShowLocal(bool local)
{
    m_showLocal = local;
    rebuild();
}

// m_query is set before the field: setText() emits textChanged, which calls back in here, and the
// nested call returns at the comparison. So a new query set from code leads to one rebuild, just
// as typing does.
void SetlistPickerDialog::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuild();
}

QStringList SetlistPickerDialog::rowNames() const
{
    return m_names;
}

QString SetlistPickerDialog::emptyText() const
{
    return m_names.isEmpty() ? m_empty->text() : QString();
}

// value() yields an empty list for a row out of range instead of failing.
QStringList SetlistPickerDialog::badgesOfRow(int row) const
{
    return m_badges.value(row);
}

// Rows, m_names and m_badges are filled in step, so one index means the same setlist in all three.
void SetlistPickerDialog::rebuild()
{
    const QString teal = kTeal.name();
    const QString primary = kPrimary.name();
    m_localTab->setStyleSheet(
        m_showLocal ? QStringLiteral("background: rgba(77,182,172,0.2); color: %1; font-weight: bold;").arg(teal)
                    : QStringLiteral("color: #888888;"));
    m_cloudTab->setStyleSheet(
        !m_showLocal ? QStringLiteral("background: rgba(250,250,250,0.12); color: %1; font-weight: bold;").arg(primary)
                     : QStringLiteral("color: #888888;"));
    // takeAt() hands over the item and returns null once the layout is empty. The item does not
    // own its widget, so both are deleted; for the stretch, widget() is null and that delete does
    // nothing. Deleting at once works because the rows' click handlers do not call rebuild().
    while (QLayoutItem* old = m_rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_names.clear();
    m_badges.clear();
    bool emptyBefore = false;
    if (m_showLocal) {
        // Taken from the unfiltered list, so that the empty text can tell a source without
        // setlists from a search without matches.
        emptyBefore = m_local.isEmpty();
        const QList<LocalSetlist> shown = setlist_picker::filter(m_local, m_query);
        for (const LocalSetlist& setlist : shown) {
            const QStringList badges{setlist_picker::songCountText(setlist.songIds.size())};
            auto* row = new SetlistRow(setlist.name, setlist.description, {{badges.front(), kTeal}}, kTeal, m_rowBox);
            // The setlist is captured by value, since the filtered list ends with this branch
            // while the row lives on.
            connect(row, &QPushButton::clicked, this, [this, setlist] {
                // Stored before accept(), because pick() reads the choice once exec() has
                // returned.
                m_chosen = Choice(setlist);
                accept();
            });
            m_rows->addWidget(row);
            m_names << setlist.name;
            m_badges << badges;
        }
    } else {
        emptyBefore = m_cloud.isEmpty();
        const QList<models::Setlist> shown = setlist_picker::filter(m_cloud, m_query);
        for (const models::Setlist& setlist : shown) {
            // "Public" in the accent, "Private" in grey; the signed-in user's own setlists are "Mine".
            const bool isPublic = setlist.visibility == QStringLiteral("public");
            // The row needs text and colour, while badgesOfRow() needs just the texts, hence two
            // lists. A public setlist of the current user gets "Public" and then "Mine"; without a
            // user id "Mine" is not given.
            QList<SetlistRow::Badge> look{
                {isPublic ? QStringLiteral("Public") : QStringLiteral("Private"), isPublic ? kPrimary : kGrey}};
            if (m_userId && setlist.userId == *m_userId)
                look.append({QStringLiteral("Mine"), kGreen});
            QStringList badges;
            for (const SetlistRow::Badge& badge : look)
                badges << badge.text;
            auto* row = new SetlistRow(setlist.name, setlist.description, look, kPrimary, m_rowBox);
            connect(row, &QPushButton::clicked, this, [this, setlist] {
                m_chosen = Choice(setlist);
                accept();
            });
            m_rows->addWidget(row);
            m_names << setlist.name;
            m_badges << badges;
        }
    }
    // The stretch packs the rows at the top and is the last item: with 3 rows it sits at index 3.
    m_rows->addStretch(1);
    m_empty->setText(setlist_picker::emptyText(emptyBefore));
    m_empty->setVisible(m_names.isEmpty());
    // setWidget() put m_rowBox under the scroll area's viewport, so the scroll area is two parents
    // up.
    m_rowBox->parentWidget()->parentWidget()->setVisible(!m_names.isEmpty());
}

// Clicks the row's button, so the choice takes the same path as a mouse click. An index past the
// end gives no item, and the one right after the last row gives the stretch, which has no widget;
// both do nothing.
void SetlistPickerDialog::chooseRow(int row)
{
    if (auto* item = m_rows->itemAt(row); item && item->widget())
        static_cast<QPushButton*>(item->widget())->click();
}

// Blocks until the dialog closes. A cancelled dialog gives nullopt; otherwise the choice is copied
// out before the dialog on the stack is destroyed.
std::optional<SetlistPickerDialog::Choice> SetlistPickerDialog::pick(const QList<models::Setlist>& cloudSetlists,
                                                                     const QList<LocalSetlist>& localSetlists,
                                                                     const std::optional<QString>& currentUserId,
                                                                     QWidget* parent)
{
    const DialogBarrier barrier(parent);
    SetlistPickerDialog dialog(cloudSetlists, localSetlists, currentUserId, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orbek
