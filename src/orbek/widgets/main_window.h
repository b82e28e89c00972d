#pragma once

#include <QWidget>

namespace orbek {

class MainContent;
class UiState;
class TabScreenFactory;

// The main window: for now the tab host filling the window.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(UiState& state, const TabScreenFactory& factory, QWidget* parent = nullptr);

    MainContent* content() const { return m_content; }

private:
    MainContent* m_content;
};

} // namespace orbek
