// Quick Text: text put on the open slide as a full-artboard element, or on a new slide of the open item.
#include "orbek/services/artboard_test_host.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::ArtboardTestHost;

// A refused submit must leave the panel and the host as they were: still shown, the text kept, no
// snapshot, no auto-save and no slide. Two reasons are tried, whitespace-only text and no open
// item.
TEST(ArtboardQuickText, BlankTextOrNowhereToPutItChangesNothing)
{
    ArtboardTestHost host;
    host.quick.setShown(true);
    host.quick.setText(" \n\t \n ");
    EXPECT_FALSE(host.quick.submit());
    host.quick.setText("Amazing grace");
    // currentItem() now answers null and no slide was loaded onto the canvas, so even good text
    // has no destination.
    host.itemOpen = false;
    EXPECT_FALSE(host.quick.submit());
    EXPECT_TRUE(host.quick.isShown());
    EXPECT_EQ(host.quick.text(), "Amazing grace");
    EXPECT_EQ(host.autoSaves, 0);
    EXPECT_EQ(host.slideSnapshots, 0);
    EXPECT_TRUE(host.item->slides.empty());
}

TEST(ArtboardQuickText, WithoutAnOpenSlideTheTextBecomesANewSlideOfTheItem)
{
    ArtboardTestHost host;
    host.scale = 180;
    host.font = "Roboto";
    host.quick.setShown(true);
    // Outer spaces and the last line break are trimmed away; the break between the two lines must
    // stay.
    host.quick.setText("  How great thou art\nThen sings my soul \n");
    ASSERT_TRUE(host.quick.submit());

    ASSERT_EQ(host.item->slides.size(), 1u);
    const SlideData& slide = host.item->slides[0];
    EXPECT_TRUE(slide.id.startsWith("slide_"));
    EXPECT_EQ(slide.content, "How great thou art\nThen sings my soul");
    // The line break counts as one character of the thirty: 18 for the first line, 1 for the break
    // and 11 for "Then sings " make 30, then the dots follow.
    EXPECT_EQ(slide.label, "How great thou art\nThen sings ...");
    EXPECT_EQ(slide.color, 0xFF333333u);
    EXPECT_EQ(slide.slideType, "slide");
    const Json expected = Json::parse(R"json({"id": "elem_1", "px": 0.0, "py": 0.0, "sw": 1920.0, "sh": 1080.0,
      "content": "How great thou art\nThen sings my soul", "type": "text", "isAreaText": true, "isVisible": true,
      "fitToBox": true, "fontSize": 180.0, "textColor": 4294967295, "fontFamily": "Roboto", "isBold": true,
      "isItalic": false, "isUnderline": false, "textAlign": "center"})json");
    ASSERT_EQ(slide.elements.size(), 1u);
    // Comparing the printed text also checks the number form: 180.0 and 180 are equal as numbers
    // but print differently.
    EXPECT_EQ(slide.elements[0].dump(), expected.dump()); // these keys, in this order

    EXPECT_EQ(host.slideSnapshots, 1);
    EXPECT_EQ(host.selectedSlideId, slide.id);
    EXPECT_EQ(host.board.editingSlideId(), slide.id); // loaded onto the canvas
    EXPECT_EQ(host.board.elementCount(), 1);
    EXPECT_FALSE(host.quick.isShown());
    EXPECT_EQ(host.quick.text(), "");
    // A completed canvas edit would raise this count too, so exactly one means that loading the
    // new slide did not ask for a second save.
    EXPECT_EQ(host.autoSaves, 1);
}

TEST(ArtboardQuickText, LabelsKeepThirtyCharacters)
{
    const QString thirty(30, QLatin1Char('a'));
    EXPECT_EQ(QuickTextController::labelFor(thirty), thirty);
    // The dots come on top of the thirty characters, so a cut label can be 33 long.
    EXPECT_EQ(QuickTextController::labelFor(thirty + "b"), thirty + "...");
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(29, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x99\x8F") + "b";
    // The emoji takes two UTF-16 units, at indexes 29 and 30. A plain cut at 30 would keep half of
    // it, so the label stops at 29.
    EXPECT_EQ(QuickTextController::labelFor(emoji), QString(29, QLatin1Char('a')) + "...");
}

TEST(ArtboardQuickText, OnAnOpenSlideEachSubmitAddsAFullArtboardElementOnTop)
{
    ArtboardTestHost host;
    host.addSlide(SlideData("s", "", ""));
    // With a slide on the canvas, submit adds to that slide instead of making a new one.
    host.board.loadSlideToCanvas(*host.slide("s"));
    // A successful submit hides the panel and empties the text, so each round sets both again.
    for (const char* text : {"First", "Second"}) {
        host.quick.setShown(true);
        host.quick.setText(text);
        ASSERT_TRUE(host.quick.submit());
    }
    ASSERT_EQ(host.board.elementCount(), 2);
    const CanvasElement& top = *host.board.elementAt(1);
    EXPECT_EQ(host.board.elementAt(0)->id, "elem_1");
    EXPECT_EQ(top.id, "elem_2");
    EXPECT_EQ(top.content, "Second");
    EXPECT_EQ(top.size, QSizeF(1920, 1080));
    EXPECT_TRUE(top.fitToBox);
    // Size and font come from the host's defaults, which this test leaves alone.
    EXPECT_EQ(top.fontSize, 160);
    EXPECT_EQ(top.fontFamily, "Noto Sans");
    EXPECT_EQ(top.textAlign, "center");
    EXPECT_EQ(host.board.selectedElementIds(), QStringList{"elem_2"});
    EXPECT_EQ(host.slide("s")->content, "First\nSecond"); // written into the slide at once
    // Each submit is one undo step of the canvas, which is why no slide snapshot is taken here,
    // unlike for a new slide.
    EXPECT_EQ(host.board.undoDepth(), 2);
    EXPECT_EQ(host.slideSnapshots, 0);
    EXPECT_EQ(host.item->slides.size(), 1u);
}

TEST(ArtboardQuickText, ShowingClearsTheFieldAndAsksForFocusHidingKeepsIt)
{
    ArtboardTestHost host;
    QSignalSpy focus(&host.quick, &QuickTextController::focusRequested);
    host.quick.toggle();
    EXPECT_EQ(focus.size(), 1);
    host.quick.setText("draft");
    host.quick.toggle();
    EXPECT_EQ(host.quick.text(), "draft");
    host.quick.toggle();
    EXPECT_EQ(host.quick.text(), "");
    // Three toggles show, hide and show again; only the two showings ask for focus.
    EXPECT_EQ(focus.size(), 2);
}
