/*
 * Places, sizes and shows the main window on the display under the pointer, working from that
 * display's free area.
 */
#include "orbek/app/main_window_options.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace orbek {

QRect centredIn(const QRect& area, const QSize& size)
{
    // Half the spare space goes on each side: 1280 x 800 in a 1920 x 1040 area at (0, 0) lands at
    // (320, 120).
    const QPoint topLeft(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

void applyMainWindowOptions(QWidget* window, const QPoint& pointer)
{
    window->setWindowState(Qt::WindowNoState);
    QScreen* screen = QGuiApplication::screenAt(pointer);
    // screenAt gives null when the pointer lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect area;
    if (screen) {
        area = screen->availableGeometry();
        if (area.isEmpty())
            area = screen->geometry();
    }
    window->resize(MainWindowOptions::kSize);
    // Without a usable area the window is not moved.
    if (!area.isEmpty())
        window->move(centredIn(area, MainWindowOptions::kSize).topLeft());
    window->setMinimumSize(MainWindowOptions::kMinimumSize);
    window->setWindowTitle(MainWindowOptions::kTitle);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace orbek
