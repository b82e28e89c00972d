/*
 * Draws the sidebar's rows and turns mouse and keyboard input on them into signals, changing
 * nothing on disk itself. Rows and m_nodes are rebuilt together by showItems; a row carries its
 * path but not its node, so painting, menus and drops look the node up in that map. A rename is
 * kept as path and text apart from its field widget, so it outlives a rebuild and can begin before
 * its row exists. Drags travel as the path in plain text, and the same rule classifies the target
 * while hovering and on release. A drop is just a request: the rows keep their order until
 * showItems is called again.
 */
#include "orbek/widgets/sidebar/sidebar_tree_view.h"

#include "orbek/widgets/shell/shell_icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace orbek {

namespace {

constexpr int kIconSize = 16;
// Where the name starts, 28 from the row's left: inset, icon, gap. Painting and the rename field's
// margin both use it, so the name does not jump sideways when editing begins.
constexpr int kLabelLeft = 4 + kIconSize + 8;
constexpr QRgb kBlue = 0xFF4488FF;

// The first matching kind wins. The colour function below tests the kinds in the same order, which
// keeps icon and colour in step; a new kind has to go into both at the same place.
ShellIcon iconFor(const FileSystemNode& node, bool expanded)
{
    if (node.isDirectory)
        return expanded ? ShellIcon::folderOpen : ShellIcon::folder;
    if (node.isNotesFile())
        return ShellIcon::notes;
    if (node.isServiceFile())
        return ShellIcon::document;
    return ShellIcon::file;
}

QColor iconColourFor(const FileSystemNode& node)
{
    if (node.isDirectory)
        return QColor(0xFFBBBBBB);
    if (node.isNotesFile())
        return QColor(0xFFF5A623);
    if (node.isServiceFile())
        return QColor(0xFF9C7CFC);
    return QColor(0xFF888888);
}

QFont sized(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The drag feedback: icon and name on a dark chip with a blue border, 28 high.
QPixmap dragChip(const FileSystemNode& node, const QFont& base)
{
    const QFont font = sized(base, 12);
    // Left inset, icon, gap, name and right padding. The first three add up to 30, which is where
    // the name is drawn below; changing one of them means changing that offset too.
    const int width = 10 + 14 + 6 + QFontMetrics(font).horizontalAdvance(node.displayName()) + 12;
    // Twice the pixels with a device pixel ratio of 2 keeps the chip sharp on dense screens, while
    // the drawing below still uses logical units: a chip 100 wide has a pixmap of 200 by 56.
    QPixmap pixmap(QSize(width, 28) * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(kBlue), 1));
    p.setBrush(QColor(0xFF2D2D2D));
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 27), 6, 6);
    paintShellIcon(p, node.isDirectory ? ShellIcon::folder : ShellIcon::file, QRectF(10, 7, 14, 14),
                   QColor(0xFFCCCCCC));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(30, 0, width - 30, 28), Qt::AlignVCenter | Qt::AlignLeft, node.displayName());
    return pixmap;
}

// The in-place name field keeps the arrow and space keys; Escape gives up.
class RenameField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    // The line edit handles the key first, then the listed keys are marked accepted whatever it
    // did with them. Up and Down mean nothing to a single-line field, so they would otherwise
    // travel on to the tree and move its current row. Escape returns at once, since its handler
    // takes the field down.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Space:
            event->accept();
            break;
        default:
            break;
        }
    }
};

} // namespace

class SidebarTreeView::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(SidebarTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Row heights differ: the strip has its own, rows with a subtitle take 38 and the others 28.
    // The second line is decided by the same isZephaneFile test that SidebarTreeModel::subtitle
    // uses, so the two must change together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(StripRole).toBool())
            return QSize(option.rect.width(), stripHeight);
        const QString path = index.data(PathRole).toString();
        const auto it = m_view->m_nodes.constFind(path);
        const bool twoLines = it != m_view->m_nodes.cend() && it->isZephaneFile();
        return QSize(option.rect.width(), twoLines ? 38 : 28);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(StripRole).toBool())
            return;
        const QString path = index.data(PathRole).toString();
        const auto it = m_view->m_nodes.constFind(path);
        // The strip and rows without a known node paint nothing here, which leaves the black
        // background showing.
        if (it == m_view->m_nodes.cend())
            return;
        const FileSystemNode& node = *it;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (m_view->m_draggingPath == path)
            p->setOpacity(0.4);
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, QColor(0xFF1F1F1F));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor(0xFF141414));
        if (m_view->m_folderHoverPath == path) {
            QColor tint(0xFF2244AA);
            tint.setAlphaF(0.3);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 4, 4);
        }
        const bool expanded = m_view->itemFromIndex(index) && m_view->itemFromIndex(index)->isExpanded();
        paintShellIcon(*p, iconFor(node, expanded),
                       QRectF(r.left() + 4, r.center().y() - kIconSize / 2.0 + 0.5, kIconSize, kIconSize),
                       iconColourFor(node));
        // While a row is being renamed its name and subtitle are left out, because the field lies
        // over that place and the old text would show around it. The icon stays.
        if (m_view->m_renamingPath != path) {
            const bool bold = node.isZephaneFile() && m_view->m_selectedServicePath == path;
            const QString subtitle = SidebarTreeModel::subtitle(node);
            const QRect text = r.adjusted(kLabelLeft, 0, -6, 0);
            const QFont nameFont = sized(option.font, 13, bold ? QFont::DemiBold : QFont::Normal);
            p->setFont(nameFont);
            p->setPen(QColor(0xFFFFFFFF));
            const QString name = QFontMetrics(nameFont).elidedText(node.displayName(), Qt::ElideRight, text.width());
            if (subtitle.isEmpty()) {
                p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
            } else {
                // The row is split at half its height. With 38 the name sits at the bottom of the
                // band from 3 to 19 and the subtitle hangs from 20, so the two lines meet near the
                // middle whatever their font metrics.
                p->drawText(text.adjusted(0, 3, 0, -text.height() / 2), Qt::AlignBottom | Qt::AlignLeft, name);
                p->setFont(sized(option.font, 11));
                p->setPen(QColor(0xFF666666));
                p->drawText(text.adjusted(0, text.height() / 2 + 1, 0, 0), Qt::AlignTop | Qt::AlignLeft, subtitle);
            }
        }
        p->restore();
    }

private:
    SidebarTreeView* m_view;
};

SidebarTreeView::SidebarTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("sidebarTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(14);
    // Has to stay off: with uniform heights the view would measure one row and use that height for
    // the rest, although the delegate returns different ones.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(false); // drags are started here, by path
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMouseTracking(true);
    setExpandsOnDoubleClick(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new Delegate(this));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0xFF1F1F1F));
    palette.setColor(QPalette::HighlightedText, QColor(0xFFFAFAFA));
    setPalette(palette);
    setStyleSheet("QTreeWidget { background: black; border: none; outline: 0; }");

    // Times the long press on a folder. It is started by the press and stopped by the release or
    // by early movement, so a plain click never reaches the timeout.
    m_folderHold.setSingleShot(true);
    m_folderHold.setInterval(folderPressMs);
    connect(&m_folderHold, &QTimer::timeout, this, [this] {
        if (m_pressPath && (QApplication::mouseButtons() & Qt::LeftButton))
            startDrag(*m_pressPath);
    });
    // A click on the strip opens nothing, and a click on the row being renamed must not open the
    // document under the field.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, StripRole).toBool())
            return;
        const QString path = item->data(0, PathRole).toString();
        if (m_renamingPath == path)
            return;
        if (nodeAt(item))
            emit nodeClicked(path);
    });
}

// The plain text form is what draggedPathOf reads back, so both ends have to change together.
QMimeData* SidebarTreeView::mimeFor(const QString& path)
{
    auto* mime = new QMimeData;
    mime->setText(path);
    return mime;
}

void SidebarTreeView::showItems(const QList<SidebarItem>& items, const QSet<QString>& keepOpen)
{
    // The name field goes with the rows; what was typed so far is kept for the new field.
    if (m_renameField) {
        // Saved before clear() deletes the field along with its row. Only a full selection is
        // carried over: with "Plan" wholly selected the length is 4, with just "Pl" selected it
        // becomes 0.
        m_renameText = m_renameField->text();
        m_renameSelected = m_renameField->selectedText() == m_renameText ? int(m_renameText.size()) : 0;
        // Taken off before the field is destroyed, so that a loss of focus during the teardown is
        // not read as the user finishing the rename.
        m_renameField->removeEventFilter(this);
        m_renameField = nullptr;
    }
    clear();
    m_nodes.clear();
    addItems(nullptr, items, keepOpen);
    // The strip is the last top-level row. It has no path and no entry in m_nodes, so nodeAt gives
    // null for it, just as for the free area; drops on it go to the root and a right click brings
    // the strip menu. Being enabled only, it can be neither selected nor dragged.
    auto* strip = new QTreeWidgetItem(this);
    strip->setData(0, StripRole, true);
    strip->setFlags(Qt::ItemIsEnabled);
    // The rename path was not reset above, so an unfinished rename gets a new field here if its
    // row is among the new ones.
    placeRenameField();
}

void SidebarTreeView::addItems(QTreeWidgetItem* parent, const QList<SidebarItem>& items, const QSet<QString>& keepOpen)
{
    for (const SidebarItem& entry : items) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setData(0, PathRole, entry.node.path);
        item->setText(0, entry.node.displayName()); // for accessibility and keyboard search
        m_nodes.insert(entry.node.path, entry.node);
        // Makes a folder without children count as expandable too, so that it can still be opened
        // and closed.
        if (entry.node.isDirectory)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        addItems(item, entry.children, keepOpen);
        // Open if the search asks for it or if the caller wants it kept open. A caller that wants
        // to preserve the open folders has to take expandedPaths() before showItems, since clear()
        // drops that state with the rows.
        if (entry.expanded || keepOpen.contains(entry.node.path))
            item->setExpanded(true);
    }
}

QSet<QString> SidebarTreeView::expandedPaths() const
{
    QSet<QString> paths;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        if (QTreeWidgetItem* item = itemForPath(it.key()); item && item->isExpanded())
            paths.insert(it.key());
    }
    return paths;
}

void SidebarTreeView::setAllExpanded(bool expanded)
{
    if (expanded)
        expandAll();
    else
        collapseAll();
}

QTreeWidgetItem* SidebarTreeView::itemForPath(const QString& path) const
{
    // The iterator takes a non-const widget, hence the cast; the walk only reads. It also visits
    // rows inside closed folders.
    QTreeWidgetItemIterator it(const_cast<SidebarTreeView*>(this));
    for (; *it; ++it) {
        if ((*it)->data(0, PathRole).toString() == path)
            return *it;
    }
    return nullptr;
}

// The result points into m_nodes, so it must not be held across showItems, which clears that map.
const FileSystemNode* SidebarTreeView::nodeAt(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    const auto it = m_nodes.constFind(item->data(0, PathRole).toString());
    return it == m_nodes.cend() ? nullptr : &*it;
}

void SidebarTreeView::setSelectedServicePath(const std::optional<QString>& path)
{
    m_selectedServicePath = path;
    viewport()->update();
}

// --- in-place rename -------------------------------------------------------------------------

void SidebarTreeView::beginRename(const QString& path, const QString& text, int selectedLength)
{
    // A rename already under way is dropped, not committed: its text is lost and no signal is sent
    // for it.
    cancelRename();
    m_renamingPath = path;
    m_renameText = text;
    m_renameSelected = selectedLength;
    placeRenameField();
}

// Called both when a rename begins and after each rebuild, so it does nothing when no rename is
// pending or the field already stands.
void SidebarTreeView::placeRenameField()
{
    if (!m_renamingPath || m_renameField)
        return;
    QTreeWidgetItem* item = itemForPath(*m_renamingPath);
    if (!item)
        return; // shown once the reload brings the row
    // The row may lie in closed folders, where the field could be neither seen nor scrolled to, so
    // its ancestors are opened first.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);

    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(kLabelLeft, 0, 6, 0);
    auto* field = new RenameField(holder);
    field->setObjectName("sidebarRenameField");
    field->setFixedHeight(22);
    field->setStyleSheet("QLineEdit { background: #333333; color: white; border: 1px solid #4488FF;"
                         " border-radius: 3px; padding: 0 4px; font-size: 13px; }");
    field->setText(m_renameText);
    field->setSelection(0, m_renameSelected);
    field->onEscape = [this] { cancelRename(); };
    row->addWidget(field);
    // The view takes ownership of the holder and with it the field, so removing the item widget or
    // clearing the rows also disposes of both.
    setItemWidget(item, 0, holder);
    scrollToItem(item);
    m_renameField = field;
    connect(field, &QLineEdit::returnPressed, this, &SidebarTreeView::commitRename);
    field->installEventFilter(this);
    // Focused once it is laid out, like the caret of a freshly opened field.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// Return and loss of focus can both ask for a commit. The first one clears m_renamingPath, so a
// later one finds nothing to do and the name is sent once. If the row has not appeared yet there
// is no field, and the stored text is sent instead.
void SidebarTreeView::commitRename()
{
    if (!m_renamingPath || m_committing)
        return;
    m_committing = true;
    // Path, text and kind are read before cancelRename, which resets the path and removes the
    // field they come from.
    const QString path = *m_renamingPath;
    const QString text = m_renameField ? m_renameField->text() : m_renameText;
    const FileSystemNode* node = m_nodes.contains(path) ? &m_nodes[path] : nullptr;
    const bool isDirectory = node && node->isDirectory;
    cancelRename();
    m_committing = false;
    // Sent last, when the rename state is fully cleared, so a receiver may rebuild the tree or
    // begin another rename from its handler.
    emit renameCommitted(path, isDirectory, text);
}

void SidebarTreeView::cancelRename()
{
    if (m_renameField) {
        // The filter goes first, because removing a focused field makes it lose focus, and that
        // would queue a commit of the rename being given up.
        m_renameField->removeEventFilter(this);
        if (QTreeWidgetItem* item = itemForPath(m_renamingPath.value_or(QString())))
            removeItemWidget(item, 0);
        m_renameField = nullptr;
    }
    m_renamingPath.reset();
    viewport()->update();
}

bool SidebarTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameField && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking the focus for a moment is not a click elsewhere.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, &SidebarTreeView::commitRename);
    }
    return QTreeWidget::eventFilter(watched, event);
}

// --- dragging --------------------------------------------------------------------------------

void SidebarTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    m_pressPath.reset();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const FileSystemNode* node = nodeAt(item);
    // Only a left press on a real row can lead to a drag. The row being renamed is left out, so
    // that selecting text in it does not drag the entry.
    if (event->button() != Qt::LeftButton || !node || m_renamingPath == node->path)
        return;
    m_pressPath = node->path;
    m_pressPos = event->position().toPoint();
    m_pressOnFolder = node->isDirectory;
    if (m_pressOnFolder)
        m_folderHold.start();
}

void SidebarTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so moves arrive with no button held as well; those fall through to the
    // normal handling. For a file, passing the start distance is enough, while a folder depends on
    // its hold timer.
    if (m_pressPath && (event->buttons() & Qt::LeftButton)) {
        const bool moved =
            (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance();
        if (moved && !m_pressOnFolder) {
            startDrag(*m_pressPath);
            return;
        }
        if (moved && m_pressOnFolder && m_folderHold.isActive()) {
            // A folder moves only after a long press; moving first is no drag.
            m_folderHold.stop();
            m_pressPath.reset();
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void SidebarTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    m_folderHold.stop();
    m_pressPath.reset();
    QTreeWidget::mouseReleaseEvent(event);
}

void SidebarTreeView::startDrag(const QString& path)
{
    m_folderHold.stop();
    m_pressPath.reset();
    const FileSystemNode* node = m_nodes.contains(path) ? &m_nodes[path] : nullptr;
    if (!node)
        return;
    m_draggingPath = path;
    viewport()->update();
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeFor(path));
    drag->setPixmap(dragChip(*node, font()));
    drag->setHotSpot(QPoint(12, 14)); // the chip's middle line is the pointer's
    // Blocks until the drag ends, on a drop or a cancel, while events are still handled. The
    // dragged row is therefore painted faded for just that time, and the marks are cleared
    // afterwards in both cases.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    m_draggingPath.reset();
    clearDropHover();
}

QString SidebarTreeView::draggedPathOf(const QMimeData* mime) const
{
    // Only an entry of a tree: other drags (a keynote item, plain text) are not taken.
    if (!mime || !mime->hasText())
        return {};
    const QString path = mime->text().trimmed();
    const QFileInfo info(path);
    // For a link whose target is gone exists() is false, so the link test is what still lets such
    // an entry be dragged. Relative paths and ordinary text give an empty string, which the
    // handlers take as a refusal.
    return info.isAbsolute() && (info.exists() || info.isSymLink()) ? path : QString();
}

void SidebarTreeView::clearDropHover()
{
    m_dropHoverPath.reset();
    m_folderHoverPath.reset();
    viewport()->update();
}

void SidebarTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedPathOf(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SidebarTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QString dragged = draggedPathOf(event->mimeData());
    if (dragged.isEmpty()) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    const FileSystemNode* row = nodeAt(item);
    // Both marks are reset on each move and at most one is set again, so a folder tint and an
    // insertion line never show together.
    m_dropHoverPath.reset();
    m_folderHoverPath.reset();
    switch (SidebarTreeModel::dropFor(dragged, row)) {
    case SidebarTreeModel::Drop::nothing:
        viewport()->update();
        event->ignore();
        return;
    case SidebarTreeModel::Drop::intoFolder:
        m_folderHoverPath = row->path;
        break;
    case SidebarTreeModel::Drop::reorder:
        m_dropHoverPath = row->path;
        // The upper half of the row means before it, the lower half after it. For a row 28 high
        // with its top at 100 the centre is 113, so a pointer at 112 inserts above and one at 113
        // below.
        m_dropAbove = pos.y() < visualItemRect(item).center().y();
        break;
    case SidebarTreeModel::Drop::toRoot:
        break;
    }
    viewport()->update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SidebarTreeView::dragLeaveEvent(QDragLeaveEvent*)
{
    clearDropHover();
}

void SidebarTreeView::dropEvent(QDropEvent* event)
{
    const QString dragged = draggedPathOf(event->mimeData());
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    const FileSystemNode* row = nodeAt(item);
    // The marks are gone before anything is emitted, so the target is worked out again from the
    // drop position instead of being taken from the hover state. The base class is not called,
    // which keeps QTreeWidget from moving items on its own.
    clearDropHover();
    if (dragged.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    switch (SidebarTreeModel::dropFor(dragged, row)) {
    case SidebarTreeModel::Drop::nothing:
        break;
    case SidebarTreeModel::Drop::intoFolder:
        emit moveIntoFolderRequested(dragged, row->path);
        break;
    case SidebarTreeModel::Drop::reorder:
        emit reorderRequested(dragged, row->path, pos.y() < visualItemRect(item).center().y());
        break;
    case SidebarTreeModel::Drop::toRoot:
        emit moveToRootRequested(dragged);
        break;
    }
}

// --- menus and painting ----------------------------------------------------------------------

void SidebarTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (const FileSystemNode* node = nodeAt(item))
        emit rowMenuRequested(node->path, event->globalPos());
    else
        emit stripMenuRequested(event->globalPos());
}

// Replaces the style's branch drawing altogether. Each ancestor level gets a vertical guide in the
// middle of its indentation step, and a folder gets its arrow one step further in: with a step of
// 14, a folder at depth 2 has guides at 7.5 and 21.5 and its arrow centred at 35.
void SidebarTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (index.data(StripRole).toBool())
        return;
    int depth = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++depth;
    const int step = indentation();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0xFF262626), 1));
    for (int level = 0; level < depth; ++level) {
        const qreal x = rect.left() + level * step + step / 2.0 + 0.5;
        // A QRect's bottom is its last pixel row, so one is added to make the guide meet that of
        // the next row without a gap.
        painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom() + 1));
    }
    QTreeWidgetItem* item = itemFromIndex(index);
    const FileSystemNode* node = nodeAt(item);
    if (node && node->isDirectory) {
        const QPointF c(rect.left() + depth * step + step / 2.0, rect.center().y() + 0.5);
        painter->setPen(QPen(QColor(0xFF888888), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (item->isExpanded())
            painter->drawPolyline(QPolygonF({c + QPointF(-3, -1.5), c + QPointF(0, 1.5), c + QPointF(3, -1.5)}));
        else
            painter->drawPolyline(QPolygonF({c + QPointF(-1.5, -3), c + QPointF(1.5, 0), c + QPointF(-1.5, 3)}));
    }
    painter->restore();
}

// The insertion line is drawn after the rows so that it lies on top of them. It is 2 high and
// straddles the row's edge, and it is skipped when the row has vanished since the last move.
void SidebarTreeView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (!m_dropHoverPath)
        return;
    QTreeWidgetItem* item = itemForPath(*m_dropHoverPath);
    if (!item)
        return;
    const QRect r = visualItemRect(item);
    const int y = m_dropAbove ? r.top() : r.bottom();
    QPainter p(viewport());
    p.fillRect(QRect(12, y - 1, viewport()->width() - 24, 2), QColor(kBlue));
}

} // namespace orbek
