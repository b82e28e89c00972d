/*
 * Shows a presentation session's folders and items as a tree under a header with title, schedule
 * and cloud state, and turns clicks, keys, menus and drags into controller calls. The widgets do
 * not change the folder data themselves: the controllers do, their signals lead back to rebuild(),
 * and the tree is drawn anew if its signature differs. Rows are therefore short-lived, so code
 * that outlasts one call keeps ids instead of row pointers. A rename in progress is carried over a
 * rebuild by its id and typed text. While the panel is collapsed, a narrow strip takes its place
 * and still shows notices.
 */
#include "orbek/widgets/presentation/keynote_panel.h"
#include "common/json_parse.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/keynote_tree_ops.h"
#include "orbek/services/presentation/notes_import.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/keynote_actions.h"
#include "orbek/widgets/presentation/presentation_panels.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Time between a drop and the change it causes; see dropPayload().
constexpr int kDropDelayMs = 50;
const QColor kBlue(0xFF3B82F6);
const QColor kOpen(0xFFFFFFFF);
const QColor kItemGrey(0xFFD4D4D8);
const QColor kIconGrey(0xFF8A8A93);

// Anything but a JSON object becomes a null value. field() finds no key in that and returns an
// empty string, so a damaged payload has no type and accepts() refuses it.
Json parsePayload(const QByteArray& bytes)
{
    const Json payload = json::parseOrDiscarded(bytes);
    return payload.is_object() ? payload : Json();
}

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// the two apart.
QString field(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QIcon tinted(const QIcon& icon, const QColor& color)
{
    QPixmap pixmap = icon.pixmap(16, 16);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colour, so one theme icon can serve
    // in several shades.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

// Drags of "cloudnote:" text are taken only from inside the program: another application could
// otherwise make the tab import any cloud service it names.
class CloudNoteDropGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The cast holds for all three cases: drag enter and drag move events derive from
            // QDropEvent.
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* mime = drop->mimeData();
            // source() is null when the drag began in another application. The text is trimmed
            // first, so leading blanks do not hide the prefix.
            if (!drop->source() && mime && mime->hasText() &&
                mime->text().trimmed().startsWith(QStringLiteral("cloudnote:"))) {
                drop->ignore();
                // Returning true ends the handling here, so the column does not see the event.
                // Other drags fall through to it unchanged.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One line that ends in an ellipsis when it does not fit; text() keeps the whole title.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        // The text is shortened at paint time, so it follows the width of the panel without the
        // stored title being touched.
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The rename field keeps Space and the arrow keys to itself: the tree and the tab never see them.
class RenameField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The line edit handles the key first, so the space is typed or the cursor moved.
        // Accepting the event afterwards stops Qt from passing it on to the parent widgets, even
        // for Up and Down, which a line edit has no use for.
        QLineEdit::keyPressEvent(event);
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            event->accept();
            break;
        default:
            break;
        }
    }
};

void guardColumn(QWidget* panel)
{
    // The filter belongs to the column, not to the panel, so it stays in force when the panel is
    // replaced by the strip or the other way round. A panel without a parent gets none.
    QWidget* column = panel->parentWidget();
    if (!column || column->property("orbekCloudNoteGuard").toBool())
        return;
    // Marks the column as guarded. Both kinds of panel call this function, and without the mark
    // each new one would add another filter.
    column->setProperty("orbekCloudNoteGuard", true);
    column->installEventFilter(new CloudNoteDropGuard(column));
}

} // namespace

void registerKeynotePanels(PresentationPanels& panels)
{
    // These are factories: a panel is made when the slot is asked for one, and it belongs to the
    // parent given then.
    panels.set(PresentationPanels::Slot::keynotePanel, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new KeynotePanel(session, parent);
    });
    panels.set(PresentationPanels::Slot::keynotePanelCollapsed,
               [](PresentationSession& session, QWidget* parent) -> QWidget* {
                   return new CollapsedKeynotePanel(session, parent);
               });
    // Gives the host a way to pass dropped notes to the import controller without knowing that
    // controller.
    panels.importNotes = [](PresentationSession& session, const QString& payload) {
        session.controller<NotesImportController>().importDropped(payload);
    };
}

// ---- the tree --------------------------------------------------------------------------------

KeynoteTreeView::KeynoteTreeView(PresentationSession& session, QWidget* parent)
    : QTreeWidget(parent), m_session(session)
{
    setHeaderHidden(true);
    // Column 0 holds the icon and name and takes the spare width; column 1 holds the count and is
    // as wide as its content.
    setColumnCount(2);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setIndentation(14);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // The built-in editor stays off. Renaming uses a field that the panel lays over the row, so
    // that the controller decides when it starts and ends.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A single selection lets a row be dragged; the open item is shown by its colour instead.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent() marks the target, in a different way for
    // folders and for items.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Makes the tree emit customContextMenuRequested, which the panel connects to showMenu().
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QTreeWidgetItem* KeynoteTreeView::rowWithId(const QString& id) const
{
    // An empty id means "no row". paintEvent() relies on this when nothing is hovered, as
    // m_hoverId is empty then.
    if (id.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = topLevelItem(i);
        if (folder->data(0, idRole).toString() == id)
            return folder;
        // Two levels are enough: folders at the top, items below them.
        for (int j = 0; j < folder->childCount(); ++j) {
            if (folder->child(j)->data(0, idRole).toString() == id)
                return folder->child(j);
        }
    }
    return nullptr;
}

// Describes a row as JSON for a drag. For an item the folder it lies in is looked up now and
// travels along, so the drop can name the source as well as the target. No row gives no bytes.
QByteArray KeynoteTreeView::payloadFor(QTreeWidgetItem* row) const
{
    if (!row)
        return {};
    Json payload = Json::object();
    const QString id = row->data(0, idRole).toString();
    if (row->data(0, kindRole).toString() == QLatin1String("folder")) {
        payload["type"] = "keynoteFolder";
        payload["folderId"] = id.toStdString();
    } else {
        payload["type"] = "keynoteItem";
        payload["itemId"] = id.toStdString();
        payload["sourceFolderId"] = keynote_tree::sourceFolderIdFor(m_session.folders(), id).toStdString();
    }
    return QByteArray::fromStdString(payload.dump());
}

// Decides whether a payload may land on a row. An item may go on any folder, its own included, or
// on any item but itself. A folder may go only on another folder. Empty space and unknown types
// are refused.
bool KeynoteTreeView::accepts(QTreeWidgetItem* row, const QByteArray& bytes)
{
    if (!row)
        return false;
    const Json payload = parsePayload(bytes);
    const QString type = field(payload, "type");
    const QString id = row->data(0, idRole).toString();
    const bool folderRow = row->data(0, kindRole).toString() == QLatin1String("folder");
    if (type == QLatin1String("keynoteItem"))
        return folderRow || field(payload, "itemId") != id;
    if (type == QLatin1String("keynoteFolder"))
        return folderRow && field(payload, "folderId") != id;
    return false;
}

void KeynoteTreeView::dropPayload(QTreeWidgetItem* row, const QByteArray& bytes)
{
    // Checked here again so that the method also holds when it is called without the drag events
    // before it.
    if (!accepts(row, bytes))
        return;
    const Json payload = parsePayload(bytes);
    const QString type = field(payload, "type");
    const QString targetId = row->data(0, idRole).toString();
    const bool folderRow = row->data(0, kindRole).toString() == QLatin1String("folder");
    // For a drop on an item the target folder is the one holding that item. For a folder row it is
    // the row itself, and the branches below then use targetId directly.
    const QString targetFolderId =
        folderRow ? targetId : keynote_tree::sourceFolderIdFor(m_session.folders(), targetId);
    // The session can be deleted before this widget, so it is guarded separately. Having the tree
    // as the timer's context covers the other case: if the tree goes first, the call is dropped.
    QPointer<PresentationSession> session(&m_session);
    // The change waits until the drop event is over, because it can lead to a rebuild that deletes
    // the rows still in use. For the same reason the lambda takes ids and no row pointer.
    QTimer::singleShot(kDropDelayMs, this, [session, payload, type, targetId, targetFolderId, folderRow] {
        if (!session || session->isDisposed())
            return;
        KeynotePanelController& controller = session->controller<KeynotePanelController>();
        // Three cases remain: a folder takes a new place among the folders, an item goes into a
        // folder, or an item takes a place relative to another item. accepts() has already ruled
        // out a folder on an item.
        if (type == QLatin1String("keynoteFolder")) {
            controller.reorderFolder(field(payload, "folderId"), targetId);
        } else if (folderRow) {
            controller.moveItemToFolder(field(payload, "itemId"), field(payload, "sourceFolderId"), targetId);
        } else {
            controller.reorderItemAt(field(payload, "itemId"), field(payload, "sourceFolderId"), targetFolderId,
                                     targetId);
        }
    });
}

// Replaces the base class version, which would remove the dragged row after a move. Here the row
// stays until the controller has changed the folders and the tree is rebuilt.
void KeynoteTreeView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* row = currentItem();
    if (!row)
        return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kKeynoteDragMime), payloadFor(row));

    // A small dark chip with a blue border, the row's icon and its name.
    const QString name = row->text(0);
    const QFontMetrics metrics(font());
    // The name gets the chip's width less 32 pixels. A name 100 pixels wide makes a chip of 140
    // with 108 for the text; one of 300 is capped at 220 and shortened to 188.
    const int width = std::min(220, metrics.horizontalAdvance(name) + 40);
    QPixmap chip(width, 26);
    chip.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&chip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kBlue, 1.5));
        painter.setBrush(QColor(0xFF18181B));
        painter.drawRoundedRect(QRectF(chip.rect()).adjusted(1, 1, -1, -1), 6, 6);
        row->icon(0).paint(&painter, QRect(6, 5, 16, 16));
        painter.setPen(Qt::white);
        painter.drawText(QRect(28, 0, width - 32, 26), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(name, Qt::ElideRight, width - 32));
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself once it is
    // finished.
    drag->setMimeData(mime);
    drag->setPixmap(chip);
    drag->setHotSpot(QPoint(12, 13));

    // The row stays in place, faded, while it is dragged.
    m_draggedId = row->data(0, idRole).toString();
    // The row is looked up by id on each call. A rebuild during the drag may have deleted the
    // first row; its replacement is found instead, or nothing is done if the item is gone.
    const auto fade = [this](bool faded) {
        if (QTreeWidgetItem* dragged = rowWithId(m_draggedId)) {
            for (int column = 0; column < 2; ++column) {
                QColor color = dragged->foreground(column).color();
                color.setAlphaF(faded ? 0.3 : 1.0);
                dragged->setForeground(column, color);
            }
        }
    };
    fade(true);
    // Blocks until the drag ends, while events go on being handled. Row pointers taken before this
    // line must not be used after it.
    drag->exec(Qt::MoveAction);
    fade(false);
    // Cleared after the last fade, which still needs the id to find the row.
    m_draggedId.clear();
    // Also removes a mark left by a drag that was cancelled or ended elsewhere.
    setHover(nullptr);
}

void KeynoteTreeView::setHover(QTreeWidgetItem* row)
{
    // The hovered row is kept as an id, so a rebuild cannot leave a dangling pointer behind. The
    // viewport is repainted only when the id changes, not on each mouse move.
    const QString id = row ? row->data(0, idRole).toString() : QString();
    if (id == m_hoverId)
        return;
    m_hoverId = id;
    viewport()->update();
}

void KeynoteTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kKeynoteDragMime))) {
        event->ignore(); // notes documents and cloud notes go to the column
        return;
    }
    // Setting the action and calling accept() makes it a move whatever action the drag proposed.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Decides anew for the row under the pointer. The base class is not called, so its own rules about
// where a row may land play no part; accepts() alone decides.
void KeynoteTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kKeynoteDragMime))) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    const QByteArray payload = event->mimeData()->data(QString::fromLatin1(kKeynoteDragMime));
    if (accepts(row, payload)) {
        setHover(row);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        setHover(nullptr);
        event->ignore();
    }
}

void KeynoteTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHover(nullptr);
    QTreeWidget::dragLeaveEvent(event);
}

// The base class is left out on purpose here: it would move rows inside the widget, while the tree
// must only mirror the session's folders.
void KeynoteTreeView::dropEvent(QDropEvent* event)
{
    setHover(nullptr);
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kKeynoteDragMime))) {
        event->ignore();
        return;
    }
    // The target is looked up and tested again at the drop point and not taken from the last move
    // event. The hover mark is already cleared by now.
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    const QByteArray payload = event->mimeData()->data(QString::fromLatin1(kKeynoteDragMime));
    if (!accepts(row, payload)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropPayload(row, payload);
}

void KeynoteTreeView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first, so the drop mark lies on top of them.
    QTreeWidget::paintEvent(event);
    QTreeWidgetItem* row = rowWithId(m_hoverId);
    if (!row)
        return;
    QRect area = visualItemRect(row);
    // The mark spans the whole width, including the indentation that visualItemRect() leaves out.
    area.setLeft(0);
    area.setRight(viewport()->width());
    QPainter painter(viewport());
    // A folder is washed in translucent blue, as the item goes into it. An item gets a two-pixel
    // line along its upper edge, as the drop concerns the order.
    if (row->data(0, kindRole).toString() == QLatin1String("folder")) {
        QColor fill = kBlue;
        fill.setAlpha(50);
        painter.fillRect(area, fill);
    } else {
        painter.fillRect(QRect(area.left(), area.top(), area.width(), 2), kBlue);
    }
}

// ---- the panel -------------------------------------------------------------------------------

KeynotePanel::KeynotePanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_controller(session.controller<KeynotePanelController>()),
      m_sessionAlive(&session)
{
    // A plain QWidget subclass needs this for the background in the style sheet to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(QStringLiteral(
        "KeynotePanel { background: #0A0A0A; }"
        "QTreeWidget { background: #0A0A0A; color: #D4D4D8; border: none; outline: none; }"
        "QTreeWidget::item:selected { background: transparent; }"
        "QTreeWidget::item:hover { background: #18181B; }"
        "QLineEdit { background: #18181B; color: #FAFAFA; border: 1px solid #3B82F6; padding: 1px 3px; }"));
    guardColumn(this);
    CloudSaveController& cloud = session.controller<CloudSaveController>();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Panel header.
    auto* header = new QWidget(this);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background: #1A1A1A;"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 4, 6);
    auto* icon = new QLabel(header);
    icon->setPixmap(tinted(style()->standardIcon(QStyle::SP_FileDialogListView), kIconGrey).pixmap(14, 14));
    headerRow->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Keynotes"), header);
    heading->setStyleSheet(QStringLiteral("color: #FAFAFA; font-weight: bold;"));
    headerRow->addWidget(heading, 1);
    auto* collapse = new QToolButton(header);
    collapse->setText(QStringLiteral("‹"));
    collapse->setToolTip(QStringLiteral("Collapse"));
    collapse->setAutoRaise(true);
    connect(collapse, &QToolButton::clicked, this, [this] { m_session.setKeynotePanelExpanded(false); });
    headerRow->addWidget(collapse);
    column->addWidget(header);

    // Document header: only for a document file.
    m_documentHeader = new QWidget(this);
    auto* doc = new QVBoxLayout(m_documentHeader);
    doc->setContentsMargins(10, 8, 10, 8);
    doc->setSpacing(4);
    m_caption = new QLabel(m_documentHeader);
    m_caption->setStyleSheet(QStringLiteral("color: #71717A; font-size: 10px;"));
    doc->addWidget(m_caption);
    m_titleStack = new QStackedWidget(m_documentHeader);
    m_title = new ElidedLabel(m_titleStack);
    // With the Ignored policy a long title does not set a minimum width for the panel; the label
    // shrinks and shows an ellipsis.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setStyleSheet(QStringLiteral("color: #FAFAFA; font-weight: bold; font-size: 13px;"));
    m_title->setToolTip(QStringLiteral("Double-click to rename"));
    // A label has no double-click signal, so eventFilter() picks the event up and starts the title
    // edit.
    m_title->installEventFilter(this);
    m_titleEdit = new QLineEdit(m_titleStack);
    m_titleStack->addWidget(m_title);
    m_titleStack->addWidget(m_titleEdit);
    m_titleStack->setFixedHeight(24);
    doc->addWidget(m_titleStack);
    // editingFinished comes for Enter and also when the field loses focus. The test drops a signal
    // that arrives when no title edit is under way.
    connect(m_titleEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_controller.isEditingTitle())
            m_controller.commitTitle(m_titleEdit->text());
    });
    m_schedule = new QLabel(m_documentHeader);
    m_schedule->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    doc->addWidget(m_schedule);
    m_conflict = new QLabel(QStringLiteral("⚠ Overlaps another service"), m_documentHeader);
    m_conflict->setStyleSheet(QStringLiteral("color: #FF9800; font-size: 11px;"));
    doc->addWidget(m_conflict);
    m_chips = new QWidget(m_documentHeader);
    auto* chips = new QVBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(3);
    doc->addWidget(m_chips);
    m_cloudStack = new QStackedWidget(m_documentHeader);
    m_cloudButton = new QPushButton(m_cloudStack);
    m_cloudButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #27272A; color: #FAFAFA; border: none; border-radius: 4px; padding: 5px; }"
        "QPushButton:disabled { color: #71717A; }"));
    connect(m_cloudButton, &QPushButton::clicked, this, [this] { keynote_actions::saveToCloud(m_session, this); });
    auto* progress = new QProgressBar(m_cloudStack);
    // An empty range turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    // The order matters: refreshHeader() selects the button as page 0 and the progress bar as page
    // 1.
    m_cloudStack->addWidget(m_cloudButton);
    m_cloudStack->addWidget(progress);
    doc->addWidget(m_cloudStack);
    column->addWidget(m_documentHeader);

    // The tree.
    m_tree = new KeynoteTreeView(session, this);
    // The panel watches the tree and its viewport, so F2 and Delete reach eventFilter() before the
    // tree handles them.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    column->addWidget(m_tree, 1);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        const QString id = row->data(0, KeynoteTreeView::idRole).toString();
        // A click on the row being renamed must not open the item or fold the folder.
        if (id.isEmpty() || m_controller.renamingId() == id)
            return;
        if (row->data(0, KeynoteTreeView::kindRole).toString() == QLatin1String("folder"))
            m_controller.clickFolder(id);
        else
            m_controller.openItem(id);
    });
    const auto expandChanged = [this](QTreeWidgetItem* row, bool expanded) {
        // Filling the tree expands rows too and sends the same signals. Without the flag those
        // would be written back to the controller as if the user had clicked.
        if (!m_rebuilding && row->data(0, KeynoteTreeView::kindRole).toString() == QLatin1String("folder"))
            m_controller.setFolderExpanded(row->data(0, KeynoteTreeView::idRole).toString(), expanded);
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [expandChanged](QTreeWidgetItem* row) { expandChanged(row, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [expandChanged](QTreeWidgetItem* row) { expandChanged(row, false); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &KeynotePanel::showMenu);

    // These three signals may come often and for unrelated reasons. That is cheap for the tree,
    // since rebuild() compares signatures before it touches a row.
    connect(&m_session, &PresentationSession::changed, this, &KeynotePanel::rebuild);
    connect(&m_session, &PresentationSession::filePathChanged, this, &KeynotePanel::rebuild);
    connect(&m_controller, &KeynotePanelController::stateChanged, this, &KeynotePanel::rebuild);
    connect(&m_controller, &KeynotePanelController::renameStarted, this, &KeynotePanel::openRenameField);
    // Cloud changes concern the header alone and leave the tree as it is.
    connect(&cloud, &CloudSaveController::stateChanged, this, &KeynotePanel::refreshHeader);
    // The cloud button and its destination chips follow the user, their rights and their organisations.
    if (CloudState* state = session.environment().cloud) {
        connect(state, &CloudState::sessionChanged, this, &KeynotePanel::refreshHeader);
        connect(state, &CloudState::organizationChanged, this, &KeynotePanel::refreshHeader);
    }
    keynote_actions::connectNotices(session, this);
    // Fills the header and the tree for the first time; until here both are empty.
    rebuild();
}

KeynotePanel::~KeynotePanel()
{
    // The tab deletes its session before its columns: then there is nothing left to keep.
    if (!m_sessionAlive)
        return;
    // The commits below can make the session and the controller send signals. Both are
    // disconnected first, or a panel that is half destroyed would rebuild itself.
    disconnect(&m_session, nullptr, this, nullptr);
    disconnect(&m_controller, nullptr, this, nullptr);
    if (m_renameField && m_controller.renamingId()) {
        // The field must not report as well: losing focus during destruction would commit the same
        // rename a second time.
        disconnect(m_renameField, nullptr, this, nullptr);
        m_controller.commitRename(m_renameField->text());
    }
    // An open title edit is kept like an open rename, so closing the panel does not lose what was
    // typed.
    if (m_controller.isEditingTitle())
        m_controller.commitTitle(m_titleEdit->text());
}

QLineEdit* KeynotePanel::renameField() const
{
    return m_renameField.data();
}

// Finds the row of a folder or item by id. Items of hidden folders have no row, so callers must
// expect null even for an id the session knows.
QTreeWidgetItem* KeynotePanel::rowFor(const QString& id) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = m_tree->topLevelItem(i);
        if (folder->data(0, KeynoteTreeView::idRole).toString() == id)
            return folder;
        for (int j = 0; j < folder->childCount(); ++j) {
            if (folder->child(j)->data(0, KeynoteTreeView::idRole).toString() == id)
                return folder->child(j);
        }
    }
    return nullptr;
}

void KeynotePanel::rebuild()
{
    if (m_rebuilding)
        return;
    // The header is refreshed on each call, as the title, schedule and cloud state are not part of
    // the tree's signature.
    refreshHeader();
    const QString signature = treeSignature();
    if (signature == m_lastSignature)
        return;
    // Stored before the rebuild, so a later call with the same content stops at the comparison
    // above.
    m_lastSignature = signature;
    rebuildTree();
}

// Joins what the rows show and the state behind them into one string. With item i1 open, no rename
// and an open folder f1 called Songs, it starts with i1, an empty part, F, f1, Songs, 1, 0.
// Whatever a row newly displays must be added here, or a change to it will not redraw the tree.
QString KeynotePanel::treeSignature() const
{
    QStringList parts;
    // The renaming id belongs in the signature: when a rename ends without a new name, the
    // difference still causes the rebuild that removes the field.
    parts << m_session.currentItemId().value_or(QString()) << m_controller.renamingId().value_or(QString());
    for (const KeynoteFolder& folder : m_session.folders()) {
        parts << QStringLiteral("F") << folder.id << folder.name << QString::number(folder.expanded)
              << QString::number(folder.isSystem);
        for (const KeynoteItem& item : folder.items) {
            parts << item.id << item.name << item.songId.value_or(QString()) << item.type
                  << QString::number(item.slides.size()) << item.backgroundType;
        }
    }
    // A control character separates the parts, so that "ab" and "c" do not look the same as "a"
    // and "bc".
    return parts.join(QChar(0x1F));
}

void KeynotePanel::rebuildTree()
{
    // Set while the tree is being filled, so that expandChanged and nested calls of rebuild() do
    // nothing.
    m_rebuilding = true;
    if (m_renameField)
        disconnect(m_renameField, nullptr, this, nullptr); // rebuilt below; this is no commit
    // Deletes all rows. A QTreeWidgetItem pointer taken earlier is invalid from here on.
    m_tree->clear();
    const std::optional<QString> current = m_session.currentItemId();
    // A style icon costs a theme lookup and tinting paints it: a service of hundreds of items needs only
    // a handful of distinct icons, so each is made once per rebuild.
    QStyle* look = style();
    QHash<QPair<int, QRgb>, QIcon> icons;
    const auto icon = [&](QStyle::StandardPixmap kind, const QColor& color) {
        // Kind and colour together form the key. Two folder icons in one colour and two item icons
        // in two colours make at most six entries, however many items there are.
        const QPair<int, QRgb> key(int(kind), color.rgba());
        auto found = icons.constFind(key);
        if (found == icons.constEnd())
            found = icons.insert(key, tinted(look->standardIcon(kind), color));
        return *found;
    };
    for (const KeynoteFolder& folder : m_session.folders()) {
        // A hidden folder gets no row, and so its items do not appear either.
        if (keynote_tree::isHiddenFolder(folder))
            continue;
        // Passing the parent to the constructor appends the row at once, so the rows keep the
        // order of the session's folders.
        auto* folderRow = new QTreeWidgetItem(m_tree, {folder.name, QString::number(folder.items.size())});
        folderRow->setData(0, KeynoteTreeView::idRole, folder.id);
        folderRow->setData(0, KeynoteTreeView::kindRole, QStringLiteral("folder"));
        QFont bold = folderRow->font(0);
        bold.setBold(true);
        folderRow->setFont(0, bold);
        folderRow->setForeground(0, kItemGrey);
        folderRow->setForeground(1, kIconGrey);
        folderRow->setIcon(0, icon(folder.expanded ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon, kIconGrey));
        for (const KeynoteItem& item : folder.items) {
            const bool open = current && *current == item.id;
            // The second column shows the slide count, with a sign in front if the item has a
            // background: 12 slides give "12", with a video "▶ 12", with any other background "▣
            // 12".
            QString trailing = QString::number(item.slides.size());
            if (!item.backgroundType.isEmpty())
                trailing.prepend(item.backgroundType == QLatin1String("video") ? QStringLiteral("▶ ")
                                                                               : QStringLiteral("▣ "));
            auto* itemRow = new QTreeWidgetItem(folderRow, {item.name, trailing});
            itemRow->setData(0, KeynoteTreeView::idRole, item.id);
            itemRow->setData(0, KeynoteTreeView::kindRole, QStringLiteral("item"));
            itemRow->setForeground(0, open ? kOpen : kItemGrey);
            itemRow->setForeground(1, item.backgroundType.isEmpty() ? kIconGrey : QColor(0xFF4CAF50));
            itemRow->setIcon(0, icon(item.songId ? QStyle::SP_MediaVolume : QStyle::SP_FileIcon, open ? kOpen : kIconGrey));
            itemRow->setToolTip(0, item.name);
        }
        // Done once the row is in the tree with its children. The signal it sends is ignored
        // because m_rebuilding is still set.
        folderRow->setExpanded(folder.expanded);
    }
    m_rebuilding = false;
    // A rename under way survives the rebuild: its field opens again on the new row with the text
    // typed so far, not with the stored name.
    if (const auto& renaming = m_controller.renamingId())
        openRenameField(*renaming, m_renameText);
}

void KeynotePanel::refreshHeader()
{
    const bool hasFile = m_session.filePath().has_value();
    // Without a file the whole header is hidden and its parts keep their old content. The next
    // refresh with a file sets them all again.
    m_documentHeader->setVisible(hasFile);
    if (!hasFile)
        return;
    const bool notes = m_session.isNotesTab();
    const DocumentMetadata& metadata = m_session.metadata();
    m_caption->setText(notes ? QStringLiteral("Notes Name") : QStringLiteral("Service Name"));
    // An untitled document shows a placeholder. It exists only in the label: the edit field below
    // gets the stored title, so the placeholder cannot be saved as a name.
    const QString title = metadata.title.isEmpty()
                              ? (notes ? QStringLiteral("Untitled Notes") : QStringLiteral("Untitled Service"))
                              : metadata.title;
    m_title->setText(title);
    m_title->setToolTip(title);
    if (m_controller.isEditingTitle()) {
        // The field is filled only when the edit begins. A refresh during typing finds it already
        // on top and leaves the text alone.
        if (m_titleStack->currentWidget() != m_titleEdit) {
            m_titleEdit->setText(metadata.title);
            m_titleStack->setCurrentWidget(m_titleEdit);
            m_titleEdit->selectAll();
            // The focus is set on the next pass of the event loop, when the stack has switched
            // pages. The field is the timer's context, so nothing runs if it has been deleted.
            QTimer::singleShot(0, m_titleEdit, [edit = m_titleEdit] { edit->setFocus(Qt::OtherFocusReason); });
        }
    } else {
        m_titleStack->setCurrentWidget(m_title);
    }

    // A notes tab shows neither schedule nor conflict, even if its metadata holds a date.
    if (!notes && metadata.scheduledDate) {
        const QLocale locale;
        m_schedule->setText(locale.toString(*metadata.scheduledDate, QStringLiteral("MMM d, yyyy")) +
                            QStringLiteral(" • ") + locale.toString(metadata.scheduledTime, QLocale::ShortFormat) +
                            QStringLiteral(" - ") + locale.toString(metadata.scheduledEndTime, QLocale::ShortFormat));
        m_schedule->show();
    } else {
        m_schedule->hide();
    }
    m_conflict->setVisible(!notes && m_session.hasScheduleConflict());

    CloudSaveController& cloud = m_session.controller<CloudSaveController>();
    // The cast is valid because the constructor gave this widget a QVBoxLayout.
    auto* chips = static_cast<QVBoxLayout*>(m_chips->layout());
    std::vector<DestinationChip> current = cloud.chips();
    if (current != m_lastChips) {
        m_lastChips = current;
        // takeAt() only removes the entry from the layout. The label and the layout item are
        // separate objects and must both be deleted.
        while (QLayoutItem* item = chips->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    } else {
        current.clear(); // unchanged: keep the chips shown
    }
    for (const DestinationChip& chip : current) {
        // Green and a tick are the default; the two states below replace colour, sign and note.
        QColor color(0xFF4CAF50);
        QString mark = QStringLiteral("✓");
        QString note;
        if (chip.state == DestinationChip::State::notYours) {
            color = QColor(0xFFFF5252);
            mark = QStringLiteral("⚠");
            note = QStringLiteral("not yours");
        } else if (chip.state == DestinationChip::State::modified) {
            color = QColor(0xFFFF9800);
            mark = QStringLiteral("●");
            note = QStringLiteral("modified");
        }
        auto* label = new QLabel(m_chips);
        label->setObjectName(QStringLiteral("destinationChip"));
        label->setTextFormat(Qt::RichText);
        // The label is escaped because the text is rich text and a name may contain "&" or angle
        // brackets. Filling all three places in one arg() call also keeps a "%3" inside a name
        // from being replaced.
        label->setText(QStringLiteral("%1 %2 <span style=\"font-size:9px\">%3</span>")
                           .arg(mark, chip.label.toHtmlEscaped(), note));
        label->setProperty("chipState", int(chip.state));
        // Each arg() fills all places that carry the lowest number left, so the colour parts serve
        // both background and border. Green 4CAF50 gives 76, 175 and 80.
        label->setStyleSheet(
            QStringLiteral("color: %1; background: rgba(%2, %3, %4, 30); border: 1px solid rgba(%2, %3, "
                           "%4, 90); border-radius: 4px; padding: 1px 6px; font-size: 11px;")
                .arg(color.name())
                .arg(color.red())
                .arg(color.green())
                .arg(color.blue()));
        chips->addWidget(label);
    }
    // The layout is counted and not the local list, which was emptied above if the chips have not
    // changed.
    m_chips->setVisible(chips->count() > 0);

    m_cloudStack->setVisible(cloud.showsButton());
    m_cloudStack->setCurrentIndex(cloud.isSaving() ? 1 : 0);
    m_cloudButton->setText(cloud.buttonLabel());
    m_cloudButton->setEnabled(cloud.buttonEnabled());
}

void KeynotePanel::openRenameField(const QString& id, const QString& name)
{
    QTreeWidgetItem* row = rowFor(id);
    // The row may be missing, for instance when the item lies in a hidden folder. Then no field
    // opens.
    if (!row)
        return;
    if (m_renameField)
        m_renameField->deleteLater();
    // The text is kept outside the field, because the field is lost when the tree is rebuilt.
    m_renameText = name;
    auto* field = new RenameField(name, m_tree);
    field->selectAll();
    // The tree takes ownership of the field and deletes it with the row.
    m_tree->setItemWidget(row, 0, field);
    m_renameField = field;
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_renameText = text; });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // A field that has since been replaced may still report; only the current one may commit.
        if (m_renameField != field)
            return;
        // The field is let go before the commit. Enter is followed by a loss of focus that would
        // signal again, and the commit can rebuild the tree, which must not find this field still
        // registered.
        disconnect(field, nullptr, this, nullptr);
        m_renameField.clear();
        m_controller.commitRename(field->text());
    });
    // Focus waits for the next pass of the event loop, when the field is in place; it can then be
    // typed into at once.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// Builds the menu for a row, or for empty space when the row is null, without showing it. Several
// entries use the panel directly, so the menu must not outlive it; showMenu() ensures this by
// making the panel the parent.
QMenu* KeynotePanel::buildMenu(QTreeWidgetItem* row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<PresentationSession> session(&m_session);
    QPointer<KeynotePanel> self(this);
    // Adds an entry whose connection ends with the menu. The action is returned so that the caller
    // can mark it as destructive.
    const auto add = [menu](const QString& text, auto action) {
        QAction* entry = menu->addAction(text);
        QObject::connect(entry, &QAction::triggered, menu, action);
        return entry;
    };
    const auto addImports = [&] {
        add(QStringLiteral("Import from File…"), [self] {
            // An entry that opens a dialog passes the guarded panel as the dialog's parent and
            // does nothing if the panel is gone.
            if (self)
                keynote_actions::importFromFile(self->m_session, self);
        });
        add(QStringLiteral("Import from Picture…"), [self] {
            if (self)
                keynote_actions::importFromPicture(self->m_session, self);
        });
    };
    const auto addNoteAndFolder = [&] {
        add(QStringLiteral("Add Note"), [this] { m_controller.addNote(); });
        add(QStringLiteral("Add Folder"), [this] { m_controller.addFolder(); });
    };

    if (!row) {
        addNoteAndFolder();
        addImports();
        return menu;
    }
    // The entries capture this id and not the row, which a rebuild may delete while the menu is
    // open.
    const QString id = row->data(0, KeynoteTreeView::idRole).toString();
    if (row->data(0, KeynoteTreeView::kindRole).toString() == QLatin1String("folder")) {
        const KeynoteFolder* folder = keynote_tree::findFolder(m_session.folders(), id);
        // If the folder has left the session in the meantime, the menu comes back without entries.
        if (!folder)
            return menu;
        if (keynote_tree::isRenamable(*folder))
            add(QStringLiteral("Rename"), [this, id] { m_controller.renameFolder(id); });
        addNoteAndFolder();
        menu->addSeparator();
        addImports();
        // A system folder can be neither removed here nor, if isRenamable() says so, renamed
        // above.
        if (!folder->isSystem) {
            menu->addSeparator();
            QAction* remove = add(QStringLiteral("Delete Folder"), [this, id] { m_controller.deleteFolder(id); });
            remove->setObjectName(QStringLiteral("destructive"));
        }
        return menu;
    }

    const KeynoteItem* item = m_session.findItem(id);
    if (!item)
        return menu;
    add(QStringLiteral("Rename"), [this, id] { m_controller.renameItem(id); });
    // Needs the session alone, so that is what it guards.
    add(QStringLiteral("Add Slide"), [session, id] {
        if (session)
            keynote_actions::addSlide(*session, id);
    });
    // Songs differ from other items in two places: they get the reflow editor here and no Delete
    // entry at the end.
    if (item->type == QLatin1String("song")) {
        menu->addSeparator();
        add(QStringLiteral("Reflow Editor"), [self, id] {
            if (self)
                keynote_actions::showReflowEditor(self->m_session, id, self);
        });
    }
    menu->addSeparator();
    add(QStringLiteral("Set Background"), [this, id] { m_controller.startBackgroundPick(id); });
    // Offered only when there is a background to clear.
    if (!item->backgroundType.isEmpty()) {
        QAction* clear = add(QStringLiteral("Clear Background"), [this, id] { m_controller.clearBackground(id); });
        // The object name is the link to showMenu(), which gives entries named like this a red
        // mark.
        clear->setObjectName(QStringLiteral("destructive"));
    }
    menu->addSeparator();
    addImports();
    if (item->type != QLatin1String("song")) {
        menu->addSeparator();
        QAction* remove = add(QStringLiteral("Delete"), [this, id] { m_controller.deleteItem(id); });
        remove->setObjectName(QStringLiteral("destructive"));
    }
    return menu;
}

void KeynotePanel::showMenu(const QPoint& position)
{
    // The position is in viewport coordinates, which is what itemAt() expects and what
    // mapToGlobal() is called on below. Empty space gives null and with it the short menu.
    QMenu* menu = buildMenu(m_tree->itemAt(position), this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: #18181B; color: #FAFAFA; border: 1px solid #27272A; }"
                                       "QMenu::item:selected { background: #27272A; }"
                                       "QMenu::separator { height: 1px; background: #27272A; margin: 4px 6px; }"));
    // Menus draw every entry alike: a red mark tells the destructive ones.
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    {
        // The painter must end before the pixmap is used for icons, hence the inner block.
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xFFEF4444));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2, 2, 8, 8));
    }
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("destructive"))
            action->setIcon(QIcon(mark));
    }
    menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void KeynotePanel::keyPressEvent(QKeyEvent* event)
{
    // Serves the keys when the panel itself has the focus. If the controller has no use for the
    // key, it takes the normal way.
    if ((event->key() == Qt::Key_F2 || event->key() == Qt::Key_Delete) && m_controller.handleKey(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KeynotePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonDblClick) {
        // Starts the edit in the controller only; the field appears when its state change reaches
        // refreshHeader().
        m_controller.startTitleEdit();
        return true;
    }
    if (event->type() == QEvent::KeyPress && (watched == m_tree || watched == m_tree->viewport())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With the focus in the tree the keys are caught here. A handled key stops at this point;
        // an unhandled one still goes to the tree.
        if ((key->key() == Qt::Key_F2 || key->key() == Qt::Key_Delete) && m_controller.handleKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the collapsed strip ---------------------------------------------------------------------

CollapsedKeynotePanel::CollapsedKeynotePanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("CollapsedKeynotePanel { background: #0A0A0A; }"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Show keynotes"));
    // The strip guards the same column as the full panel, so whichever comes first installs the
    // filter.
    guardColumn(this);
    // Imports and exports can finish while the panel is collapsed, so the strip shows their
    // notices too.
    keynote_actions::connectNotices(session, this);
    // The load-time cloud checks run whichever panel the tab shows first.
    session.controller<CloudSaveController>();
}

void CollapsedKeynotePanel::mousePressEvent(QMouseEvent*)
{
    // A click anywhere on the strip, with any button, asks the session to show the full panel.
    m_session.setKeynotePanelExpanded(true);
}

void CollapsedKeynotePanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QIcon icon = tinted(style()->standardIcon(QStyle::SP_FileDialogListView), kIconGrey);
    // Centres the 16-pixel icon: in a strip 40 wide it starts at x = 12. It takes up y from 10 to
    // 26.
    icon.paint(&painter, QRect((width() - 16) / 2, 10, 16, 16));
    // The origin moves to 10 pixels below the icon, and after the turn the text runs upwards.
    // Drawing from minus the text's width makes a word 60 pixels long begin at y = 96 and end at
    // 36.
    painter.translate(width() / 2.0, 36);
    painter.rotate(-90);
    painter.setPen(QColor(0xFFA1A1AA));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Keynotes");
    // Reads from bottom to top, starting below the icon.
    painter.drawText(QPointF(-metrics.horizontalAdvance(text), metrics.ascent() / 2.0 - 1), text);
}

} // namespace orbek
