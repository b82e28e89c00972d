/*
 * Lets the user enter host, port and password for OBS and connect or disconnect, while a badge and
 * an error box follow the client's state. The constructor builds the widgets once; after that
 * refreshStatus() redraws the changing parts from the service, both on its changed signal and
 * after a button was pressed. Typed values stay in the fields until Connect passes them to the
 * panel controller, which answers with a problem text or an empty string. "Forget" only sets
 * m_forgetPassword, which is carried out by the next accepted Connect.
 */
#include "orbek/widgets/dialogs/obs_connection_dialog.h"

#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/presentation/streaming_panel_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #AAAAAA; font-size: 11px;"));
    return label;
}

QLineEdit* field(const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setFixedHeight(30);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #1A1A1A; color: white; border: 1px solid #333333; "
                                       "border-radius: 4px; padding: 0 6px; }"));
    return edit;
}

} // namespace

ObsConnectionDialog::ObsConnectionDialog(StreamingPanelController& panel, QWidget* parent)
    : OverlayDialog(QSize(400, 420), QSize(300, 300), 20, parent), m_panel(panel)
{
    setWindowTitle(QStringLiteral("OBS Connection"));
    // The style sheet selects the frame by this name, so the background and border apply to the
    // card alone and not to the widgets inside it. A plain QWidget draws such a background only
    // with WA_StyledBackground set.
    frame()->setObjectName(QStringLiteral("card"));
    frame()->setAttribute(Qt::WA_StyledBackground);
    frame()->setStyleSheet(QStringLiteral("QWidget#card { background: #202020; border: 1px solid #333333; "
                                          "border-radius: 8px; } QLabel { color: #DDDDDD; }"));
    auto* layout = new QVBoxLayout(frame());
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("⚙"), frame()));
    auto* title = new QLabel(QStringLiteral("OBS Connection"), frame());
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: white;"));
    header->addWidget(title);
    header->addStretch(1);
    m_status = new QLabel(frame());
    header->addWidget(m_status);
    layout->addLayout(header);

    // The service may be null. The fields then start with localhost and the default port, and the
    // dialog reports "Disconnected".
    ObsWebSocketService* obs = panel.obs();
    layout->addWidget(fieldCaption(QStringLiteral("Host"), frame()));
    m_host = field(QStringLiteral("e.g. localhost"), frame());
    m_host->setText(obs ? obs->host() : QStringLiteral("localhost"));
    layout->addWidget(m_host);

    layout->addWidget(fieldCaption(QStringLiteral("Port"), frame()));
    m_port = field(QStringLiteral("e.g. 4455"), frame());
    // Only a hint for on-screen keyboards: letters can still be typed, so the port goes to the
    // controller as text and is checked there.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setText(QString::number(obs ? obs->port() : StreamingPanelController::kDefaultObsPort));
    layout->addWidget(m_port);

    layout->addWidget(fieldCaption(QStringLiteral("Password"), frame()));
    auto* passwordRow = new QHBoxLayout;
    m_password = field(QStringLiteral("OBS WebSocket password"), frame());
    // Never filled with the stored password; the user types a new one or leaves it to keep the old.
    m_password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(m_password, 1);
    m_eye = new QToolButton(frame());
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setAutoRaise(true);
    m_eye->setText(QStringLiteral("👁̸"));
    m_eye->setToolTip(QStringLiteral("Show password"));
    connect(m_eye, &QToolButton::clicked, this, [this] {
        // The echo mode itself is the state, read before it is flipped. Icon and tooltip then name
        // the opposite action: once the text is visible, the button offers to hide it.
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        m_eye->setText(hidden ? QStringLiteral("👁") : QStringLiteral("👁̸"));
        m_eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });
    passwordRow->addWidget(m_eye);
    layout->addLayout(passwordRow);

    auto* savedRow = new QHBoxLayout;
    m_saved = new QLabel(frame());
    m_saved->setStyleSheet(QStringLiteral("color: #888888; font-size: 10px;"));
    savedRow->addWidget(m_saved, 1);
    m_forget = new QToolButton(frame());
    m_forget->setText(QStringLiteral("Forget"));
    m_forget->setCursor(Qt::PointingHandCursor);
    m_forget->setAutoRaise(true);
    m_forget->setStyleSheet(QStringLiteral("QToolButton { color: #42A5F5; border: none; font-size: 10px; }"));
    // Nothing is removed yet. Closing the dialog without Connect drops the wish together with the
    // flag, and the saved password stays.
    connect(m_forget, &QToolButton::clicked, this, [this] {
        m_forgetPassword = true;
        refreshStatus();
    });
    savedRow->addWidget(m_forget);
    layout->addLayout(savedRow);

    // Two separate messages: this label holds the answer to the last press of Connect, while the
    // box below it holds the service's own error, which can change at any time.
    m_problem = new QLabel(frame());
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #FFB74D; font-size: 11px;"));
    m_problem->hide();
    layout->addWidget(m_problem);

    m_error = new QLabel(frame());
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #EF5350; background: rgba(239,83,80,0.1); border: 1px solid "
                                          "rgba(239,83,80,0.4); border-radius: 4px; padding: 6px; }"));
    layout->addWidget(m_error);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_disconnect = new QPushButton(QStringLiteral("Disconnect"), frame());
    m_connect = new QPushButton(QStringLiteral("Connect"), frame());
    m_close = new QPushButton(QStringLiteral("Close"), frame());
    m_connect->setDefault(true);
    m_connect->setStyleSheet(QStringLiteral("QPushButton { background: #42A5F5; color: white; border: none; "
                                            "border-radius: 4px; padding: 6px 14px; font-weight: 600; }"));
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #888888; border: none; "
                                          "padding: 6px 10px; }"));
    for (QPushButton* b : {m_disconnect, m_connect, m_close}) {
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_connect, &QPushButton::clicked, this, &ObsConnectionDialog::connectPressed);
    connect(m_disconnect, &QPushButton::clicked, this, &ObsConnectionDialog::disconnectPressed);
    // Closing neither connects nor disconnects; it only leaves typed values unused.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a field presses "Connect", the default button.

    if (obs)
        connect(obs, &ObsWebSocketService::changed, this, &ObsConnectionDialog::refreshStatus);
    // Has to come after all the labels and buttons exist, because it writes to them without
    // checking. The dialog is the receiver of the connection above, so Qt drops it when the dialog
    // is destroyed.
    refreshStatus();
}

// Darkens the whole dialog area around the card with black at 0x99, which is 153 of 255 or 60 %.
// Without a parent there is no window to darken, so nothing is painted.
void ObsConnectionDialog::paintEvent(QPaintEvent*)
{
    if (!parentWidget())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x99));
}

// Can be called at any time and as often as needed: it sets each changing widget from the current
// state and leaves the input fields and the problem label alone, so a signal arriving while the
// user types loses nothing.
void ObsConnectionDialog::refreshStatus()
{
    const ObsWebSocketService* obs = m_panel.obs();
    const bool connected = obs && obs->isConnected();
    m_status->setText(connected ? QStringLiteral("● Connected") : QStringLiteral("● Disconnected"));
    m_status->setStyleSheet(connected ? QStringLiteral("QLabel { color: #66BB6A; border: 1px solid #66BB6A; "
                                                       "background: rgba(102,187,106,0.12); border-radius: 10px; "
                                                       "padding: 2px 8px; }")
                                      : QStringLiteral("QLabel { color: #EF5350; border: 1px solid #EF5350; "
                                                       "background: rgba(239,83,80,0.12); border-radius: 10px; "
                                                       "padding: 2px 8px; }"));
    const QString error = obs ? obs->errorMessage() : QString();
    // The text is set even when there is no error; the box is then hidden, so the lone warning
    // sign is not seen.
    m_error->setText(QStringLiteral("⚠ ") + error);
    m_error->setVisible(!error.isEmpty());
    // The grey style only looks inactive. The button stays enabled, since it must also work while
    // not connected.
    m_disconnect->setStyleSheet(connected ? QStringLiteral("QPushButton { color: #EF5350; background: transparent; "
                                                           "border: none; padding: 6px 10px; }")
                                          : QStringLiteral("QPushButton { color: #555555; background: transparent; "
                                                           "border: none; padding: 6px 10px; }"));
    // The three cases of the note: a stored password gives the "saved" text and the Forget button;
    // after Forget the removal text shows and the button goes; with neither, the text is empty and
    // the label is hidden.
    const bool saved = obs && !obs->password().isEmpty() && !m_forgetPassword;
    m_saved->setText(
        saved ? QStringLiteral("A password is saved. Leave the field empty to keep it.")
              : (m_forgetPassword ? QStringLiteral("The saved password will be removed at Connect.") : QString()));
    m_saved->setVisible(!m_saved->text().isEmpty());
    m_forget->setVisible(saved);
}

// Passes the raw texts on and treats an empty answer as success. That means the values were
// accepted, not that OBS is connected yet; the badge follows when the service reports a change.
void ObsConnectionDialog::connectPressed()
{
    const QString problem = m_panel.connectWith(m_host->text(), m_port->text(), m_password->text(), m_forgetPassword);
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // On a problem the typed password and the Forget wish both stay, so the user can correct one
    // field and press Connect again.
    if (!problem.isEmpty())
        return;
    // Taken: the field empties again, and the note says a password is saved.
    m_password->clear();
    // The wish is spent. Left set, it would be sent again with the next Connect and hide the note
    // about a newly saved password.
    m_forgetPassword = false;
    refreshStatus();
}

void ObsConnectionDialog::disconnectPressed()
{
    // Also while a reconnect is only pending: the user's Disconnect stops it and turns auto-connect off.
    m_panel.disconnectObs();
    refreshStatus();
}

} // namespace orbek
