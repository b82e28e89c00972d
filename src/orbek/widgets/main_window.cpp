/*
 * Builds the main window as a single MainContent that fills it edge to edge.
 */
#include "orbek/widgets/main_window.h"

#include "orbek/widgets/tabs/main_content.h"

#include <QVBoxLayout>

namespace orbek {

MainWindow::MainWindow(UiState& state, const TabScreenFactory& factory, QWidget* parent) : QWidget(parent)
{
    setObjectName("mainWindow");
    // A style sheet background on a plain QWidget subclass is not painted without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#mainWindow { background: #09090B; color: #FAFAFA; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new MainContent(state, factory, this);
    layout->addWidget(m_content);
}

} // namespace orbek
