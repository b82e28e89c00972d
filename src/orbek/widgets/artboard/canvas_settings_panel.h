#pragma once

#include "orbek/services/presentation/canvas_settings_controller.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;

namespace orbek {

namespace panel {
class SwatchGrid;
}

// The canvas settings shown in the right panel when no single element is selected: CANVAS
// BACKGROUND, GRID, THEME, CONFIGURATION, TEXT SCALE and DEFAULT FONT. Works through the session's
// CanvasSettingsController; refresh() shows its state.
class CanvasSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Opens the artboard theme editor; empty: ArtboardThemeEditor::editTheme over this window.
        CanvasSettingsController::ThemeEditor editTheme;
        // The configuration file export and import of the presentation tab; without them the
        // buttons are disabled.
        std::function<void()> exportConfig;
        std::function<void()> importConfig;
    };

    CanvasSettingsPanel(CanvasSettingsController& settings, Hooks hooks, QWidget* parent = nullptr);

    void refresh();

    // For tests and screenshots.
    panel::SwatchGrid* backgroundSwatches() const { return m_swatches; }
    QWidget* showGridRow() const { return m_showGridRow; }
    QWidget* snapRow() const { return m_snapRow; }
    QPushButton* themeRow() const { return m_theme; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importButton() const { return m_import; }
    QSlider* scaleSlider() const { return m_scale; }
    QLabel* scaleLabel() const { return m_scaleLabel; }
    QPushButton* defaultFontBox() const { return m_fontBox; }
    // The default-font menu as it would open now (the caller owns it).
    QMenu* buildFontMenu(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFontName();
    QWidget* checkRow(const QString& label, std::function<void()> toggle, QWidget* parent);
    void paintCheck(QWidget* row, bool on);
    void openFontMenu();

    CanvasSettingsController& m_settings;
    Hooks m_hooks;
    panel::SwatchGrid* m_swatches = nullptr;
    QWidget* m_showGridRow = nullptr;
    QWidget* m_snapRow = nullptr;
    QPushButton* m_theme = nullptr;
    QLabel* m_themeEdit = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QSlider* m_scale = nullptr;
    QLabel* m_scaleLabel = nullptr;
    QPushButton* m_fontBox = nullptr;
};

} // namespace orbek
