/*
 * Runs the window from start-up to close. The loading screen calls back twice: runInit starts and
 * times the steps, then onLoadingComplete builds the main layout and swaps it into the stack. An
 * event filter on that layout waits for its first paint and queues onFirstFrame, which opens the
 * pending document and emits mainLayoutShown. Closing takes two passes: the first is refused while
 * the quit gate waits for saves, the second is accepted.
 */
#include "orbek/widgets/shell/my_app.h"

#include "common/log_categories.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/ui_state.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/loading_screen.h"
#include "orbek/widgets/shell/orbek_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QStackedLayout>
#include <QTimer>

namespace orbek {

MyApp::MyApp(const ShellServices& services, QList<LoadingStep> steps, QWidget* parent)
    : QWidget(parent), m_services(services), m_steps(std::move(steps))
{
    m_sinceStart.start();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        DarkTheme::apply(*app);
    setObjectName("myApp");
    setWindowTitle("Orbek");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#myApp { background: #09090B; }");

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingScreen([this](const LoadingSteps::StatusCallback& status) { return runInit(status); },
                                  [this] { onLoadingComplete(); }, this);
    m_stack->addWidget(m_loading);
}

MyApp::~MyApp() = default;

// Null once the main layout has taken over and the deferred deletion has run, since the pointer is
// a QPointer.
LoadingScreen* MyApp::loadingScreen() const
{
    return m_loading;
}

OrbekLayout* MyApp::mainLayout() const
{
    return m_layout;
}

QFuture<void> MyApp::runInit(const LoadingSteps::StatusCallback& status)
{
    // The timer is shared with the continuation, which runs after this function has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QFuture<void> steps = LoadingSteps::run(m_steps, status, this);
    whenFinished(this, steps, [this, started](const QFuture<void>&) {
        m_stepsMs = started->elapsed();
        qCDebug(lcApp).noquote() << QStringLiteral("[Orbek] Loading steps done in %1 ms").arg(m_stepsMs);
    });
    return steps;
}

void MyApp::onLoadingComplete()
{
    // A second call would build another layout on top of the first, so only the first one counts.
    if (m_initDone)
        return;
    m_initDone = true;
    m_layout = new OrbekLayout(m_services, this);
    m_layout->installEventFilter(this);
    m_stack->addWidget(m_layout);
    m_stack->setCurrentWidget(m_layout);
    m_stack->removeWidget(m_loading);
    // Deletion is deferred because this method runs inside a callback that the loading screen
    // itself holds.
    m_loading->deleteLater();

    // The layout draws its own title bar: the native one goes. Changing the flag re-creates the
    // native window, so it is shown again where it was.
    if (!(windowFlags() & Qt::FramelessWindowHint)) {
        // Read before the flag changes: setWindowFlag hides the widget, so isVisible() would be
        // false afterwards and the window would stay hidden.
        const bool visible = isVisible();
        const QRect geometry = this->geometry();
        const Qt::WindowStates states = windowState();
        setWindowFlag(Qt::FramelessWindowHint, true);
        if (visible) {
            setGeometry(geometry);
            setWindowState(states);
            show();
            activateWindow();
        }
    }
    m_layout->setFocus(Qt::OtherFocusReason);
}

bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    // Later paints find the flag set, so onFirstFrame is queued once.
    if (watched == m_layout && event->type() == QEvent::Paint && !m_firstFrameSeen) {
        m_firstFrameSeen = true;
        // After this frame: the tab host exists, so the pending document's tab shows at once.
        QTimer::singleShot(0, this, &MyApp::onFirstFrame);
    }
    return QWidget::eventFilter(watched, event);
}

void MyApp::onFirstFrame()
{
    qCDebug(lcApp).noquote() << QStringLiteral(
                                    "[Orbek] Main layout shown %1 ms after the root started (loading steps %2 ms)")
                                    .arg(m_sinceStart.elapsed())
                                    .arg(m_stepsMs);
    if (const auto path = m_services.fileOpen.pendingFilePath()) {
        // The path is cleared before the document opens, so nothing that runs during the opening
        // finds it still pending.
        m_services.fileOpen.setPendingFilePath(std::nullopt);
        m_services.fileOpen.openDocument(*path);
    }
    emit mainLayoutShown();
}

void MyApp::closeEvent(QCloseEvent* event)
{
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    // Saves that are due or under way finish before the window goes.
    event->ignore();
    // The wait may outlast the window, hence the guarded pointer. The close() inside comes back to
    // this handler with m_closeAllowed set and is then accepted.
    m_services.quit.whenSaved([self = QPointer<MyApp>(this)] {
        if (!self)
            return;
        self->m_closeAllowed = true;
        self->close();
    });
}

} // namespace orbek
