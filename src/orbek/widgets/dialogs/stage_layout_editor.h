#pragma once

#include "orbek/services/stage_layout_editor_model.h"
#include "orbek/widgets/dialogs/overlay_dialog.h"

#include <functional>

class QLabel;
class QVBoxLayout;

namespace orbek {

class ProjectorState;

namespace panel {
class LabeledSlider;
}

// The stage layout editor: a modal dialog in which the stage display's blocks are shown or hidden,
// dragged and resized on a 16:9 canvas that always snaps to 5 %, and given a text scale, a weight
// and (for the clock) the clock format. It edits a deep copy of the live layout: "Save" hands the
// copy to the save function and closes; "Cancel", the close button, Escape and a click outside the
// box drop it; "Reset" puts the default layout into the copy and stays open.
//
//   StageLayoutEditor::open(ProjectorState::instance(), window); // saves to the stage window
class StageLayoutEditor : public OverlayDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 560;
    static constexpr int kWindowMargin = 40;
    static constexpr int kSidebarWidth = 200;

    using SaveFunction = std::function<void(const StageLayoutConfig& layout)>;

    StageLayoutEditor(const StageLayoutConfig& live, SaveFunction save, QWidget* parent = nullptr);

    // Opens the editor on the live layout and waits; "Save" goes to saveStageLayoutConfig (stored in
    // the preference and sent to an open stage window). Gives whether it was saved.
    static bool open(ProjectorState& projector, QWidget* parent = nullptr);

    StageLayoutEditorModel& model() { return m_model; }
    void save();
    void reset();

    // For tests and screenshots.
    QWidget* canvas() const;
    QWidget* blockList() const { return m_list; }
    QWidget* propertiesPanel() const { return m_properties; }
    QRectF canvasRect() const;

    // Shows the whole state again.
    void refreshAll();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Canvas;

    QWidget* buildHeader();
    QWidget* buildSidebar();
    QWidget* buildFooter();
    void rebuildList();
    void rebuildProperties();

    StageLayoutEditorModel m_model;
    SaveFunction m_save;
    Canvas* m_canvas = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_properties = nullptr;
    QVBoxLayout* m_propertiesLayout = nullptr;
};

} // namespace orbek
