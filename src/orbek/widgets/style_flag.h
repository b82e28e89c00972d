#pragma once

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace orbek {

// Sets a boolean property that the widget's style sheet selects on ([active="true"]) and makes the
// style look again; nothing when the value is unchanged.
inline void setStyleFlag(QWidget* widget, const char* name, bool on)
{
    if (widget->property(name).toBool() == on)
        return;
    widget->setProperty(name, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace orbek
