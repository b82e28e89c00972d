#pragma once

#include "orbek/services/presentation/theme_editor_model.h"
#include "orbek/widgets/dialogs/overlay_dialog.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orbek {

namespace panel {
class LabeledSlider;
}

// The artboard theme editor: a modal dialog over the main window (behind it a dark barrier) in
// which the overlay images of the document's theme are placed, sized and removed on a 16:9
// preview of the artboard. It edits a deep copy: "Save" gives the copy, "Cancel", Escape and a
// click on the barrier give nothing, and the theme passed in is never touched.
//
//   if (auto edited = ArtboardThemeEditor::editTheme(theme, session.filePath(), window))
//       ... replace the document's theme with *edited and save it ...
//
// Picked pictures are copied into an "images" folder beside the document (kept where they are
// without a document).
class ArtboardThemeEditor : public OverlayDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 700;
    static constexpr int kWindowMargin = 20;
    static constexpr int kPanelWidth = 300;

    // Asks for one picture file: the dialog's title and name filter; empty when cancelled.
    using FilePicker = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    ArtboardThemeEditor(const ArtboardTheme& theme, const std::optional<QString>& projectFilePath,
                        QWidget* parent = nullptr, FilePicker picker = {});

    // Opens the editor modally and waits: the edited theme on "Save", nothing otherwise.
    static std::optional<ArtboardTheme>
    editTheme(const ArtboardTheme& theme, const std::optional<QString>& projectFilePath, QWidget* parent = nullptr);

    // The result once closed: the working copy after "Save", nothing after anything else.
    std::optional<ArtboardTheme> result() const;
    ThemeEditorModel& model() { return m_model; }

    // Actions of the controls, for the buttons and tests.
    void addImage();
    void replaceImage();
    void deleteSelected();
    void save();

    // For tests and screenshots.
    QWidget* canvas() const;
    QLabel* countLabel() const { return m_count; }
    QLineEdit* field(ThemeEditorModel::Field field) const;
    QWidget* elementList() const { return m_list; }
    QWidget* propertiesBox() const { return m_properties; }
    QLabel* selectionHint() const { return m_hint; }
    // The canvas geometry as drawn now, in canvas widget coordinates.
    QRectF canvasBox() const;
    double canvasScale() const;
    // The decoded picture of a path (null while loading or when it cannot be read).
    QImage picture(const QString& path);
    bool pictureFailed(const QString& path) const { return m_failed.contains(path); }

    // Shows the whole state again: canvas, list, count and fields.
    void refreshAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Canvas;

    QWidget* buildTitleBar();
    QWidget* buildPanel();
    void rebuildList();
    void refreshProperties();
    void commitField(ThemeEditorModel::Field field);
    void showProblem(const QString& message);

    ThemeEditorModel m_model;
    FilePicker m_picker;
    bool m_saved = false;
    Canvas* m_canvas = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_properties = nullptr;
    QLabel* m_heading = nullptr;
    QLineEdit* m_fields[4] = {};
    panel::LabeledSlider* m_opacity = nullptr;
    panel::LabeledSlider* m_rotation = nullptr;
    QLabel* m_problem = nullptr;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

} // namespace orbek
