/*
 * Checks how the data of a tab turns into what is on screen: the document or id a presentation
 * screen receives, the widget the factory builds, and the icon, badge and progress text of the
 * strip. The argument cases form a table run through one parameterised test. The strip test passes
 * a UiState along with each tab, because save progress is kept there under the tab's id and not in
 * the tab itself.
 */
#include "orbek/services/ui_state.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "orbek/widgets/tabs/tab_strip_item.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace orbek;

struct ArgsCase
{
    TabType type;
    // This path is the input; the two fields after it are the expected outputs, of which at most
    // one is set in each case.
    std::optional<QString> dataPath;
    std::optional<QString> filePath;
    std::optional<QString> programId;
};

// GoogleTest finds this overload by argument type and uses it to print a failing case as its tab
// type and path.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << tabTypeName(c.type).toStdString() << " " << c.dataPath.value_or("<none>").toStdString();
}

class PresentationArgs : public ::testing::TestWithParam<ArgsCase>
{
};

TEST_P(PresentationArgs, DocumentOfTheTabsKindOrCloudId)
{
    const ArgsCase& c = GetParam();
    const TabData tab{"t", "T", c.type, c.dataPath};
    const PresentationScreenArgs args = TabScreenFactory::presentationArgs(tab);
    EXPECT_EQ(args.filePath, c.filePath);
    EXPECT_EQ(args.programId, c.programId);
    EXPECT_EQ(args.isNotesTab, c.type == TabType::notesPresentation);
}

// The suffix is judged against the tab type and without regard to case: a presentation tab takes
// .zps as a file, a notes tab takes .zpn. Whatever does not match is passed on unchanged as the
// program id, even when it looks like a path, as /d/config.zpc does. No path at all leaves both
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentationArgs,
    ::testing::Values(ArgsCase{TabType::presentation, "/d/a.zps", "/d/a.zps", std::nullopt},
                      ArgsCase{TabType::presentation, "/d/OLD.ZP_SERVICE", "/d/OLD.ZP_SERVICE", std::nullopt},
                      ArgsCase{TabType::presentation, "/d/config.zpc", std::nullopt, "/d/config.zpc"},
                      ArgsCase{TabType::presentation, "9b1c-cloud", std::nullopt, "9b1c-cloud"},
                      ArgsCase{TabType::presentation, std::nullopt, std::nullopt, std::nullopt},
                      ArgsCase{TabType::notesPresentation, "/d/n.zpn", "/d/n.zpn", std::nullopt},
                      ArgsCase{TabType::notesPresentation, "/d/a.zps", std::nullopt, "/d/a.zps"}));

TEST(TabScreenFactory, BuildsRegisteredScreensAndSaysWhenOneIsMissing)
{
    TabScreenFactory factory;
    // Starts with a value that neither build produces, so the comparison with nullopt also proves
    // that the builder ran.
    std::optional<QString> programPath = QString("unset");
    factory.setProgramBuilder([&](const QString&, const std::optional<QString>& dataPath, QWidget* parent) {
        programPath = dataPath;
        return new QWidget(parent);
    });
    QWidget parent;
    delete factory.build({"new_service_1", "New Service", TabType::newProgram, std::nullopt}, &parent);
    EXPECT_EQ(programPath, std::nullopt);
    delete factory.build({"edit_/d/a.zps", "Edit: a", TabType::programEditor, "/d/a.zps"}, &parent);
    EXPECT_EQ(programPath, "/d/a.zps");

    QWidget* missing = factory.build(TabData::songsLibraryTab(), &parent);
    auto* label = qobject_cast<QLabel*>(missing);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("Songs Library"));
}

TEST(TabStripItem, IconBadgeAndProgress)
{
    UiState state;
    const TabData local{"present_/d/a.zps", "a", TabType::presentation, "/d/a.zps"};
    const TabData cloud{"present_abc", "c", TabType::presentation, "abc"};
    const TabData config{"present_/d/x.zpc", "x", TabType::presentation, "/d/x.zpc"};
    const TabData notes{"notes_/d/n.zpn", "n", TabType::notesPresentation, "/d/n.zpn"};

    EXPECT_EQ(TabStripItem::describe(local, state).badgeColour, TabStripItem::kLocalBadge);
    EXPECT_EQ(TabStripItem::describe(cloud, state).badgeColour, TabStripItem::kCloudBadge);
    // A .zpc path gets the local badge, although the argument cases above treat it as a program
    // id.
    EXPECT_EQ(TabStripItem::describe(config, state).badgeColour, TabStripItem::kLocalBadge);
    EXPECT_EQ(TabStripItem::describe(notes, state).iconColour, TabStripItem::kNotesColour);
    EXPECT_EQ(TabStripItem::describe(local, state).iconColour, TabStripItem::kPresentationColour);
    EXPECT_FALSE(TabStripItem::describe(TabData::welcomeTab(), state).badgeColour);
    EXPECT_EQ(TabStripItem::describe(TabData::songsLibraryTab(), state).icon, TabStripItem::Icon::songs);

    EXPECT_FALSE(TabStripItem::describe(local, state).progressText);
    state.markTabSaving(local.id);
    state.updateSaveProgress(local.id, 0.379);
    // The percentage is cut, not rounded: 0.379 gives 37.9, shown as 37%.
    EXPECT_EQ(TabStripItem::describe(local, state).progressText, "37%");
}
