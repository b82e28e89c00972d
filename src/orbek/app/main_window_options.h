#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace orbek {

struct MainWindowOptions
{
    static constexpr QSize kSize{1280, 800};
    static constexpr QSize kMinimumSize{1200, 750};
    static constexpr const char* kTitle = "Orbek";
};

// A window of the given size centred in the area.
QRect centredIn(const QRect& area, const QSize& size);

// Takes the window out of full screen, maximised and minimised states, then sets size, position
// (centred on the display under the pointer), minimum size and title, shows it and focuses it.
void applyMainWindowOptions(QWidget* window, const QPoint& pointer);

} // namespace orbek
