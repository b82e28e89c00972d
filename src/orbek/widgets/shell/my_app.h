#pragma once

#include "orbek/services/loading_steps.h"
#include "orbek/widgets/shell/shell_services.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace orbek {

class LoadingScreen;
class OrbekLayout;

// The main window's root: the dark theme, the loading screen while the start-up steps run, then
// the main layout for the rest of the process. The document named on the command line opens in a
// tab once the layout has drawn its first frame.
class MyApp : public QWidget
{
    Q_OBJECT
public:
    // The program passes LoadingSteps::standard(); tests pass their own steps.
    MyApp(const ShellServices& services, QList<LoadingStep> steps, QWidget* parent = nullptr);
    ~MyApp() override;

    bool initDone() const { return m_initDone; }
    LoadingScreen* loadingScreen() const;
    OrbekLayout* mainLayout() const;

signals:
    // The main layout has drawn its first frame.
    void mainLayoutShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFuture<void> runInit(const LoadingSteps::StatusCallback& status);
    void onLoadingComplete();
    void onFirstFrame();

    ShellServices m_services;
    QList<LoadingStep> m_steps;
    QStackedLayout* m_stack;
    QPointer<LoadingScreen> m_loading;
    QPointer<OrbekLayout> m_layout;
    bool m_initDone = false;
    bool m_firstFrameSeen = false;
    bool m_closeAllowed = false;
    QElapsedTimer m_sinceStart;
    qint64 m_stepsMs = 0;
};

} // namespace orbek
