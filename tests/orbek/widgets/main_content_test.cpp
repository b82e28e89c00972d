/*
 * Checks that the tab strip, the shared UI state and the screen below them stay in step. Tests
 * change the state and read the strip or screen, or act on the strip and read the state back, so
 * both directions are covered. Screens are built on demand through a factory whose presentation
 * builder is replaced by a counting stub, which lets the tests tell a kept screen from a rebuilt
 * one. Tab 0 is the welcome page in each fresh host, so added documents start at index 1.
 */
#include "orbek/services/ui_state.h"
#include "orbek/widgets/tabs/main_content.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "orbek/widgets/tabs/tab_strip.h"
#include "orbek/widgets/tabs/welcome_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The id is derived from the path, so calling this again with the same name gives an equal id and
// tests need not keep the tab they added.
TabData doc(const QString& name)
{
    const QString path = "/docs/" + name + ".zps";
    return {TabData::presentId(path), name, TabType::presentation, path};
}

// A host over its own state, with presentation screens that are line edits named after the tab.
struct Host
{
    // The content is built on the state and factory and declared after them, so it is destroyed
    // first while both are still alive.
    UiState state;
    TabScreenFactory factory;
    int built = 0;
    std::unique_ptr<MainContent> content;

    Host()
    {
        factory.setPresentationBuilder([this](const PresentationScreenArgs& args, QWidget* parent) {
            ++built;
            auto* edit = new QLineEdit(parent);
            // The object name carries the tab id, so a test can ask the current screen which tab
            // it belongs to.
            edit->setObjectName(args.tabId);
            return edit;
        });
        content = std::make_unique<MainContent>(state, factory);
        content->resize(800, 600);
        content->show();
    }

    QWidget* trailing(int index) const { return content->strip()->tabButton(index, QTabBar::RightSide); }
};

} // namespace

TEST(MainContent, StartsOnTheWelcomePageAndShowsTheEmptyTextWithoutTabs)
{
    Host h;
    ASSERT_EQ(h.content->strip()->count(), 1);
    EXPECT_EQ(h.content->strip()->tabText(0), "Welcome");
    EXPECT_NE(qobject_cast<WelcomePage*>(h.content->currentScreen()), nullptr);
    EXPECT_FALSE(QImage(":/assets/zp-logo.png").isNull());

    h.state.closeTab("welcome");
    EXPECT_FALSE(h.content->strip()->isVisible());
    EXPECT_EQ(h.content->currentScreen(), nullptr);
    auto labels = h.content->findChildren<QLabel*>();
    const bool emptyShown = std::any_of(labels.begin(), labels.end(),
                                        [](QLabel* l) { return l->isVisible() && l->text() == "No tabs open"; });
    EXPECT_TRUE(emptyShown);
}

TEST(MainContent, OnlyTheFocusedTabHasAScreenAndALeftScreenIsDisposed)
{
    Host h;
    h.state.addTab(doc("A"));
    QPointer<QWidget> screenA = h.content->currentScreen();
    ASSERT_TRUE(screenA);
    EXPECT_EQ(screenA->objectName(), doc("A").id);

    h.state.addTab(doc("B"));
    // The old screen may go through a deferred delete, which needs event processing; the QPointer
    // turns null only once the widget is really destroyed.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screenA.isNull());
    EXPECT_EQ(h.content->currentScreen()->objectName(), doc("B").id);

    // Coming back builds the screen anew; a notification without a focus change keeps it.
    h.state.setFocusedIndex(1);
    QWidget* rebuilt = h.content->currentScreen();
    h.state.notifyServiceChanged();
    EXPECT_EQ(h.content->currentScreen(), rebuilt);
    // A, B and then A again make three builds; the notification added none, and the welcome page
    // does not use this builder.
    EXPECT_EQ(h.built, 3);
}

TEST(MainContent, ChoosingAndClosingFromTheStrip)
{
    Host h;
    h.state.addTab(doc("A"));
    h.content->strip()->setCurrentIndex(0);
    EXPECT_EQ(h.state.focusedIndex(), 0);

    // Tab 1 is no longer focused here, so its close button has to act on its own tab and not on
    // the focused one.
    auto* close = qobject_cast<QToolButton*>(h.trailing(1));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(h.state.tabs().size(), 1);
    EXPECT_EQ(h.content->strip()->count(), 1);
}

TEST(MainContent, ASavingTabShowsItsPercentageInsteadOfTheCloseButton)
{
    Host h;
    h.state.addTab(doc("A"));
    h.state.markTabSaving(doc("A").id);
    h.state.updateSaveProgress(doc("A").id, 0.5);
    // The widget type tells the two states apart: a label while saving, a tool button otherwise.
    // Progress 0.5 reads as 50%.
    auto* label = qobject_cast<QLabel*>(h.trailing(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "50%");
    h.state.markTabDone(doc("A").id);
    EXPECT_NE(qobject_cast<QToolButton*>(h.trailing(1)), nullptr);
}

TEST(MainContent, CtrlWInAFocusedFieldClosesTheTab)
{
    Host h;
    h.state.addTab(doc("A"));
    h.content->activateWindow();
    auto* field = qobject_cast<QLineEdit*>(h.content->currentScreen());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The key goes straight to the line edit, so the shortcut must work even when a text field
    // receives it first.
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(h.state.tabs().size(), 1);
    EXPECT_EQ(h.state.tabs().first().id, "welcome");
}

TEST(MainContent, DraggingATabKeepsTheSameTabFocused)
{
    Host h;
    h.state.addTab(doc("A"));
    h.state.addTab(doc("B"));
    h.state.setFocusedIndex(1); // A
    // The order goes from welcome, A, B to welcome, B, A, so the focused index must move from 1 to
    // 2 to stay with A.
    h.content->strip()->moveTab(1, 2);
    ASSERT_EQ(h.state.tabs().size(), 3);
    EXPECT_EQ(h.state.tabs().at(2).id, doc("A").id);
    EXPECT_EQ(h.state.focusedIndex(), 2);
    EXPECT_EQ(h.content->strip()->tabIdAt(2), doc("A").id);
    EXPECT_EQ(h.content->currentScreenTabId(), doc("A").id);
}
