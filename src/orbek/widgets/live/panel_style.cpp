/*
 * Builds the small styled pieces the live panels share and keeps no state of its own. New widgets
 * belong to the given parent, and placing them in a layout is left to the caller.
 */
#include "orbek/widgets/live/panel_style.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace orbek::live_panel {

// The opacity replaces whatever alpha the colour had, in a copy of it: kBlue with 0.2 gives
// "rgba(66,165,245,0.2)".
QString rgba(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

QToolButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QFrame* separator(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2A2A2A; border: none;"));
    return line;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #AAAAAA; font-size: 10px; font-weight: 600;"));
    return label;
}

} // namespace orbek::live_panel
