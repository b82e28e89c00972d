#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orbek {

class ControllerPanelController;
class PresentationSession;

// The body of the "Visualizer" floating panel: the mode header and, in projector mode, the output
// and stage rows, the stage message and count-down, the NDI feeds, the live preview and the text
// and background chips. It draws the session's ControllerPanelController and forwards clicks.
class ControllerPanel : public QWidget
{
    Q_OBJECT
public:
    ControllerPanel(PresentationSession& session, QWidget* parent = nullptr);

    QToolButton* modeButton(const QString& mode) const;
    QWidget* displayRows() const { return m_displayRows; }
    QWidget* ndiRows() const { return m_ndiRows; }
    QLineEdit* messageField() const { return m_message; }
    QLineEdit* minutesField() const { return m_minutes; }
    QLabel* timerError() const { return m_timerError; }
    QWidget* preview() const { return m_preview; }
    // A button of the panel by its text (chips, START, RESET, Send, Uppercase ...); the first match.
    QToolButton* button(const QString& text) const;

private:
    void refresh();
    void rebuildDisplayRows();
    void rebuildNdiRows();
    QWidget* buildProjectorBody();
    QWidget* buildOutputsColumn();
    QWidget* buildRightColumn();
    QWidget* buildDisplayRow(int index);
    QWidget* buildDisplayChooser(int currentIndex, std::function<void(int)> choose, QWidget* parent);

    PresentationSession& m_session;
    ControllerPanelController& m_panel;
    QToolButton* m_streaming = nullptr;
    QToolButton* m_projector = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_displayRows = nullptr;
    QVBoxLayout* m_displayLayout = nullptr;
    QWidget* m_ndiRows = nullptr;
    QVBoxLayout* m_ndiLayout = nullptr;
    QLineEdit* m_message = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLabel* m_timerError = nullptr;
    QWidget* m_preview = nullptr;
    QToolButton* m_previewProjector = nullptr;
    QToolButton* m_previewStage = nullptr;
    QList<QPair<QToolButton*, QString>> m_textChips;
    QList<QPair<QToolButton*, QString>> m_backgroundChips;
    QToolButton* m_uppercase = nullptr;
};

} // namespace orbek
