/*
 * Shows a panel that slides in from the right over a window, with a login form or the account, as
 * the cloud state says. The widget covers the window, dims it and closes on a click beside the
 * panel. Logins and logouts go to the cloud state, whose sessionChanged signal runs refresh() to
 * fill the pages again. One animation serves both directions through place(), and m_closing tells
 * them apart; after the closing slide the drawer deletes itself.
 */
#include "orbek/widgets/dialogs/sign_in_drawer.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/shell/account_text.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek {

namespace {

constexpr int kPanelWidth = SignInDrawer::contentWidth + 2 * SignInDrawer::margin;

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("font-size: 20px; font-weight: bold; color: #FAFAFA;");
    return label;
}

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("font-size: 13px; font-weight: 500; color: #FAFAFA;");
    return label;
}

// The pixmap has 28 pixels at ratio 2, so it is drawn in 14 x 14 units. drawArc() counts in
// sixteenths of a degree, counter-clockwise: the negated start makes a growing angle turn
// clockwise, and the span of 270 leaves a gap of 90. For angle 30 the start is -480 and the span
// 4320.
QPixmap spinnerFrame(int angle)
{
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF18181B), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(2, 2, 10, 10), -angle * 16, 270 * 16);
    return pixmap;
}

} // namespace

// An open drawer is returned as it is, so repeated calls do not stack up. One that is already
// closing is passed over and a new one made, since it deletes itself at the end of its slide.
SignInDrawer* SignInDrawer::open(CloudState& cloud, QWidget* anchor)
{
    QWidget* window = anchor->window();
    for (SignInDrawer* drawer : window->findChildren<SignInDrawer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!drawer->m_closing)
            return drawer;
    }
    auto* drawer = new SignInDrawer(cloud, window);
    drawer->show();
    drawer->raise();
    drawer->m_slide->start();
    return drawer;
}

SignInDrawer::SignInDrawer(CloudState& cloud, QWidget* window) : QWidget(window), m_cloud(cloud)
{
    setObjectName("signInDrawer");
    setGeometry(window->rect());
    // No layout resizes the drawer, so it follows the window's size through eventFilter().
    window->installEventFilter(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName("signInPanel");
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet("#signInPanel { background: #09090B; border-left: 1px solid #27272A; }");
    m_panel->setFixedWidth(kPanelWidth);
    auto* outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(margin, margin, margin, margin);
    m_pages = new QStackedWidget(m_panel);
    outer->addWidget(m_pages);
    outer->addStretch(1);

    // Signed out: the sign-in form.
    auto* form = new QWidget(m_pages);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading("Login to Cloud", form));
    m_messageBox = new QWidget(form);
    m_messageBox->setObjectName("signInMessage");
    m_messageBox->setAttribute(Qt::WA_StyledBackground);
    m_messageBox->setStyleSheet(
        "#signInMessage { background: #3D1212; border: 1px solid #7F1D1D; border-radius: 8px; }");
    auto* messageRow = new QHBoxLayout(m_messageBox);
    messageRow->setContentsMargins(12, 10, 12, 10);
    messageRow->setSpacing(10);
    m_messageIcon = new QLabel(m_messageBox);
    messageRow->addWidget(m_messageIcon, 0, Qt::AlignTop);
    auto* messageTexts = new QVBoxLayout;
    messageTexts->setSpacing(2);
    m_messageTitle = new QLabel(m_messageBox);
    m_messageTitle->setStyleSheet("color: #EF5350; font-size: 12px; font-weight: 600; background: transparent;");
    m_messageText = new QLabel(m_messageBox);
    m_messageText->setWordWrap(true);
    m_messageText->setStyleSheet("color: #EF9A9A; font-size: 11px; background: transparent;");
    messageTexts->addWidget(m_messageTitle);
    messageTexts->addWidget(m_messageText);
    messageRow->addLayout(messageTexts, 1);
    column->addWidget(m_messageBox);

    column->addWidget(fieldCaption("Email", form));
    m_email = new QLineEdit(form);
    m_email->setObjectName("signInEmail");
    m_email->setPlaceholderText("Email");
    column->addWidget(m_email);
    column->addWidget(fieldCaption("Password", form));
    m_password = new QLineEdit(form);
    m_password->setObjectName("signInPassword");
    m_password->setPlaceholderText("Password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet("lineedit-password-character: 8226;");
    column->addWidget(m_password);
    column->addSpacing(4);
    m_login = new QPushButton("Login", form);
    m_login->setObjectName("signInLogin");
    m_login->setProperty("primary", true);
    m_login->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_login);
    // Added first, so index 0 is the form and index 1 the account; refresh() and isSignedInView()
    // rely on this order.
    m_pages->addWidget(form);

    // Signed in: the account.
    auto* account = new QWidget(m_pages);
    auto* accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(16);
    accountColumn->addWidget(heading("Account", account));
    auto* who = new QHBoxLayout;
    who->setSpacing(12);
    m_avatar = new QLabel(account);
    m_avatar->setFixedSize(40, 40);
    who->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_name = new QLabel(account);
    m_name->setStyleSheet("font-size: 14px; font-weight: 600; color: #FAFAFA;");
    m_emailLine = new QLabel(account);
    m_emailLine->setStyleSheet("font-size: 12px; color: #888888;");
    m_role = new QLabel(account);
    m_role->setStyleSheet("font-size: 10px; color: #4CAF50;");
    lines->addWidget(m_name);
    lines->addWidget(m_emailLine);
    lines->addWidget(m_role);
    who->addLayout(lines, 1);
    accountColumn->addLayout(who);
    m_logout = new QPushButton("Log out", account);
    m_logout->setObjectName("signInLogout");
    m_logout->setProperty("destructive", true);
    m_logout->setIcon(shellIcon(ShellIcon::logout, QColor(0xFFFAFAFA), 16));
    m_logout->setCursor(Qt::PointingHandCursor);
    accountColumn->addWidget(m_logout);
    m_logoutError = new QLabel(account);
    m_logoutError->setWordWrap(true);
    m_logoutError->setStyleSheet("font-size: 11px; color: #EF9A9A;");
    m_logoutError->hide();
    accountColumn->addWidget(m_logoutError);
    m_pages->addWidget(account);

    auto* spinner = new QTimer(this);
    spinner->setInterval(40);
    // Each tick turns the icon 30 degrees, so 12 ticks of 40 ms make a full turn in 480 ms. The
    // angle lives in the lambda and carries on where it was when the timer starts again.
    connect(spinner, &QTimer::timeout, this, [this, angle = 0]() mutable {
        angle = (angle + 30) % 360;
        m_login->setIcon(QIcon(spinnerFrame(angle)));
    });
    connect(&m_cloud, &CloudState::sessionChanged, this, [this, spinner] {
        refresh();
        if (m_cloud.isLoading())
            spinner->start();
        else
            spinner->stop();
    });
    connect(m_login, &QPushButton::clicked, this, &SignInDrawer::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &SignInDrawer::submit);
    connect(m_email, &QLineEdit::returnPressed, this, &SignInDrawer::submit);
    connect(m_logout, &QPushButton::clicked, this, &SignInDrawer::signOut);

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(slideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toReal()); });
    // Runs at the end of the opening slide as well, when the drawer has to stay.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_closing)
            deleteLater();
    });
    refresh();
    // At 0 the panel starts just beyond the right edge and the scrim is clear.
    place(0);
}

bool SignInDrawer::isSignedInView() const
{
    return m_pages->currentIndex() == 1;
}

// isHidden() tells whether the box itself was hidden, so the answer holds even while the drawer
// has not been shown, when isVisible() would be false.
QString SignInDrawer::messageTitle() const
{
    return m_messageBox->isHidden() ? QString() : m_messageTitle->text();
}

QString SignInDrawer::messageText() const
{
    return m_messageBox->isHidden() ? QString() : m_messageText->text();
}

QString SignInDrawer::accountName() const
{
    return m_name->text();
}

QString SignInDrawer::accountEmail() const
{
    return m_emailLine->text();
}

QString SignInDrawer::accountRole() const
{
    return m_role->isHidden() ? QString() : m_role->text();
}

QString SignInDrawer::accountInitials() const
{
    return m_cloud.currentUser() ? AccountText::initials(m_cloud.currentUser()->fullName) : QString();
}

// Picks the page from the current user and fills it. The signed-in branch returns early, so the
// form's message and field states are set only while signed out.
void SignInDrawer::refresh()
{
    const bool signedIn = m_cloud.currentUser().has_value();
    m_pages->setCurrentIndex(signedIn ? 1 : 0);
    if (signedIn) {
        const CloudUser& user = *m_cloud.currentUser();
        QPixmap avatar(80, 80);
        avatar.setDevicePixelRatio(2.0);
        avatar.fill(Qt::transparent);
        QPainter p(&avatar);
        paintInitialsAvatar(p, QRectF(0, 0, 40, 40), AccountText::initials(user.fullName), 15);
        // The painter has to let go of the pixmap before it is handed to the label.
        p.end();
        m_avatar->setPixmap(avatar);
        m_name->setText(user.fullName);
        m_emailLine->setText(user.email);
        const QString role = AccountText::roleLine(m_cloud.role(), m_cloud.isMultimedia(), m_cloud.multimediaScope());
        m_role->setText(role);
        m_role->setVisible(!role.isEmpty());
        return;
    }

    if (m_cloud.accessDeniedMessage()) {
        m_messageIcon->setPixmap(shellPixmap(ShellIcon::block, QColor(0xFFEF5350), 18));
        m_messageTitle->setText("Access Denied");
        m_messageTitle->show();
        m_messageText->setText(*m_cloud.accessDeniedMessage());
        m_messageBox->show();
    } else if (m_cloud.loginError()) {
        m_messageIcon->setPixmap(shellPixmap(ShellIcon::error, QColor(0xFFEF5350), 18));
        // A login error has no title; clearing it also makes messageTitle() empty while the box is
        // shown.
        m_messageTitle->clear();
        m_messageTitle->hide();
        m_messageText->setText(*m_cloud.loginError());
        m_messageBox->show();
    } else {
        m_messageBox->hide();
    }
    const bool busy = m_cloud.isLoading();
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_login->setText(busy ? "Signing in..." : "Login");
    // Takes away the last spinner frame, which would otherwise stay beside "Login".
    if (!busy)
        m_login->setIcon(QIcon());
}

// Reached from the button and from Return in either field, so it checks for itself that no login
// is running and nobody is signed in. An empty address or password ends it without a message; an
// address of spaces alone counts as empty, a password of spaces does not.
void SignInDrawer::submit()
{
    if (m_cloud.isLoading() || m_cloud.currentUser())
        return;
    // Only the address is trimmed: spaces may belong to a password.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    if (email.isEmpty() || password.isEmpty())
        return;
    whenDone(
        this, m_cloud.login(email, password),
        [this](bool ok) {
            if (ok)
                dismiss();
        },
        [](std::exception_ptr) {}); // the cloud state shows its own message
}

// m_signingOut holds off a second logout until the first has ended. Both callbacks clear it and
// enable the button again; without that a failed logout could not be retried.
void SignInDrawer::signOut()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    m_logout->setEnabled(false);
    m_logoutError->hide();
    whenDone(
        this, m_cloud.logout(),
        [this] {
            m_signingOut = false;
            m_logout->setEnabled(true);
            dismiss();
        },
        [this](std::exception_ptr error) {
            m_signingOut = false;
            m_logout->setEnabled(true);
            m_logoutError->setText("Log out failed: " + describe(error));
            m_logoutError->show();
        });
}

// Turns the slide round from where it is: dismissed at m_shown 0.4, it runs from 0.4 to 0 and does
// not jump to fully open first. m_closing is set before closed() is emitted, so a slot that calls
// dismiss() again returns at once. The signal comes at the start of the slide, while the drawer
// still exists.
void SignInDrawer::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    emit closed();
    m_slide->stop();
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(0.0);
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    m_slide->start();
}

// shown goes from 0 (outside the right edge) to 1 (fully in). With a window 1000 wide and a panel
// of 400, 0.25 gives x = 900. The value is kept for the scrim and for the next resize.
void SignInDrawer::place(qreal shown)
{
    m_shown = shown;
    const int x = width() - int(kPanelWidth * shown);
    m_panel->setGeometry(x, 0, kPanelWidth, height());
    update();
}

void SignInDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor scrim(Qt::black);
    // The dimming follows the slide: 0.27 at half way, 0.54 when open.
    scrim.setAlphaF(0.54 * m_shown);
    p.fillRect(rect(), scrim);
}

// The base handler is not called, so the press stays accepted and does not reach the window below,
// on the panel's bare parts as well.
void SignInDrawer::mousePressEvent(QMouseEvent* event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

// Keeps the panel at the right edge when the window is resized, even in mid slide, by placing it
// again at the present m_shown. The event is passed on, so the window still handles its own
// resize.
bool SignInDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place(m_shown);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
