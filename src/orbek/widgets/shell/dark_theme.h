#pragma once

#include <QPalette>
#include <QRgb>
#include <QString>

class QApplication;

namespace orbek {

// The main window's one dark colour scheme, and the shell's own surface colours.
struct DarkTheme
{
    static constexpr QRgb background = 0xFF09090B; // also cards and popovers
    static constexpr QRgb foreground = 0xFFFAFAFA; // text, primary
    static constexpr QRgb onPrimary = 0xFF18181B;
    static constexpr QRgb secondary = 0xFF27272A; // also muted, accent, borders and inputs
    static constexpr QRgb mutedText = 0xFFA1A1AA;
    static constexpr QRgb destructive = 0xFF7F1D1D;
    static constexpr QRgb charts[5] = {0xFF2662D9, 0xFF2EB88A, 0xFFE88C30, 0xFFAF57DB, 0xFFE23670};

    static constexpr QRgb shellSurface = 0xFF0A0A0A;  // title bar, tab host, loading screen
    static constexpr QRgb panelSurface = 0xFF111111;  // floating panels
    static constexpr QRgb headerSurface = 0xFF1A1A1A; // headers, dividers

    static QPalette palette();
    // Rules for the controls of the main window (buttons, fields, menus, scroll bars, dialogs).
    static QString styleSheet();
    // Fusion style, the palette, the style sheet and US English, for the whole process.
    static void apply(QApplication& app);
};

} // namespace orbek
