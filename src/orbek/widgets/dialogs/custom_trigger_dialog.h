#pragma once

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbek {

class StreamingPanelController;

// "Add Custom Trigger" / "Edit Trigger": a label and the OBS scene the trigger switches to. The
// scene of an edited trigger that OBS no longer lists is kept unless another one is picked.
class CustomTriggerDialog : public QDialog
{
    Q_OBJECT
public:
    CustomTriggerDialog(StreamingPanelController& panel, std::optional<int> index, QWidget* parent = nullptr);

    QLineEdit* labelField() const { return m_label; }
    QComboBox* sceneBox() const { return m_scene; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* problemLabel() const { return m_problem; }
    const QString& chosenScene() const { return m_chosenScene; }

private:
    void save();

    StreamingPanelController& m_panel;
    std::optional<int> m_index;
    QString m_chosenScene;
    QLineEdit* m_label;
    QComboBox* m_scene;
    QLabel* m_problem;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

} // namespace orbek
