/*
 * Builds a small modal form with a text field and a combo box for one trigger, either new or at a
 * given index, and hands the result to the panel controller. The constructor copies the trigger's
 * label and scene out of the projector state, so typing changes nothing there. The scene lives in
 * m_chosenScene, not in the combo box, because the box can only show scenes that OBS lists. Saving
 * first validates, then stores, and closes only when both succeed.
 */
#include "orbek/widgets/dialogs/custom_trigger_dialog.h"

#include "orbek/models/obs_custom_trigger.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/projector_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

CustomTriggerDialog::CustomTriggerDialog(StreamingPanelController& panel, std::optional<int> index, QWidget* parent)
    : QDialog(parent), m_panel(panel), m_index(index)
{
    setModal(true);
    setWindowTitle(index ? QStringLiteral("Edit Trigger") : QStringLiteral("Add Custom Trigger"));
    setStyleSheet(QStringLiteral("QDialog { background: #202020; } QLabel { color: #AAAAAA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto* title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    layout->addWidget(title);

    // An index outside the trigger list, or a missing projector state, leaves label and scene
    // empty instead of reading past the list.
    QString label;
    if (index) {
        const ProjectorState* state = panel.projector();
        if (state && *index >= 0 && *index < int(state->customTriggers().size())) {
            label = state->customTriggers().at(*index).label;
            m_chosenScene = state->customTriggers().at(*index).scene;
        }
    }

    layout->addWidget(new QLabel(QStringLiteral("Label"), this));
    m_label = new QLineEdit(label, this);
    m_label->setPlaceholderText(QStringLiteral("e.g. Camera 1, Full Screen..."));
    m_label->setFixedWidth(280);
    layout->addWidget(m_label);

    layout->addWidget(new QLabel(QStringLiteral("OBS Scene"), this));
    m_scene = new QComboBox(this);
    const ObsWebSocketService* obs = panel.obs();
    const QStringList scenes = obs ? obs->scenes() : QStringList();
    // Filling an empty combo box selects its first item by itself; the explicit index undoes that,
    // since indexOf gives -1 for a scene that is not listed.
    m_scene->addItems(scenes);
    // No choice shown when the stored scene is not listed; the stored scene stays until one is picked.
    m_scene->setCurrentIndex(int(scenes.indexOf(m_chosenScene)));
    // activated fires only when the user picks an item, so filling the box above never overwrites
    // the stored scene.
    connect(m_scene, &QComboBox::activated, this, [this](int i) { m_chosenScene = m_scene->itemText(i); });
    layout->addWidget(m_scene);

    m_problem = new QLabel(this);
    m_problem->setStyleSheet(QStringLiteral("color: #FFB74D; font-size: 11px;"));
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(index ? QStringLiteral("Save") : QStringLiteral("Add"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CustomTriggerDialog::save);
}

// Both failures end the same way: message shown, dialog open. accept() is reached only after the
// controller has taken the trigger.
void CustomTriggerDialog::save()
{
    const QString problem = StreamingPanelController::triggerProblem(m_label->text(), m_chosenScene);
    if (!problem.isEmpty()) {
        // The dialog stays open with what was typed.
        m_problem->setText(problem);
        m_problem->show();
        return;
    }
    // The index was fixed when the dialog opened, so the controller can still refuse it here.
    if (!m_panel.saveTrigger(m_index, m_label->text(), m_chosenScene)) {
        m_problem->setText(QStringLiteral("This trigger no longer exists."));
        m_problem->show();
        return;
    }
    accept();
}

} // namespace orbek
