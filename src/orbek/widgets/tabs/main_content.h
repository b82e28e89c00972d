#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orbek {

class TabKeyHandler;
class TabScreenFactory;
class TabStrip;
class UiState;

// The tab host: the strip of open tabs and, below it, the screen of the focused tab only. Leaving
// a tab disposes its screen; coming back builds it anew from its document.
class MainContent : public QWidget
{
    Q_OBJECT
public:
    MainContent(UiState& state, const TabScreenFactory& factory, QWidget* parent = nullptr);

    TabStrip* strip() const { return m_strip; }
    QWidget* currentScreen() const { return m_screen; }
    QString currentScreenTabId() const { return m_screenTabId; }
    TabKeyHandler* keyHandler() const { return m_keys; }

private:
    void rebuild();
    void showScreenFor(const QString& tabId);

    UiState& m_state;
    const TabScreenFactory& m_factory;
    TabStrip* m_strip;
    QLabel* m_empty;
    QWidget* m_screenArea;
    QVBoxLayout* m_screenLayout;
    QPointer<QWidget> m_screen;
    QString m_screenTabId;
    TabKeyHandler* m_keys;
};

} // namespace orbek
