#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace orbek {

class UpdateService;

// The About box: logo, name, version, the update banner (when a newer release is published; a
// click installs it) and a short description.
class AboutOrbekDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutOrbekDialog(UpdateService& updates, QWidget* parent = nullptr);
    // Over the process-wide update service.
    explicit AboutOrbekDialog(QWidget* parent = nullptr);

private:
    void rebuildBanner();

    UpdateService& m_updates;
    QPushButton* m_banner = nullptr;
    QLabel* m_bannerError = nullptr;
};

} // namespace orbek
