/*
 * Drives the sign-in drawer over a real CloudState whose backend is a loopback server that rejects
 * each password sign-in. Form tests type, click and wait for the reply, then inspect both the
 * drawer and the recorded requests. Since the server can't grant a session, signed-in views are
 * reached by setting the session on CloudState directly, and the drawer is expected to follow. The
 * account text helpers are checked separately, without a window.
 */
#include "orbek/widgets/dialogs/sign_in_drawer.h"

#include "orbek/widgets/shell/account_text.h"
#include "orbek/widgets/shell_test_services.h"
#include "support/loopback_http_server.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// A backend that refuses every password.
struct RefusingAuthServer : test::LoopbackHttpServer
{
    RefusingAuthServer()
    {
        set("POST", "/auth/v1/token",
            test::HttpResponse::json(
                400, R"json({"error":"invalid_grant","error_description":"Invalid login credentials"})json"));
    }
    // The index counts requests in order of arrival; a test must first check that the request
    // exists.
    Json body(int index) const { return Json::parse(requests().at(index).body.toStdString()); }
};

// Member order matters: the server must exist before its base URL is passed to the services, and
// the window is destroyed before the services on which the drawer was opened.
struct DrawerHost
{
    RefusingAuthServer auth;
    test::ShellTestServices s{auth.baseUrl()};
    QWidget window;
    SignInDrawer* drawer = nullptr;

    DrawerHost()
    {
        window.resize(1280, 800);
        window.show();
        drawer = SignInDrawer::open(*s.cloud, &window);
    }

    // Puts a signed-in user straight into the cloud state. An absent role or scope is a valid case
    // of its own, distinct from an empty string.
    void signIn(const std::optional<QString>& role, bool multimedia, const std::optional<QString>& scope)
    {
        s.cloud->setSessionForTest(CloudUser{"u1", "ann@example.org", "Ann Marie Lee", std::nullopt}, role, multimedia,
                                   scope);
    }
};

} // namespace

TEST(AccountText, InitialsAndRoleLine)
{
    // Two or more words give the first letters of the first two, so "Ann Marie Lee" is "AM", not
    // "AL". A single word gives up to two of its letters, and surrounding or repeated spaces count
    // for nothing.
    const std::pair<const char*, const char*> names[] = {
        {"Ann Marie Lee", "AM"}, {"ann lee", "AL"}, {"ann", "AN"}, {"A", "A"}, {"  Ann   Lee ", "AL"}, {"", ""}};
    for (const auto& [name, initials] : names)
        EXPECT_EQ(AccountText::initials(name), initials) << name;

    // The scope is shown just when multimedia is on, and without a role the whole line is empty
    // even if the other two values are set.
    EXPECT_EQ(AccountText::roleLine("admin", true, "local"), QStringLiteral("Admin \u2022 Multimedia (Local)"));
    EXPECT_EQ(AccountText::roleLine("admin", true, std::nullopt), QStringLiteral("Admin \u2022 Multimedia"));
    EXPECT_EQ(AccountText::roleLine("admin", false, "local"), "Admin");
    EXPECT_EQ(AccountText::roleLine(std::nullopt, true, "local"), "");
}

TEST(SignInDrawer, SlidesInFromTheRightWithTheSignInForm)
{
    DrawerHost h;
    EXPECT_EQ(SignInDrawer::open(*h.s.cloud, &h.window), h.drawer) << "one drawer at a time";
    // The panel is 384 pixels wide, so it rests at x = 896 in the 1280-pixel window. The wait
    // covers the slide animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.drawer->findChild<QWidget*>("signInPanel")->x() == 1280 - 384; }, 2000));
    EXPECT_FALSE(h.drawer->isSignedInView());
    EXPECT_EQ(h.drawer->messageText(), "");
    EXPECT_EQ(h.drawer->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(h.drawer->loginButton()->text(), "Login");
}

TEST(SignInDrawer, BlankFieldsSendNothing)
{
    DrawerHost h;
    h.drawer->emailField()->setText("   ");
    h.drawer->passwordField()->setText("secret");
    h.drawer->submit();
    h.drawer->emailField()->setText("ann@example.org");
    h.drawer->passwordField()->setText("");
    QTest::mouseClick(h.drawer->loginButton(), Qt::LeftButton);
    // Requests are asynchronous, so an immediate check would pass even if one were on its way. The
    // pause gives it time to reach the server.
    QTest::qWait(200);
    EXPECT_TRUE(h.auth.requests().isEmpty());
    EXPECT_FALSE(h.s.cloud->isLoading());
    EXPECT_EQ(h.drawer->messageText(), "");
}

TEST(SignInDrawer, AFailedSignInStaysOpenWithTheMessageAndKeepsThePassword)
{
    DrawerHost h;
    h.drawer->emailField()->setText("  ann@example.org ");
    h.drawer->passwordField()->setText(" pass phrase ");
    QTest::mouseClick(h.drawer->loginButton(), Qt::LeftButton);
    // Checked right after the click, before the event loop can deliver the reply, so the busy
    // state is still in place.
    EXPECT_TRUE(h.s.cloud->isLoading());
    EXPECT_EQ(h.drawer->loginButton()->text(), "Signing in...");
    EXPECT_FALSE(h.drawer->emailField()->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.s.cloud->isLoading(); }, 5000));
    ASSERT_EQ(h.auth.requests().size(), 1);
    // The address is trimmed; the password goes as typed.
    EXPECT_EQ(h.auth.body(0)["email"], "ann@example.org");
    EXPECT_EQ(h.auth.body(0)["password"], " pass phrase ");
    EXPECT_EQ(h.drawer->messageText(), "Invalid login credentials");
    EXPECT_EQ(h.drawer->passwordField()->text(), " pass phrase ");
    EXPECT_EQ(h.drawer->loginButton()->text(), "Login");
    EXPECT_TRUE(h.drawer->isVisible());
}

TEST(SignInDrawer, ShowsAccessDeniedAndFollowsASignInThatCompletes)
{
    DrawerHost h;
    // With both messages set, the denial takes the title and text and the other message is not
    // shown.
    h.s.cloud->setLoginMessagesForTest(QString("Your account has no ministry role."),
                                       QString("ignored while access is denied"));
    EXPECT_EQ(h.drawer->messageTitle(), "Access Denied");
    EXPECT_EQ(h.drawer->messageText(), "Your account has no ministry role.");

    // The denial is withdrawn before the session is set, so the signed-in view is tested without
    // it.
    h.s.cloud->setLoginMessagesForTest(std::nullopt, QString("ignored while access is denied"));
    h.signIn("admin", true, "local");
    EXPECT_TRUE(h.drawer->isSignedInView());
    EXPECT_EQ(h.drawer->accountName(), "Ann Marie Lee");
    EXPECT_EQ(h.drawer->accountEmail(), "ann@example.org");
    EXPECT_EQ(h.drawer->accountInitials(), "AM");
    EXPECT_EQ(h.drawer->accountRole(), QStringLiteral("Admin \u2022 Multimedia (Local)"));

    h.signIn("member", false, "local");
    EXPECT_EQ(h.drawer->accountRole(), "Member");
    h.signIn(std::nullopt, false, "local");
    EXPECT_EQ(h.drawer->accountRole(), "");
}

TEST(SignInDrawer, AClickBesideItClosesItAndTheTypedTextGoes)
{
    DrawerHost h;
    h.drawer->emailField()->setText("ann@example.org");
    // A guarded pointer, because the drawer deletes itself after closing and h.drawer would then
    // dangle.
    QPointer<SignInDrawer> drawer = h.drawer;
    QSignalSpy closed(drawer.data(), &SignInDrawer::closed);
    // x = 100 is far left of the panel, which never comes further in than x = 896.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 400));
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.isNull(); }, 2000));
    // The old drawer is gone by now, so open makes a new one with empty fields instead of
    // returning the existing one.
    SignInDrawer* again = SignInDrawer::open(*h.s.cloud, &h.window);
    EXPECT_EQ(again->emailField()->text(), "");
}
