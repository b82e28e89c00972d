#pragma once

#include <QWidget>

namespace orbek {

// The first tab: logo, name and version.
class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
};

} // namespace orbek
