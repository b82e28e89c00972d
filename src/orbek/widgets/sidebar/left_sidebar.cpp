/*
 * Builds the side panel and connects it to the services behind it, which are held by reference and
 * must outlive it. Tree data runs one way: the storage holds the nodes, rebuildTree() filters them
 * by the search text and the tree view shows the result. The view answers with signals that carry
 * paths; these are looked up again or handed to the navigator, which does the file work. A change
 * in the storage leads back to rebuildTree(), while selection and account row follow their own
 * signals. Several steps wait for the next turn of the event loop, so that a menu or click is
 * finished first.
 */
#include "orbek/widgets/sidebar/left_sidebar.h"

#include "common/log_categories.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/workspace_navigator.h"
#include "orbek/widgets/shell/account_text.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/sidebar/sidebar_tree_view.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

QToolButton* iconButton(ShellIcon icon, const QString& tip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(shellIcon(icon, QColor(0xFF888888), 14));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    // The last rule hides the arrow Qt adds to a button with a menu, which the account button has.
    button->setStyleSheet("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                          "QToolButton:hover { background: #1F1F1F; }"
                          "QToolButton::menu-indicator { image: none; }");
    return button;
}

// A turning arc while the tree is read.
class BusyIndicator : public QWidget
{
public:
    explicit BusyIndicator(QWidget* parent) : QWidget(parent)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // 20 degrees every 40 ms is a full turn in 18 steps, about 0.7 s. The timer also runs
            // while another page is shown; update() on a hidden widget costs no painting.
            m_angle = (m_angle + 20) % 360;
            update();
        });
        timer->start(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xFF888888), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        // Qt's arc angles are sixteenths of a degree and grow anticlockwise, so the minus makes
        // the arc turn clockwise.
        p.drawArc(box, -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// The 32-high fade from the tree into black at the bottom of the tree area; it takes no clicks.
class BottomFade : public QWidget
{
public:
    explicit BottomFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(rect(), fade);
    }
};

} // namespace

// The order matters: widgets first, then the connections, then the first read. That way
// rebuildTree() and refreshAccount() find their widgets, and a change signalled during the read is
// not missed. onCollapse may be empty.
LeftSidebar::LeftSidebar(WorkspaceNavigator& navigator, LocalStorageState& storage, UiState& ui, CloudState& cloud,
                         std::function<void()> onCollapse, QWidget* parent)
    : QWidget(parent), m_navigator(navigator), m_storage(storage), m_ui(ui), m_cloud(cloud)
{
    setObjectName("leftSidebar");
    // A subclass of QWidget does not paint a style sheet background without this. The rule below
    // names the object, which keeps the black from spreading to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#leftSidebar { background: black; }");
    // Lets the panel itself take the focus by click, Tab or setFocus(), which keyPressEvent()
    // depends on.
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, expand all, collapse all, reload, collapse the sidebar.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 6, 4);
    header->setSpacing(2);
    auto* title = new QLabel("Workflow", this);
    title->setStyleSheet("color: #FAFAFA; font-size: 13px; font-weight: 600;");
    header->addWidget(title);
    header->addStretch(1);
    auto* expand = iconButton(ShellIcon::expandAll, "Expand all", "sidebarExpandAll", this);
    auto* collapse = iconButton(ShellIcon::collapseAll, "Collapse all", "sidebarCollapseAll", this);
    auto* reload = iconButton(ShellIcon::refresh, "Refresh", "sidebarRefresh", this);
    auto* hide = iconButton(ShellIcon::chevronLeft, "Collapse sidebar", "sidebarCollapse", this);
    for (QToolButton* button : {expand, collapse, reload, hide})
        header->addWidget(button);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName("sidebarSearch");
    m_search->setPlaceholderText("Search...");
    m_search->setClearButtonEnabled(true);
    m_search->addAction(shellIcon(ShellIcon::search, QColor(0xFF888888), 14), QLineEdit::LeadingPosition);
    m_search->setStyleSheet("QLineEdit { background: #111111; border: 1px solid #222222; border-radius: 6px;"
                            " padding: 3px 4px; font-size: 12px; }");
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(8, 4, 8, 6);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);

    // Tree area: a spinner while reading, the hint when empty, else the tree with its bottom fade.
    auto* area = new QWidget(this);
    // The pages are added in the order spinner (0), hint (1), tree (2). rebuildTree() picks the
    // tree by its number, so a page put before it changes that number.
    m_area = new QStackedLayout(area);
    m_loading = new BusyIndicator(area);
    m_area->addWidget(m_loading);
    m_hint = new QLabel(QStringLiteral("Empty \u2014 right-click to add"), area);
    m_hint->setObjectName("sidebarEmptyHint");
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet("color: #666666; font-size: 12px;");
    // The hint covers the area when there are no rows, so it needs a menu of its own for adding
    // the first item.
    m_hint->setContextMenuPolicy(Qt::CustomContextMenu);
    m_area->addWidget(m_hint);
    auto* treeHolder = new QWidget(area);
    auto* treeLayout = new QVBoxLayout(treeHolder);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new SidebarTreeView(treeHolder);
    treeLayout->addWidget(m_tree);
    // Kept out of the layout so that it floats over the tree. Its place comes from eventFilter(),
    // which runs when the holder is resized.
    m_fade = new BottomFade(treeHolder);
    treeHolder->installEventFilter(this);
    m_area->addWidget(treeHolder);
    column->addWidget(area, 1);

    auto* songs = new QPushButton(shellIcon(ShellIcon::music, QColor(0xFFCCCCCC), 14), "Songs Library", this);
    songs->setObjectName("sidebarSongsLibrary");
    songs->setCursor(Qt::PointingHandCursor);
    songs->setStyleSheet("QPushButton { background: #111111; border: 1px solid #222222; border-radius: 6px;"
                         " padding: 6px; font-size: 12px; color: #DDDDDD; }"
                         "QPushButton:hover { background: #1A1A1A; }");
    auto* songsBox = new QHBoxLayout;
    songsBox->setContentsMargins(8, 6, 8, 8);
    songsBox->addWidget(songs);
    column->addLayout(songsBox);

    // Account row above a thin line.
    auto* account = new QWidget(this);
    account->setObjectName("sidebarAccount");
    account->setAttribute(Qt::WA_StyledBackground);
    account->setStyleSheet("#sidebarAccount { border-top: 1px solid #1A1A1A; }");
    auto* accountRow = new QVBoxLayout(account);
    accountRow->setContentsMargins(10, 8, 6, 8);
    // Both versions of the account row are built once; refreshAccount() shows one and hides the
    // other.
    m_accountSignedOut = new QWidget(account);
    auto* outRow = new QHBoxLayout(m_accountSignedOut);
    outRow->setContentsMargins(0, 0, 0, 0);
    auto* person = new QLabel(m_accountSignedOut);
    person->setPixmap(shellPixmap(ShellIcon::person, QColor(0xFF888888), 16));
    outRow->addWidget(person);
    auto* notSignedIn = new QLabel("Not signed in", m_accountSignedOut);
    notSignedIn->setObjectName("sidebarNotSignedIn");
    notSignedIn->setStyleSheet("color: #888888; font-size: 12px;");
    outRow->addWidget(notSignedIn, 1);
    accountRow->addWidget(m_accountSignedOut);
    m_accountSignedIn = new QWidget(account);
    auto* inRow = new QHBoxLayout(m_accountSignedIn);
    inRow->setContentsMargins(0, 0, 0, 0);
    inRow->setSpacing(8);
    m_accountAvatar = new QLabel(m_accountSignedIn);
    m_accountAvatar->setFixedSize(28, 28);
    inRow->addWidget(m_accountAvatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_accountName = new QLabel(m_accountSignedIn);
    m_accountName->setStyleSheet("color: #FAFAFA; font-size: 12px; font-weight: 600;");
    m_accountEmail = new QLabel(m_accountSignedIn);
    m_accountEmail->setStyleSheet("color: #888888; font-size: 10px;");
    names->addWidget(m_accountName);
    names->addWidget(m_accountEmail);
    inRow->addLayout(names, 1);
    auto* more = iconButton(ShellIcon::more, "Account", "sidebarAccountMenu", m_accountSignedIn);
    more->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the button is made the menu's parent to have it
    // deleted in time.
    auto* accountMenu = new QMenu(more);
    QAction* logOut = accountMenu->addAction(shellIcon(ShellIcon::logout, QColor(0xFFEF5350), 14), "Log out");
    more->setMenu(accountMenu);
    inRow->addWidget(more);
    accountRow->addWidget(m_accountSignedIn);
    column->addWidget(account);

    connect(expand, &QToolButton::clicked, this, [this] { m_tree->setAllExpanded(true); });
    connect(collapse, &QToolButton::clicked, this, [this] { m_tree->setAllExpanded(false); });
    connect(reload, &QToolButton::clicked, this, [this] { m_storage.refresh(); });
    connect(hide, &QToolButton::clicked, this, [onCollapse] {
        if (onCollapse)
            onCollapse();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Compares the normalised text: an edit that comes to the same query rebuilds nothing and
        // leaves the open folders alone.
        const QString query = SidebarTreeModel::normalizedQuery(text);
        if (query == m_query)
            return;
        m_query = query;
        rebuildTree(true);
    });
    connect(songs, &QPushButton::clicked, this, [this] { m_navigator.openSongsLibrary(); });
    connect(logOut, &QAction::triggered, this, [this] {
        // The success handler is empty because the account row follows sessionChanged, not the
        // result of this call.
        whenDone(
            this, m_cloud.logout(), [] {},
            [this](std::exception_ptr error) {
                qCWarning(lcApp).noquote() << "[LeftSidebar] Error logging out: " + describe(error);
                Toast::show(this, Toast::Kind::failure, "Log out failed", describe(error));
            });
    });
    connect(m_hint, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { stripMenu(false)->popup(m_hint->mapToGlobal(pos)); });

    connect(m_tree, &SidebarTreeView::nodeClicked, this, [this](const QString& path) {
        // The signal carries a path, not a node, so the row is looked up again. If it is no longer
        // there, nothing is opened.
        if (const FileSystemNode* node = m_tree->nodeAt(m_tree->itemForPath(path)))
            m_navigator.openNode(*node);
        // Put off until the click has been handled, so that a receiver moving the focus does not
        // have it changed again by the rest of the click.
        QTimer::singleShot(0, this, [this] { emit focusReleased(); });
    });
    connect(m_tree, &SidebarTreeView::renameCommitted, this,
            [this](const QString& path, bool isDirectory, const QString& text) {
                m_navigator.rename(path, isDirectory, text);
            });
    connect(m_tree, &SidebarTreeView::rowMenuRequested, this, [this](const QString& path, const QPoint& at) {
        if (const FileSystemNode* node = m_tree->nodeAt(m_tree->itemForPath(path)))
            rowMenu(*node)->popup(at);
    });
    connect(m_tree, &SidebarTreeView::stripMenuRequested, this,
            [this](const QPoint& at) { stripMenu(true)->popup(at); });
    connect(m_tree, &SidebarTreeView::moveIntoFolderRequested, this,
            [this](const QString& path, const QString& folder) { m_navigator.move(path, folder); });
    connect(m_tree, &SidebarTreeView::moveToRootRequested, this, [this](const QString& path) {
        // Without a root folder there is nowhere to move to, and the drop is ignored.
        if (m_storage.rootPath())
            m_navigator.move(path, *m_storage.rootPath());
    });
    connect(m_tree, &SidebarTreeView::reorderRequested, this,
            [this](const QString& dragged, const QString& target, bool above) {
                if (!m_storage.rootPath())
                    return;
                // Works on a copy, which replaces the stored list only if reorder() reports
                // success. A refused drop thus leaves storage and view as they were.
                QList<FileSystemNode> nodes = m_storage.nodes();
                if (SidebarTreeModel::reorder(nodes, *m_storage.rootPath(), dragged, target, above)) {
                    m_storage.replaceNodes(std::move(nodes));
                    rebuildTree(false);
                }
            });

    connect(&m_storage, &LocalStorageState::changed, this, [this] { rebuildTree(false); });
    connect(&m_cloud, &CloudState::sessionChanged, this, &LeftSidebar::refreshAccount);
    connect(&m_ui, &UiState::changed, this, [this] { m_tree->setSelectedServicePath(m_ui.selectedServicePath()); });
    // The signals above report later changes, so the present selection and account are fetched
    // once by hand.
    m_tree->setSelectedServicePath(m_ui.selectedServicePath());
    refreshAccount();
    // Read from disk each time the sidebar is made; the spinner shows until the first read ends.
    m_storage.init();
    // Shows the spinner if the read is still running, or the rows if they are there already.
    rebuildTree(false);
    // Keys of the sidebar (Ctrl+N, F2) act while the focus is in it.
    QTimer::singleShot(0, this, [this] {
        // Takes the focus when nobody has it or just the window does, so a text field in use
        // elsewhere keeps it. The delay lets the caller put the panel into its window first;
        // before that, window() would be the panel itself.
        if (!QApplication::focusWidget() || QApplication::focusWidget() == window())
            setFocus(Qt::OtherFocusReason);
    });
}

QString LeftSidebar::areaState() const
{
    QWidget* current = m_area->currentWidget();
    if (current == m_loading)
        return QStringLiteral("loading");
    if (current == m_hint)
        return QStringLiteral("empty");
    return QStringLiteral("tree");
}

// Reads the labels back, so the text is what the row shows. It relies on refreshAccount() having
// filled them for the current user.
QString LeftSidebar::accountText() const
{
    if (!m_cloud.currentUser())
        return QStringLiteral("Not signed in");
    return m_accountName->text() + QLatin1Char('\n') + m_accountEmail->text();
}

// Decides which page of the tree area is in view and fills the tree. fromQuery is true when the
// search text has changed, and false for a new read, a reorder or the first fill.
void LeftSidebar::rebuildTree(bool fromQuery)
{
    if (m_storage.isLoading()) {
        // A reload keeps the rows in view; only the first read shows the spinner.
        if (!m_loadedOnce)
            m_area->setCurrentWidget(m_loading);
        // A query typed during a read is not lost: it is stored in m_query and applied by the next
        // call after the read.
        return;
    }
    m_loadedOnce = true;
    const QList<SidebarItem> items = SidebarTreeModel::build(m_storage.nodes(), m_query);
    if (items.isEmpty()) {
        m_area->setCurrentWidget(m_hint);
        // The tree is emptied as well, so no old rows remain behind the hint.
        m_tree->showItems({});
        return;
    }
    // A search decides itself which folders are open; a reload keeps what the user opened.
    const QSet<QString> keepOpen = fromQuery || !m_query.isEmpty() ? QSet<QString>() : m_tree->expandedPaths();
    // The open folders are collected above, before this call replaces the rows. Clearing the
    // search arrives with fromQuery true and an empty query, so the folders that were open during
    // the search are not carried over.
    m_tree->showItems(items, keepOpen);
    m_area->setCurrentIndex(2);
}

void LeftSidebar::refreshAccount()
{
    const bool signedIn = m_cloud.currentUser().has_value();
    m_accountSignedOut->setVisible(!signedIn);
    m_accountSignedIn->setVisible(signedIn);
    if (!signedIn)
        return;
    // Reached with a user present, so the optional may be dereferenced.
    const CloudUser& user = *m_cloud.currentUser();
    // 56 real pixels at a ratio of 2 make 28 logical ones, the size of the label. The painter
    // works in logical units, hence the box of 28 below.
    QPixmap avatar(56, 56);
    avatar.setDevicePixelRatio(2.0);
    // A new pixmap has undefined contents, so the corners around the avatar have to be cleared.
    avatar.fill(Qt::transparent);
    QPainter p(&avatar);
    paintInitialsAvatar(p, QRectF(0, 0, 28, 28), AccountText::initials(user.fullName), 11);
    // The painter is ended before the pixmap is handed on, as a pixmap should not be copied while
    // it is being painted.
    p.end();
    m_accountAvatar->setPixmap(avatar);
    m_accountName->setText(user.fullName);
    m_accountEmail->setText(user.email);
}

// The menu stays open after this function has returned and deletes itself on closing. Its actions
// therefore hold copies of the node or path, since a reload may replace the node the reference
// points to. A node that is neither a service, notes nor a folder gets just "Rename" and "Delete".
QMenu* LeftSidebar::rowMenu(const FileSystemNode& node)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (node.isServiceFile()) {
        menu->addAction("Open in Editor", this, [this, node] { m_navigator.openInEditor(node); });
        menu->addAction("Save As...", this, [this, node] { exportDocument(node); });
        menu->addSeparator();
    } else if (node.isNotesFile()) {
        menu->addAction("Save As...", this, [this, node] { exportDocument(node); });
        menu->addSeparator();
    } else if (node.isDirectory) {
        menu->addAction("New Folder", this, [this, path = node.path] { newFolder(path); });
        menu->addSeparator();
    }
    menu->addAction("Rename", this, [this, node] { startRename(node); });
    menu->addAction("Delete", this, [this, node] { confirmDelete(node); });
    return menu;
}

// The menu for places without a row: the free strip of the tree, and the empty hint, which leaves
// "Refresh" out. It deletes itself on closing, so each use needs a new one.
QMenu* LeftSidebar::stripMenu(bool withRefresh)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction("New Service", this, [this] { newDocument(false); });
    menu->addAction("New Notes", this, [this] { newDocument(true); });
    menu->addSeparator();
    menu->addAction("New Folder", this, [this] {
        // Tested when the action is chosen, not when the menu is built, as the root can change in
        // between.
        if (m_storage.rootPath())
            newFolder(*m_storage.rootPath());
    });
    menu->addSeparator();
    menu->addAction("Open Service", this, [this] { openServiceFile(); });
    if (withRefresh) {
        menu->addSeparator();
        menu->addAction("Refresh", this, [this] { m_storage.refresh(); });
    }
    return menu;
}

// Creates a service or notes file in the background, reports it with a toast and then opens its
// name for editing. The isCreating() test stops a second request, such as a repeated Ctrl+N, while
// the first is still running.
void LeftSidebar::newDocument(bool notes)
{
    if (!m_storage.rootPath() || m_navigator.isCreating())
        return;
    whenDone(
        this, m_navigator.createDocument(notes),
        [this, notes](const std::optional<QString>& path) {
            // An empty result means no file was made, so there is nothing to announce or rename.
            if (!path)
                return;
            Toast::show(this, Toast::Kind::success, notes ? "New notes created" : "New service created", "Local");
            // Waits one turn of the event loop before looking for the new row. The path is copied
            // because the result does not outlive this handler, and the call is dropped if the
            // sidebar has gone by then.
            QTimer::singleShot(0, this, [this, path = *path] { renameAfterCreation(path); });
        },
        [](std::exception_ptr) {});
}

void LeftSidebar::renameAfterCreation(const QString& path)
{
    // Cuts off just the last ending: "Sunday.2.zps" gives "Sunday.2". The text and the length
    // passed on thus both leave the file type out.
    const QString base = QFileInfo(path).completeBaseName();
    m_tree->beginRename(path, base, int(base.size()));
}

// The folder is made at once under the name the navigator picks, and the user can then change it
// in place.
void LeftSidebar::newFolder(const QString& parentFolder)
{
    const QString path = m_navigator.createFolder(parentFolder);
    QTimer::singleShot(0, this, [this, path] {
        // The full name is used, as a dot in a folder's name does not start a file type.
        const QString name = QFileInfo(path).fileName();
        m_tree->beginRename(path, name, int(name.size()));
    });
}

void LeftSidebar::startRename(const FileSystemNode& node)
{
    m_tree->beginRename(node.path, node.name, int(node.name.size()));
}

void LeftSidebar::confirmDelete(const FileSystemNode& node)
{
    // The request comes from a menu action, so the box waits until the menu has closed. The node
    // is captured by value, because the reference would no longer hold by then.
    QTimer::singleShot(0, this, [this, node] {
        auto* box = new QMessageBox(window());
        box->setObjectName("sidebarDeleteDialog");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle("Delete");
        box->setText(QStringLiteral("Are you sure you want to delete \"%1\"?").arg(node.name));
        box->addButton("Cancel", QMessageBox::RejectRole);
        QPushButton* remove = box->addButton("Delete", QMessageBox::DestructiveRole);
        remove->setObjectName("sidebarDeleteConfirm");
        remove->setProperty("destructive", true);
        // Deleting hangs on this button's click alone; Cancel, Escape or closing the box change
        // nothing.
        connect(remove, &QPushButton::clicked, this, [this, path = node.path] { m_navigator.remove(path); });
        // open() returns at once instead of blocking, so the box lives on after this handler and
        // WA_DeleteOnClose frees it.
        box->open();
    });
}

void LeftSidebar::openServiceFile()
{
    try {
        const QString path = FileDialogs::instance().openFile(this, "Open Service File", "Service (*.zps)");
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            m_navigator.openService(path);
    } catch (const std::exception& error) {
        // The error ends here in the log, because an exception must not pass through Qt's event
        // handling.
        qCWarning(lcApp).noquote() << "[LeftSidebar] Error opening service file: " + QString::fromUtf8(error.what());
    }
}

// Writes a copy to a place the user picks; the original path is just the source. The kind of node
// sets the dialog's title and file filter, and the node's name is the suggestion.
void LeftSidebar::exportDocument(const FileSystemNode& node)
{
    const bool notes = node.isNotesFile();
    const QString chosen = FileDialogs::instance().saveFile(this, notes ? "Save Notes As" : "Save Service As",
                                                            notes ? "Notes (*.zpn)" : "Service (*.zps)", node.name);
    if (chosen.isEmpty())
        return;
    whenDone(
        this, m_navigator.exportCopy(node.path, chosen), [] {}, [](std::exception_ptr) {});
}

void LeftSidebar::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must match exactly, so Ctrl+Shift+N is passed on to the base class.
    if (event->key() == Qt::Key_N && event->modifiers() == Qt::ControlModifier) {
        newDocument(false);
        return;
    }
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        const auto& selected = m_ui.selectedServicePath();
        // Two things can be absent: the selection, and a node for its path. In both cases F2 does
        // nothing, yet the key still counts as handled.
        if (const FileSystemNode* node = selected ? SidebarTreeModel::find(m_storage.nodes(), *selected) : nullptr)
            startRename(*node);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LeftSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // The cast holds because the constructor installs this filter on the tree's holder, a
        // QWidget, and on nothing else. Another watched object would need a check here first.
        auto* holder = static_cast<QWidget*>(watched);
        // Pins the fade to the lower edge: a holder 300 wide and 500 high gives y = 468 and a size
        // of 300 × 32. Raising it keeps it above the tree.
        m_fade->setGeometry(0, holder->height() - 32, holder->width(), 32);
        m_fade->raise();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
