#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace orbek {

class CloudState;

// The account drawer that slides in from the right edge of the main window: the e-mail and password
// sign-in while signed out, the account and "Log out" while signed in. It follows the cloud state
// while open; a click beside it, a sign-in that succeeds or a sign-out closes it, and what was typed
// goes with it.
class SignInDrawer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 320;
    static constexpr int margin = 32;
    static constexpr int slideMs = 250;

    // Opens the drawer over the window that holds anchor (or gives the one already open there).
    static SignInDrawer* open(CloudState& cloud, QWidget* anchor);

    bool isSignedInView() const;
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* logoutButton() const { return m_logout; }
    // The message box's heading and text ("Access Denied" or the sign-in error), empty when hidden.
    QString messageTitle() const;
    QString messageText() const;
    QString accountName() const;
    QString accountEmail() const;
    QString accountRole() const;
    QString accountInitials() const;

    // Signs in with the trimmed e-mail and the password as typed; does nothing while either is
    // empty or a sign-in runs.
    void submit();
    // Slides out, then goes.
    void dismiss();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SignInDrawer(CloudState& cloud, QWidget* window);
    void refresh();
    void signOut();
    void place(qreal shown);

    CloudState& m_cloud;
    QWidget* m_panel;
    QStackedWidget* m_pages;
    QWidget* m_messageBox;
    QLabel* m_messageIcon;
    QLabel* m_messageTitle;
    QLabel* m_messageText;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QPushButton* m_login;
    QLabel* m_avatar;
    QLabel* m_name;
    QLabel* m_emailLine;
    QLabel* m_role;
    QPushButton* m_logout;
    QLabel* m_logoutError;
    QVariantAnimation* m_slide;
    qreal m_shown = 0;
    bool m_closing = false;
    bool m_signingOut = false;
};

} // namespace orbek
