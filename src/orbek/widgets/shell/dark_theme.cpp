/*
 * Gives the application its dark look through three Qt mechanisms applied together: a style, a
 * palette and a style sheet. The palette is built from the colour constants and serves what the
 * style draws itself, while the style sheet covers particular controls in detail. The sheet spells
 * its colours out as text, so a changed constant has to be changed there as well.
 */
#include "orbek/widgets/shell/dark_theme.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

namespace orbek {

QPalette DarkTheme::palette()
{
    QPalette p;
    const QColor bg(background), fg(foreground), border(secondary), muted(mutedText);
    // setColor() with a group changes that group alone, so each role is set for all three;
    // otherwise an inactive window would show default colours.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, bg);
        p.setColor(group, QPalette::Base, bg);
        p.setColor(group, QPalette::AlternateBase, border);
        p.setColor(group, QPalette::ToolTipBase, bg);
        p.setColor(group, QPalette::Button, border);
        p.setColor(group, QPalette::Light, border);
        p.setColor(group, QPalette::Midlight, border);
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Dark, border);
        p.setColor(group, QPalette::Shadow, QColor(Qt::black));
        // Selections are inverted: a light bar with dark text on it.
        p.setColor(group, QPalette::Highlight, fg);
        p.setColor(group, QPalette::HighlightedText, QColor(onPrimary));
        p.setColor(group, QPalette::PlaceholderText, muted);
        p.setColor(group, QPalette::Link, QColor(charts[0]));
        // Disabled controls differ from the others just in the muted colour of these three text
        // roles.
        const QColor text = group == QPalette::Disabled ? muted : fg;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipText, fg);
        p.setColor(group, QPalette::BrightText, fg);
    }
    return p;
}

QString DarkTheme::styleSheet()
{
    // The primary and destructive rules match dynamic properties of a button. Qt evaluates them
    // when the widget is polished, so set the property before the button is first shown, or polish
    // it again afterwards.
    return QStringLiteral(
        "QToolTip { color: #FAFAFA; background: #09090B; border: 1px solid #27272A; padding: 4px; }"
        "QMenu { background: #09090B; border: 1px solid #27272A; border-radius: 6px; padding: 4px; }"
        "QMenu::item { color: #FAFAFA; padding: 5px 28px 5px 12px; border-radius: 4px; }"
        "QMenu::item:selected { background: #27272A; }"
        "QMenu::item:disabled { color: #A1A1AA; }"
        "QMenu::separator { height: 1px; background: #27272A; margin: 4px 2px; }"
        "QLineEdit, QComboBox { background: #09090B; color: #FAFAFA; border: 1px solid #27272A;"
        " border-radius: 6px; padding: 4px 8px; selection-background-color: #FAFAFA; selection-color: #18181B; }"
        "QLineEdit:focus, QComboBox:focus { border-color: #D4D4D8; }"
        "QLineEdit:disabled, QComboBox:disabled { color: #A1A1AA; }"
        "QComboBox QAbstractItemView { background: #09090B; border: 1px solid #27272A;"
        " selection-background-color: #27272A; selection-color: #FAFAFA; }"
        "QPushButton { background: #27272A; color: #FAFAFA; border: 1px solid #27272A; border-radius: 6px;"
        " padding: 6px 14px; }"
        "QPushButton:hover { background: #3F3F46; }"
        "QPushButton:focus { border-color: #D4D4D8; }"
        "QPushButton:disabled { color: #A1A1AA; }"
        "QPushButton[primary=\"true\"] { background: #FAFAFA; color: #18181B; border-color: #FAFAFA; }"
        "QPushButton[primary=\"true\"]:hover { background: #E4E4E7; }"
        "QPushButton[destructive=\"true\"] { background: #7F1D1D; color: #FAFAFA; border-color: #7F1D1D; }"
        "QPushButton[destructive=\"true\"]:hover { background: #991B1B; }"
        "QDialog { background: #09090B; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
        "QScrollBar::handle { background: #27272A; border-radius: 4px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

void DarkTheme::apply(QApplication& app)
{
    // The application takes ownership of the style. If Fusion cannot be created, the current style
    // stays and the colours are still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The palette follows the style because changing the style can bring back that style's own
    // colours.
    QApplication::setPalette(palette());
    app.setStyleSheet(styleSheet());
    // This reaches QLocale objects default-constructed from now on, not those that exist already.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace orbek
