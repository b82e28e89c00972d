#pragma once

#include <nlohmann/json.hpp> // the value classes copy through their map form

#include "orbek/models/custom_overlay.h"
#include "orbek/models/obs_theme.h"
#include "orbek/widgets/dialogs/obs_editor_controls.h"
#include "orbek/widgets/dialogs/overlay_dialog.h"

#include <QStringList>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orbek {

class ObsThemeEditorModel;
class ObsWebSocketService;
class OverlayPreviewCanvas;

// The overlay theme editor: a modal dialog over the window with the preview canvas on the left and
// the properties panel on the right (layers or custom overlay elements, then the section of the
// selection, or the overlay and animation settings). It edits working copies (ObsThemeEditorModel)
// and hands them back only on "Save". A click beside the dialog, or Escape, never drops edits: it
// closes only while nothing has changed; "Cancel" always closes. Picture files are chosen in a file
// dialog the editor owns; the answer goes to the element the click was made for, if it still exists.
class ObsThemeEditor : public OverlayDialog
{
    Q_OBJECT
public:
    // Chooses one picture file: parent, title; empty when cancelled. Tests replace it.
    using ImageChooser = std::function<QString(QWidget* parent, const QString& title)>;
    static ImageChooser& imageChooser();

    // obs: for the scene list of the overlay settings (may be null). customFonts: the custom font
    // families registered now (the font list is built once per run from the first call).
    ObsThemeEditor(const ObsTheme& theme, const QString& slideType, const std::optional<CustomOverlay>& overlay,
                   ObsWebSocketService* obs, const QStringList& customFonts, QWidget* parent = nullptr);
    ~ObsThemeEditor() override;

    using QWidget::show;
    // Theme mode: the edited theme after "Save", nothing otherwise.
    static std::optional<ObsTheme> show(QWidget* parent, const ObsTheme& theme, const QString& slideType,
                                        ObsWebSocketService* obs = nullptr, const QStringList& customFonts = {});
    // Custom-overlay mode: the edited theme and overlay after "Save", nothing otherwise.
    static std::optional<CustomOverlayEditResult> showWithCustomOverlay(QWidget* parent, const ObsTheme& theme,
                                                                        const CustomOverlay& overlay,
                                                                        ObsWebSocketService* obs = nullptr,
                                                                        const QStringList& customFonts = {});

    ObsThemeEditorModel& model() const { return *m_model; }
    OverlayPreviewCanvas* preview() const { return m_preview; }
    QWidget* propertiesPanel() const { return m_panel; }
    QString title() const;
    // A control of the panel by its label ("X", "Opacity", "Font Size" ...; the first match), a
    // button by its text, a layer row by its label.
    QWidget* control(const QString& part) const;
    QAbstractButton* button(const QString& text) const;
    QWidget* layerRow(const QString& label) const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // After "Save".
    const std::optional<ObsTheme>& savedTheme() const { return m_savedTheme; }
    const std::optional<CustomOverlayEditResult>& savedOverlay() const { return m_savedOverlay; }

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    void rebuildPanel();
    QString chooseImage(const QString& title);
    void addImage();
    QWidget* buildLayerList(QWidget* parent);
    QWidget* buildCustomElementList(QWidget* parent);
    QWidget* buildOverlaySettings(QWidget* parent);
    QWidget* buildAnimation(QWidget* parent);
    QWidget* buildBoxProperties(bool title, QWidget* parent);
    QWidget* buildImageProperties(QWidget* parent);
    QWidget* buildCustomElementProperties(QWidget* parent);
    QWidget* buildLayerButton(const QString& icon, const QString& label, bool enabled, std::function<void()> onTap,
                              QWidget* parent);
    QWidget* buildImagePicker(std::function<QString()> get, std::function<void(const QString&)> set, QWidget* parent);

    ObsThemeEditorModel* m_model;
    ObsWebSocketService* m_obs;
    QStringList m_fonts;
    ObsEditorControls m_controls;
    OverlayPreviewCanvas* m_preview = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelling = false;
    bool m_choosing = false;
    std::optional<ObsTheme> m_savedTheme;
    std::optional<CustomOverlayEditResult> m_savedOverlay;
};

} // namespace orbek
