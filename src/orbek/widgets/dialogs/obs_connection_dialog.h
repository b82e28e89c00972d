#pragma once

#include "orbek/widgets/dialogs/overlay_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orbek {

class StreamingPanelController;

// "OBS Connection": where OBS listens (host, port), its WebSocket password, Connect, Disconnect and
// the client's state and last error. The password field never shows the stored password: it
// starts empty, says when one is saved, and an empty field keeps it ("Forget" drops it at the next
// Connect). Host and port are checked before anything is stored.
class ObsConnectionDialog : public OverlayDialog
{
    Q_OBJECT
public:
    ObsConnectionDialog(StreamingPanelController& panel, QWidget* parent = nullptr);

    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* passwordField() const { return m_password; }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* closeButton() const { return m_close; }
    QToolButton* forgetButton() const { return m_forget; }
    QLabel* statusBadge() const { return m_status; }
    QLabel* errorBox() const { return m_error; }
    QLabel* problemLabel() const { return m_problem; }
    QLabel* savedNote() const { return m_saved; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshStatus();
    void connectPressed();
    void disconnectPressed();

    StreamingPanelController& m_panel;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_password;
    QToolButton* m_eye;
    QToolButton* m_forget;
    QLabel* m_saved;
    QLabel* m_status;
    QLabel* m_error;
    QLabel* m_problem;
    QPushButton* m_disconnect;
    QPushButton* m_connect;
    QPushButton* m_close;
    bool m_forgetPassword = false;
};

} // namespace orbek
