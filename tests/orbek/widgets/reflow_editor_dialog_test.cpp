// The reflow editor over the window: its cards and dividers, presets, and what Apply and Cancel do
// to the item.
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/reflow_editor_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Matches the whole text exactly, so a reworded button gives null.
QPushButton* button(QWidget* root, const QString& text)
{
    for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

class ReflowEditorDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.init();
        KeynoteItem song("item_song_1", "Grace", QString("local_abc"));
        song.slides.emplace_back("songtitle_item_song_1", "Grace", QString::fromUtf8("♪ Title"));
        song.slides.emplace_back("slide_0", "a\nb", "Verse 1", 0xFF2196F3, "song");
        song.slides.emplace_back("slide_1", "c\nd", "Verse 1", 0xFF2196F3, "song");
        song.slides.emplace_back("slide_2", "e", "Verse 1", 0xFF2196F3, "song");
        song.slides.emplace_back("slide_3", "f\ng", "Chorus", 0xFFE91E8A, "song");
        session.folders().front().items.push_back(song);
        window.resize(900, 800);
        window.show();
    }

    // The dialog is created below window in the object tree, which is how it is found again.
    ReflowEditorDialog* openEditor()
    {
        EXPECT_TRUE(ReflowEditorDialog::open(session, "item_song_1", &window));
        return window.findChild<ReflowEditorDialog*>();
    }

    PresentationSession session{PresentationSource{}, {}};
    QWidget window;
};

TEST_F(ReflowEditorDialogTest, DividersSplitMergeAndLockSections)
{
    ReflowEditorDialog* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->slideCountText(), "5 slides");
    // Line 3 ("c") starts the second verse card: its divider merges.
    QPushButton* merge = editor->findChild<QPushButton*>("divider_3");
    ASSERT_NE(merge, nullptr);
    EXPECT_TRUE(merge->text().contains("merge"));
    merge->click();
    // Merging joins c and d to a and b, so the title, the joined card, e and the chorus remain: 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->slideCountText() == "4 slides"; }));
    // The chorus starts a section: no button, and a tap changes nothing.
    EXPECT_EQ(editor->findChild<QPushButton*>("divider_6"), nullptr);
    editor->tapDivider(6);
    EXPECT_EQ(editor->slideCountText(), "4 slides");

    button(editor, "Per section")->click();
    EXPECT_EQ(editor->slideCountText(), "3 slides");
    button(editor, "2 per slide")->click();
    // Title, a b, c d, e, f g: a slide does not cross a section, so e stays alone.
    EXPECT_EQ(editor->slideCountText(), "5 slides");
}

TEST_F(ReflowEditorDialogTest, ApplyReplacesTheSlidesAndCancelLeavesThem)
{
    // A copy, not a reference, so it keeps the slides as they were before the editor opened.
    const std::vector<SlideData> before = session.findItem("item_song_1")->slides;
    ReflowEditorDialog* editor = openEditor();
    button(editor, "Cancel")->click();
    // The dialog may go away through the event loop, so findChild could still see it without this
    // wait.
    QTest::qWait(20);
    EXPECT_EQ(session.findItem("item_song_1")->slides, before);
    EXPECT_EQ(window.findChild<ReflowEditorDialog*>(), nullptr);

    editor = openEditor();
    button(editor, "Per section")->click();
    button(editor, "Apply")->click();
    const auto& slides = session.findItem("item_song_1")->slides;
    ASSERT_EQ(slides.size(), 3u);
    // The five verse lines from three slides become one slide; index 0 is the title.
    EXPECT_EQ(slides[1].content, "a\nb\nc\nd\ne");
    EXPECT_EQ(slides[2].label, "Chorus");

    KeynoteItem empty("note_1", "Empty");
    // push_back can move the items of the folder, so slides must not be read after it. An item
    // without slides has nothing to reflow, and open() returns false.
    session.folders().front().items.push_back(empty);
    EXPECT_FALSE(ReflowEditorDialog::open(session, "note_1", &window));
}

} // namespace
