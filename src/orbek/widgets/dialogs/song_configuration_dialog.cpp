/*
 * Lets the user set the key and the order of sections for one use of a song. The constructor loads
 * the key, the offered sections and the starting sequence into members, builds both panes, and
 * ends with refresh(), which copies the current key and sequence to the screen. transpose,
 * addSection, removeEntry and moveEntry change those members first and then call refresh(), so the
 * widgets never hold state of their own. result() reads the same members, and configure() runs the
 * dialog modally and returns that map only after "Add Song".
 */
#include "orbek/widgets/dialogs/song_configuration_dialog.h"

#include "orbek/widgets/dialogs/dialog_barrier.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/service_repository.h"
#include "orbek/services/future_watch.h"
#include "orbek/utils/list_reorder.h"
#include "orbek/utils/song_configuration.h"
#include "orbek/widgets/planning/plan_row_list.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/songs/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Takes over value: a label made without a parent gets one here, and one that already has a parent
// is moved into the box. The caller only has to place the returned box, whose 16 px right margin
// keeps it apart from its neighbour.
QWidget* metadataItem(const QString& label, QLabel* value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 16, 0);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
    column->addWidget(caption);
    value->setParent(box);
    value->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(value);
    return box;
}

// Fixes just the thickness at 1 px and leaves the length to the layout. The line is the stylesheet
// background, so the frame's own shape is switched off.
QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("background: #27272A;"));
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// The lyrics as rich text with a line height of 1.5.
QString previewHtml(const QString& text)
{
    QString html = QStringLiteral("<div style=\"line-height: 150%;\">");
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so three lines get two breaks and an
        // empty text gives an empty div.
        if (i > 0)
            html += QStringLiteral("<br/>");
        // Escape first, then replace: the other way round the "&" of "&nbsp;" would itself be
        // escaped and shown as text. HTML folds runs of spaces, so each pair becomes a
        // non-breaking and a normal one; an indent of four turns into "&nbsp; &nbsp; " and keeps
        // its width.
        html += lines.at(i).toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    }
    return html + QStringLiteral("</div>");
}

// What the empty sequence shows: an icon, "No sequence yet" and, smaller, how to fill it.
QWidget* emptySequenceView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("emptySequence"));
    auto* column = new QVBoxLayout(view);
    // This stretch and the equal one at the end centre the icon and the two texts vertically.
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(shellPixmap(ShellIcon::music, QColor(0xFF52525B), 32));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("No sequence yet"), view);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #71717A; font-size: 14px;"));
    column->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Add sections from below"), view);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #52525B; font-size: 11px;"));
    column->addWidget(hint);
    column->addStretch(1);
    return view;
}

} // namespace

SongConfigurationDialog::SongConfigurationDialog(const models::Song& song,
                                                 const std::optional<QString>& worshipLeaderId,
                                                 const ServiceRepository* history, QWidget* parent)
    : QDialog(parent), m_song(song)
{
    setWindowTitle(song.title);
    setModal(true);
    setFixedSize(750, 600);
    setStyleSheet(QStringLiteral("QDialog { background: #09090B; border: 1px solid #27272A; border-radius: 12px; }"));
    // A song without a key starts in C, so transpose() has a key name to step from.
    m_selectedKey = song.key.isEmpty() ? QStringLiteral("C") : song.key;
    // The offered sections must be known first, because parseSequence reads the song's stored
    // sequence against them.
    m_available = song_configuration::availableSections(song.content);
    m_sequence = song_configuration::parseSequence(song.sequence, m_available);

    auto* panes = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* title = new QLabel(song.title, this);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    auto* artist = new QLabel(song.artist, this);
    artist->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    left->addWidget(title);
    left->addWidget(artist);
    auto* meta = new QHBoxLayout;
    m_keyValue = new QLabel(this);
    meta->addWidget(metadataItem(QStringLiteral("Key"), m_keyValue, this));
    // BPM and time signature are optional; an unset one adds no box at all instead of an empty
    // one.
    if (song.bpm)
        meta->addWidget(metadataItem(QStringLiteral("BPM"), new QLabel(QString::number(*song.bpm)), this));
    if (song.timeSignature)
        meta->addWidget(metadataItem(QStringLiteral("Time"), new QLabel(*song.timeSignature), this));
    meta->addStretch(1);
    left->addLayout(meta);
    auto* transposeRow = new QHBoxLayout;
    transposeRow->addWidget(new QLabel(QStringLiteral("Transpose"), this));
    auto* down = new QToolButton(this);
    down->setText(QStringLiteral("\u2212"));
    connect(down, &QToolButton::clicked, this, [this] { transpose(-1); });
    auto* up = new QToolButton(this);
    up->setText(QStringLiteral("+"));
    connect(up, &QToolButton::clicked, this, [this] { transpose(1); });
    transposeRow->addWidget(down);
    transposeRow->addWidget(new QLabel(QStringLiteral("\u2022"), this));
    transposeRow->addWidget(up);
    transposeRow->addStretch(1);
    left->addLayout(transposeRow);
    left->addWidget(divider(Qt::Horizontal, this));
    // The plain text is kept beside the label because the label holds HTML; previewText() can then
    // return the lyrics without markup.
    m_previewText = song_configuration::displayContent(song.content);
    m_preview = new QLabel(this);
    m_preview->setTextFormat(Qt::RichText);
    m_preview->setText(previewHtml(m_previewText));
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_preview->setStyleSheet(QStringLiteral("color: #D4D4D8; font-size: 12px;"));
    auto* previewScroll = new QScrollArea(this);
    // Lets the label follow the width of the viewport, so that word wrap works and only the height
    // scrolls.
    previewScroll->setWidgetResizable(true);
    previewScroll->setWidget(m_preview);
    left->addWidget(previewScroll, 1);
    // Both panes are added with stretch 1, so they share the width evenly on either side of the
    // vertical divider.
    panes->addLayout(left, 1);

    panes->addWidget(divider(Qt::Vertical, this));

    auto* right = new QVBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Sequence"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    right->addWidget(heading);
    // refresh() creates the drag handles with the same word "sequence"; change the two together.
    m_sequenceList = new PlanRowList(QStringLiteral("sequence"), QStringLiteral("No sequence yet"), this);
    m_sequenceList->setEmptyView(emptySequenceView());
    connect(m_sequenceList, &PlanRowList::moved, this, &SongConfigurationDialog::moveEntry);
    right->addWidget(m_sequenceList, 1);
    right->addWidget(divider(Qt::Horizontal, this));
    auto* availableLabel = new QLabel(QStringLiteral("Available Sections"), this);
    availableLabel->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 12px;"));
    right->addWidget(availableLabel);
    // One outlined button per offered section, wrapping onto new rows.
    auto* sectionBox = new QWidget(this);
    sectionBox->setObjectName(QStringLiteral("availableSections"));
    auto* sections = new FlowLayout(sectionBox, 8);
    for (const QString& name : m_available) {
        auto* button = new QPushButton(name, sectionBox);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid #3F3F46;"
                                             " border-radius: 6px; padding: 4px 10px; }"
                                             "QPushButton:hover { background: #27272A; }"));
        // name is captured by value, since the loop's reference does not outlast the loop. A
        // button stays usable after a click, so one section can be added several times.
        connect(button, &QPushButton::clicked, this, [this, name] { addSection(name); });
        sections->addWidget(button);
    }
    right->addWidget(sectionBox);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* add = new QPushButton(QStringLiteral("Add Song"), this);
    // Makes this the button that Enter presses. An empty sequence is accepted too.
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(add);
    right->addLayout(actions);
    panes->addLayout(right, 1);
    // Has to come after m_keyValue and m_sequenceList exist, since refresh() uses both without
    // checking.
    refresh();

    // Earlier uses of the song under this leader: asked for, not shown; a failure is only logged.
    if (history && worshipLeaderId && !song.id.isEmpty()) {
        // Reached only with a repository, which may be null, a leader and a song that has an id.
        // Neither callback touches the key, the sequence or a widget, so the dialog works the same
        // whatever the answer is.
        whenDone(
            this, history->getSongUsageHistory(song.id, *worshipLeaderId),
            [](const QList<Json>& uses) {
                qCDebug(lcCloud).noquote() << "[Planning] DEBUG: song history entries: " + QString::number(uses.size());
            },
            [](std::exception_ptr error) {
                qCWarning(lcCloud).noquote() << "[Planning] Error loading history: " + describe(error);
            });
    }
}

QString SongConfigurationDialog::previewText() const
{
    return m_previewText;
}

// Steps from the current key rather than the song's own, so clicks add up: two clicks on "+" call
// stepKey twice with 1, each time on the last result.
void SongConfigurationDialog::transpose(int step)
{
    // Only the key's name changes; the preview is not transposed.
    m_selectedKey = song_configuration::stepKey(m_selectedKey, step);
    refresh();
}

// Appends at the end without looking for duplicates, because a chorus may well be sung more than
// once.
void SongConfigurationDialog::addSection(const QString& name)
{
    m_sequence.append(name);
    refresh();
}

void SongConfigurationDialog::removeEntry(int index)
{
    // An index outside the list is ignored; with three entries only 0 to 2 remove anything.
    if (index < 0 || index >= m_sequence.size())
        return;
    m_sequence.removeAt(index);
    refresh();
}

void SongConfigurationDialog::moveEntry(int oldIndex, int newIndex)
{
    // Both indexes are passed on just as PlanRowList::moved gives them. The rows are synced only
    // when apply returns true.
    if (list_reorder::apply(m_sequence, oldIndex, newIndex))
        refresh();
}

QMap<QString, QString> SongConfigurationDialog::result() const
{
    // The entries Verse, Chorus, Verse give "Verse|Chorus|Verse"; with no entries the sequence is
    // an empty string, but its key is still in the map.
    return {{QStringLiteral("key"), m_selectedKey}, {QStringLiteral("sequence"), m_sequence.join(QLatin1Char('|'))}};
}

void SongConfigurationDialog::refresh()
{
    m_keyValue->setText(m_selectedKey);
    QStringList ids;
    // A row's id is its position, not its section name, since the same name can occur twice and
    // would not identify a row. Three entries give "0", "1" and "2", whatever they are called.
    for (int i = 0; i < m_sequence.size(); ++i)
        ids << QString::number(i);
    // Writes everything in a row that depends on its position: the section name and the handle's
    // index. It serves new rows as well as the update callback of sync, because a positional id
    // says nothing about which section now stands there.
    auto text = [this](QWidget* row, int index) {
        if (auto* label = row->findChild<QLabel*>(QStringLiteral("name")))
            label->setText(m_sequence.at(index));
        if (auto* handle = row->findChild<RowDragHandle*>())
            handle->setIndex(index);
    };
    m_sequenceList->sync(
        ids,
        [this, text](int index) {
            auto* row = new QFrame;
            row->setStyleSheet(QStringLiteral("QFrame { background: #18181B; border-radius: 6px; }"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 4, 6, 4);
            auto* handle = new RowDragHandle(QStringLiteral("sequence"), row);
            handle->setDragBorder(QColor(38, 98, 217, 128)); // blue at half strength
            line->addWidget(handle);
            auto* name = new QLabel(row);
            // text() finds the label by this object name, so the two strings must stay equal.
            name->setObjectName(QStringLiteral("name"));
            line->addWidget(name, 1);
            auto* remove = new QToolButton(row);
            remove->setText(QStringLiteral("\u2715"));
            remove->setAutoRaise(true);
            // Asks the handle for its index at the time of the click. The index from the row's
            // creation could be stale by then, while text() keeps the handle's up to date.
            connect(remove, &QToolButton::clicked, this, [this, handle] { removeEntry(handle->index()); });
            line->addWidget(remove);
            // Fills the new row, and so has to follow the creation of the label and the handle
            // that text() looks up.
            text(row, index);
            return row;
        },
        text);
}

std::optional<QMap<QString, QString>> SongConfigurationDialog::configure(const models::Song& song,
                                                                         const std::optional<QString>& worshipLeaderId,
                                                                         const ServiceRepository* history,
                                                                         QWidget* parent)
{
    // Declared before the dialog, so it is set up first and released last, after the dialog has
    // been destroyed.
    const DialogBarrier barrier(parent);
    SongConfigurationDialog dialog(song, worshipLeaderId, history, parent);
    // Blocks here until the dialog closes. Cancel, Escape and closing the window all give nullopt,
    // which is distinct from an accepted but empty sequence.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

} // namespace orbek
