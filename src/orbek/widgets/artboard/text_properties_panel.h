#pragma once

#include "orbek/services/presentation/text_properties_controller.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace orbek {

class ArtboardCanvas;
class FontSizeField;

namespace panel {
class LabeledSlider;
class SwatchGrid;
class ToggleSwitch;
} // namespace panel

// The text properties of the selected text element: CHARACTER (Auto Text, font family, size, B I U),
// PARAGRAPH (alignment), APPEARANCE (text colour), STROKE and SHADOW. Every control goes through
// TextPropertiesController; refresh() shows the element as it is now (the right panel calls it
// whenever the canvas changes). Buttons and swatches take no keyboard focus, so an in-place text
// field keeps its selection while they are clicked.
class TextPropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    // loadedFamilies: the custom font families, appended to the built-in list as they come.
    TextPropertiesPanel(ArtboardCanvas& canvas, const QStringList& loadedFamilies, QWidget* parent = nullptr,
                        text_properties::TextBlockMeasurer measure = text_properties::artboardTextMeasurer());

    TextPropertiesController& controller() { return m_controller; }
    void refresh();

    // For tests and screenshots.
    QToolButton* autoTextChip() const { return m_autoText; }
    QComboBox* fontFamilyBox() const { return m_family; }
    FontSizeField* fontSizeField() const { return m_size; }
    QToolButton* styleToggle(char letter) const; // 'B', 'I' or 'U'
    panel::SwatchGrid* textSwatches() const { return m_textSwatches; }
    panel::ToggleSwitch* strokeSwitch() const { return m_strokeSwitch; }
    panel::ToggleSwitch* shadowSwitch() const { return m_shadowSwitch; }
    QToolButton* strokePreview() const { return m_strokePreview; }
    QToolButton* shadowPreview() const { return m_shadowPreview; }
    panel::LabeledSlider* slider(TextPropertiesController::Slider slider) const;

private:
    QWidget* buildCharacter();
    QWidget* buildParagraph();
    QWidget* buildAppearance();
    QWidget* buildStroke();
    QWidget* buildShadow();
    panel::LabeledSlider* makeSlider(const QString& label, TextPropertiesController::Slider which, QWidget* parent);
    void showStyleState(QToolButton* button, std::optional<bool> state);

    ArtboardCanvas& m_canvas;
    TextPropertiesController m_controller;
    QStringList m_families;

    QToolButton* m_autoText = nullptr;
    QComboBox* m_family = nullptr;
    FontSizeField* m_size = nullptr;
    QWidget* m_sizeBox = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QHash<QString, QToolButton*> m_align;
    QLabel* m_colorPreview = nullptr;
    panel::SwatchGrid* m_textSwatches = nullptr;
    panel::ToggleSwitch* m_strokeSwitch = nullptr;
    QToolButton* m_strokePreview = nullptr;
    QWidget* m_strokeBody = nullptr;
    panel::SwatchGrid* m_strokeSwatches = nullptr;
    panel::ToggleSwitch* m_shadowSwitch = nullptr;
    QToolButton* m_shadowPreview = nullptr;
    QWidget* m_shadowBody = nullptr;
    panel::SwatchGrid* m_shadowSwatches = nullptr;
    QHash<int, panel::LabeledSlider*> m_sliders;
};

} // namespace orbek
