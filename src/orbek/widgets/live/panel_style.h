#pragma once

#include <QColor>
#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QToolButton;
class QWidget;

// The look shared by the live side panels (streaming and controller): accent colours and the small
// building blocks their rows are made of.
namespace orbek::live_panel {

inline const QColor kBlue(0x42, 0xA5, 0xF5);
inline const QColor kGreen(0x4C, 0xAF, 0x50);

// The colour as a style-sheet "rgba(r,g,b,a)" with the given opacity.
QString rgba(QColor colour, double alpha);

// A text-only tool button with the pointing-hand cursor.
QToolButton* textButton(const QString& text, QWidget* parent);

// A 1 px dividing line: vertical (fixed width) or horizontal (fixed height).
QFrame* separator(Qt::Orientation orientation, QWidget* parent);

// A section's small bold grey caption.
QLabel* caption(const QString& text, QWidget* parent);

} // namespace orbek::live_panel
