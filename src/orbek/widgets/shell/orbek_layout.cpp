/*
 * Builds the main screen and keeps its parts in place. The title bar and the body sit in a column,
 * but the body's children are placed by hand in layoutBody, which runs when the body resizes, a
 * panel's state changes or the sidebar animation moves. m_sidebarWidth is the one value the
 * animation drives, and the divider and the tab content follow it. Menu choices arrive in
 * runMenuAction, which passes them to the shared services or opens a dialog.
 */
#include "orbek/widgets/shell/orbek_layout.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "common/unique_id.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/update_service.h"
#include "orbek/services/workspace_navigator.h"
#include "orbek/widgets/dialogs/about_orbek_dialog.h"
#include "orbek/widgets/dialogs/arrangement_settings_dialog.h"
#include "orbek/widgets/dialogs/keyboard_shortcuts_dialog.h"
#include "orbek/widgets/dialogs/sign_in_drawer.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/floating_panel.h"
#include "orbek/widgets/shell/title_bar.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/sidebar/left_sidebar.h"
#include "orbek/widgets/tabs/main_content.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek {

namespace {

// The sidebar folded to a black strip: a folder and the word "Workflow" turned on its side. A click
// anywhere opens it again.
class CollapsedStrip : public QWidget
{
public:
    CollapsedStrip(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName("sidebarCollapsedStrip");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QColor grey(0xFF888888);
        // The icon is centred across the strip: at a width of 36 its left edge is (36 - 18) / 2 =
        // 9.
        paintShellIcon(p, ShellIcon::folder, QRectF((width() - 18) / 2.0, 12, 18, 18), grey);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(grey);
        p.save();
        // A quarter turn clockwise: the text runs downwards.
        p.translate(width() / 2.0 + QFontMetrics(font).ascent() / 2.0 - 1, 12 + 18 + 8);
        // Moving the origin first makes the turn pivot on the start of the text. That start is at
        // y = 38: the gap of 12, the icon's 18 and 8 more.
        p.rotate(90);
        p.drawText(QPointF(0, 0), QStringLiteral("Workflow"));
        p.restore();
    }
    // The callback replaces this strip while the press is still being handled. That works because
    // setSidebarContent deletes it with deleteLater.
    void mousePressEvent(QMouseEvent*) override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The black veil behind the About dialog.
class Veil : public QWidget
{
public:
    explicit Veil(QWidget* window) : QWidget(window)
    {
        // A child added to a window already on screen stays hidden until show(), and raise() puts
        // it above its siblings. It lies in no layout, so it takes the window's size here.
        setGeometry(window->rect());
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // An alpha of 179 out of 255 is about 70 % black, so the window stays faintly visible.
        p.fillRect(rect(), QColor(0, 0, 0, 179));
    }
};

} // namespace

OrbekLayout::OrbekLayout(const ShellServices& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName("orbekLayout");
    setFocusPolicy(Qt::StrongFocus);
    // Made before the sidebar, which receives it by reference in setSidebarContent.
    m_navigator = new WorkspaceNavigator(m_services.storage, m_services.ui, this);
    // Failed file operations are shown here: a deletion may end after the sidebar was folded away.
    connect(m_navigator, &WorkspaceNavigator::failed, this, [this](const QString& title, const QString& message) {
        Toast::show(this, Toast::Kind::failure, title, message);
    });
    connect(&m_services.fileOpen, &FileOpenService::openFailed, this, [this](const QString& message) {
        Toast::show(this, Toast::Kind::failure, QStringLiteral("Could not open the document"), message);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ProjectorState& projector = m_services.projector;
    // The capture refers to the service itself and not to a local object, so the callback stays
    // valid after the constructor ends.
    m_menus = new MainMenuBar([&projector] { return projector.isWindowOpen(); });
    m_titleBar = new TitleBar(m_menus, m_services.updates, m_services.cloud, this);
    column->addWidget(m_titleBar);
    connect(m_menus, &MainMenuBar::chosen, this, &OrbekLayout::runMenuAction);
    connect(m_titleBar, &TitleBar::accountRequested, this, [this] { openLoginDrawer(); });

    m_body = new QWidget(this);
    m_body->setObjectName("shellBody");
    // The column gives the body its size, but nothing lays out the body's children. The filter
    // catches each resize and calls layoutBody.
    m_body->installEventFilter(this);
    column->addWidget(m_body, 1);

    m_sidebarArea = new QWidget(m_body);
    m_sidebarArea->setObjectName("sidebarArea"); // clips its content while its width moves
    m_divider = new QWidget(m_body);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setStyleSheet("background: #1A1A1A;");
    m_content = new MainContent(m_services.ui, m_services.tabScreens, m_body);

    m_visualizer = new FloatingPanel(m_services.topSheet, PanelGeometry::Kind::visualizer, m_body);
    m_media = new FloatingPanel(m_services.mediaPanel, PanelGeometry::Kind::media, m_body);

    // With no stored choice the sidebar starts expanded. The width is set directly here, so the
    // first display does not animate.
    m_sidebarExpanded = m_services.prefs.getBool(sidebarExpandedKey, true);
    m_sidebarWidth = m_sidebarExpanded ? sidebarExpandedWidth : sidebarCollapsedWidth;
    m_sidebarAnimation = new QVariantAnimation(this);
    m_sidebarAnimation->setDuration(sidebarAnimationMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // The control points (0.42, 0) and (0.58, 1) give the same curve as the CSS "ease-in-out"
    // timing.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_sidebarAnimation->setEasingCurve(easeInOut);
    connect(m_sidebarAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_sidebarWidth = value.toInt();
        layoutBody();
    });
    // This ends in layoutBody, which uses the divider, the content and both panels without checks,
    // so all of them must exist by now.
    setSidebarContent();

    // The window has no frame of its own now: its corner resizes it.
    m_grip = new QSizeGrip(this);
    m_grip->resize(12, 12);

    m_services.updates.init();
    // The panels draw in the stacking order of the body: the media panel above the visualizer.
    connect(&m_services.topSheet, &FloatingPanelState::changed, this, &OrbekLayout::layoutBody);
    connect(&m_services.mediaPanel, &FloatingPanelState::changed, this, &OrbekLayout::layoutBody);
    layoutBody();
}

OrbekLayout::~OrbekLayout() = default;

// Swaps the sidebar's content to match m_sidebarExpanded. It does not touch the width, which
// toggleSidebar animates separately.
void OrbekLayout::setSidebarContent()
{
    // The old widget is often the caller, as its own button or click leads here, so it must
    // outlive this call.
    if (m_sidebar)
        m_sidebar->deleteLater();
    if (m_strip)
        m_strip->deleteLater();
    // A QPointer clears itself only when the object is really deleted. Clearing it now keeps
    // layoutBody and the accessors away from the widget that is on its way out.
    m_sidebar = nullptr;
    m_strip = nullptr;
    if (m_sidebarExpanded) {
        m_sidebar = new LeftSidebar(
            *m_navigator, m_services.storage, m_services.ui, m_services.cloud, [this] { toggleSidebar(); },
            m_sidebarArea);
        // Focus returns to the layout so that its key handler gets F12 again.
        connect(m_sidebar, &LeftSidebar::focusReleased, this, [this] { setFocus(Qt::OtherFocusReason); });
        // The area may already be on screen, and a child created then does not appear without
        // show().
        m_sidebar->show();
    } else {
        m_strip = new CollapsedStrip([this] { toggleSidebar(); }, m_sidebarArea);
        m_strip->show();
    }
    layoutBody();
}

void OrbekLayout::toggleSidebar()
{
    m_sidebarExpanded = !m_sidebarExpanded;
    // The new content is put in before the width moves, so the animation uncovers or narrows the
    // content that will remain.
    setSidebarContent();
    m_sidebarAnimation->stop();
    // Starting from the width now shown avoids a jump when the sidebar is flipped halfway. Flipped
    // at 120 while opening, it runs from 120 back to 36.
    m_sidebarAnimation->setStartValue(m_sidebarWidth);
    m_sidebarAnimation->setEndValue(m_sidebarExpanded ? sidebarExpandedWidth : sidebarCollapsedWidth);
    m_sidebarAnimation->start();
    m_services.prefs.setBool(sidebarExpandedKey, m_sidebarExpanded);
}

// Places the body's children from its size and m_sidebarWidth. In a body 1000 wide with the
// sidebar at 200, the divider is at x = 200 and the content starts at 201 with a width of 799.
// With the strip at 36 the content is 963 wide.
void OrbekLayout::layoutBody()
{
    const int h = m_body->height();
    m_sidebarArea->setGeometry(0, 0, m_sidebarWidth, h);
    // The content keeps its own width; the area shows as much of it as the animation allows.
    if (m_sidebar)
        m_sidebar->setGeometry(0, 0, sidebarExpandedWidth, h);
    if (m_strip)
        m_strip->setGeometry(0, 0, sidebarCollapsedWidth, h);
    m_divider->setGeometry(m_sidebarWidth, 0, 1, h);
    // A body narrower than the sidebar would give a negative width, for example 150 - 200 - 1 =
    // -51, so it stops at 0.
    m_content->setGeometry(m_sidebarWidth + 1, 0, std::max(0, m_body->width() - m_sidebarWidth - 1), h);
    m_visualizer->relayout();
    m_media->relayout();
}

bool OrbekLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        layoutBody();
    // The event is only observed. The base returns false, so the body still handles it.
    return QWidget::eventFilter(watched, event);
}

void OrbekLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grip is outside the column, so it is moved to the bottom right corner by hand. At 800 by
    // 600 it goes to (788, 588), and raise() keeps it above the body.
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

void OrbekLayout::keyPressEvent(QKeyEvent* event)
{
    // Only a plain F12 counts. With a modifier it goes on to the base class, like the other keys,
    // and can travel to the parent.
    if (event->key() == Qt::Key_F12 && event->modifiers() == Qt::NoModifier) {
        m_services.topSheet.toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrbekLayout::refreshPanels()
{
    m_visualizer->rebuildContent();
    m_media->rebuildContent();
}

SignInDrawer* OrbekLayout::openLoginDrawer()
{
    return SignInDrawer::open(m_services.cloud, this);
}

void OrbekLayout::openDocument(const QString& path)
{
    // An exception here would otherwise escape through a Qt slot when the call comes from the
    // menu. It is caught and written to the log, without a toast.
    try {
        FileOpenService::openFileInTab(path, m_services.ui);
    } catch (const std::exception& error) {
        qCWarning(lcApp).noquote() << "[OrbekLayout] Error opening file: " + QString::fromUtf8(error.what());
    }
}

void OrbekLayout::showAbout()
{
    auto* veil = new Veil(window());
    auto* dialog = new AboutOrbekDialog(m_services.updates, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, and that takes the veil away too, however the dialog
    // was closed. open() returns at once, so this cannot be done after it.
    connect(dialog, &QObject::destroyed, veil, &QObject::deleteLater);
    dialog->open();
}

void OrbekLayout::showArrangementSettings()
{
    auto* dialog = new ArrangementSettingsDialog(m_services.arrangements, m_services.fonts, {}, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// There is no default branch, so a compiler that checks switches over enums can report an action
// that was added without a case.
void OrbekLayout::runMenuAction(MenuEntry::Action action)
{
    using A = MenuEntry::Action;
    UiState& ui = m_services.ui;
    switch (action) {
    case A::about:
        showAbout();
        break;
    case A::preferences:
    case A::arrangementSettings:
        showArrangementSettings();
        break;
    case A::exit:
        // Pending and running saves finish first; then the process ends with code 0.
        m_services.quit.whenSaved([] { QCoreApplication::exit(0); });
        break;
    case A::newService:
        ui.addTab({UniqueId::make("new_service_"), "New Service", TabType::newProgram, std::nullopt});
        break;
    case A::open: {
        const QString path = FileDialogs::instance().openFile(
            window(), "Open", "Orbek documents (*.zps *.zpn *.zpc *.zp_service *.zp_notes)");
        // An empty path means there is nothing to open.
        if (!path.isEmpty())
            openDocument(path);
        break;
    }
    case A::songsLibrary:
        ui.addTab(TabData::songsLibraryTab());
        break;
    case A::closeTab:
        // Without a focused tab the entry does nothing.
        if (const auto focused = ui.focusedTab())
            ui.closeTab(focused->id);
        break;
    case A::toggleProjector:
        m_services.projector.toggleWindow();
        break;
    case A::clearProjector:
        m_services.projector.clearSlide();
        break;
    case A::toggleFullscreen:
        // Fullscreen applies to a projector window that is already open; this entry does not open
        // one.
        if (m_services.projector.isWindowOpen())
            m_services.projector.toggleFullscreen();
        break;
    case A::keyboardShortcuts: {
        auto* dialog = new KeyboardShortcutsDialog(window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        break;
    }
    case A::undo:
    case A::redo:
    case A::cut:
    case A::copy:
    case A::paste:
    case A::selectAll:
    case A::documentation:
    case A::separator:
        break; // the screens bind these keys themselves; the entries are reminders
    }
}

} // namespace orbek
