#pragma once

#include "orbek/widgets/dialogs/arrangement_settings_draft.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orbek {

class ArrangementService;
class ColorDot;
class CustomFontService;

// "Preferences": the colour and shortcut key of each song section and the default font family.
// Edits a draft; "Save" writes it, "Cancel" drops it. Fonts imported here stay imported either way.
class ArrangementSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    ArrangementSettingsDialog(ArrangementService& arrangements, CustomFontService& fonts,
                              const QStringList& sections = {}, QWidget* parent = nullptr);

    const ArrangementSettingsDraft& draft() const { return m_draft; }
    QComboBox* fontBox() const { return m_fonts; }
    QLineEdit* newSectionField() const { return m_newSection; }
    // The key field of a section's row, when it has one.
    QLineEdit* shortcutField(const QString& section) const;

    // The "+" button.
    void addNewSection();
    // "Save": writes the draft and closes.
    void save();

private:
    void rebuildRows();
    void rebuildFonts();
    void showColorPicker(const QString& section, quint32 color);
    void importFonts();

    ArrangementService& m_arrangements;
    CustomFontService& m_fontService;
    ArrangementSettingsDraft m_draft;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QLineEdit* m_newSection;
    QComboBox* m_fonts;
    QLabel* m_importError;
};

// The palette of section colours; the current choice has a white ring.
class SectionColorPicker : public QDialog
{
    Q_OBJECT
public:
    SectionColorPicker(const QString& section, quint32 color, QWidget* parent = nullptr);

    quint32 choice() const { return m_choice; }
    void choose(quint32 color);

private:
    quint32 m_choice;
    QList<ColorDot*> m_dots;
};

} // namespace orbek
