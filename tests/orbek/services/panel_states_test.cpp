/*
 * Checks how the media panel and the top sheet keep their height, position, open flag and content
 * builder, and how these go through the preferences. Both states are built on a Prefs over an ini
 * file in a temporary directory; savePosition writes the place, and a state built later on the
 * same file reads it back. Signal spies count how often changed is emitted, so calls without
 * effect show up as a count that stays put.
 */
#include "orbek/services/media_panel_state.h"
#include "orbek/services/top_sheet_state.h"

#include "common/prefs.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace orbek {
namespace {

class PanelStatesTest : public ::testing::Test
{
protected:
    // Declared before prefs because members are built in this order and destroyed in reverse: the
    // directory exists for as long as prefs uses its file.
    QTemporaryDir tmp;
    Prefs prefs{tmp.filePath("prefs.ini")};
};

TEST_F(PanelStatesTest, StoredMediaHeightIsClampedOnRead)
{
    struct Case
    {
        const char* stored; // nullptr: not stored
        double expected;
    };
    // The range is 200 to 900: 1200 reads as 900 and 100 as 200, while 612.5 passes as it is.
    // Text, nan and a missing key give the default 560.
    const Case cases[] = {
        {"1200", 900}, {"100", 200}, {"200", 200}, {"612.5", 612.5}, {"tall", 560}, {"nan", 560}, {nullptr, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // The cases share one prefs, so the missing case has to remove the key the case before it
        // left.
        if (c.stored)
            prefs.setString("media_panel_height", c.stored);
        else
            prefs.remove("media_panel_height");
        EXPECT_EQ(MediaPanelState(prefs).height(), c.expected);
    }
}

TEST_F(PanelStatesTest, AStoredPositionNeedsBothCoordinates)
{
    struct Case
    {
        const char* x;
        const char* y;
        std::optional<QPointF> expected;
    };
    // Negative and zero coordinates are valid. One coordinate that is missing, no number or
    // infinite drops the whole position, even if the other is good.
    const Case cases[] = {
        {"10", "20.5", QPointF(10, 20.5)}, {"-4", "0", QPointF(-4, 0)},  {"10", nullptr, std::nullopt},
        {nullptr, "20", std::nullopt},     {"10", "left", std::nullopt}, {"inf", "20", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x ? c.x : "-") + "," + (c.y ? c.y : "-"));
        for (const char* prefix : {"visualizer_panel_", "media_panel_"}) {
            const QString x = QString(prefix) + "x";
            const QString y = QString(prefix) + "y";
            c.x ? prefs.setString(x, c.x) : prefs.remove(x);
            c.y ? prefs.setString(y, c.y) : prefs.remove(y);
        }
        EXPECT_EQ(TopSheetState(prefs).position(), c.expected);
        EXPECT_EQ(MediaPanelState(prefs).position(), c.expected);
    }
}

TEST_F(PanelStatesTest, OpenAndCloseNotifyOnlyOnAChange)
{
    MediaPanelState media(prefs);
    QSignalSpy mediaSpy(&media, &MediaPanelState::changed);
    media.close();
    EXPECT_EQ(mediaSpy.count(), 0);
    media.open();
    // The second open finds the panel open already and emits nothing, so the count stays 1.
    media.open();
    EXPECT_TRUE(media.isOpen());
    EXPECT_EQ(mediaSpy.count(), 1);
    // Toggling an open panel closes it and emits the second signal; the close after it adds none.
    media.toggle();
    EXPECT_FALSE(media.isOpen());
    media.close();
    EXPECT_EQ(mediaSpy.count(), 2);

    TopSheetState sheet(prefs);
    QSignalSpy sheetSpy(&sheet, &TopSheetState::changed);
    sheet.close();
    EXPECT_EQ(sheetSpy.count(), 0);
    sheet.toggle();
    EXPECT_TRUE(sheet.isOpen());
    sheet.setPosition({5, 6});
    sheet.close();
    EXPECT_FALSE(sheet.isOpen());
    EXPECT_EQ(sheet.position(), QPointF(5, 6)); // closing keeps the place
    // The toggle, the move and the second close emit once each; the first close found the sheet
    // closed already.
    EXPECT_EQ(sheetSpy.count(), 3);
}

TEST_F(PanelStatesTest, SavedPlacesComeBackAfterARestart)
{
    {
        MediaPanelState media(prefs);
        // The limits hold for setting as well as for reading: 50 becomes 200 at once.
        media.setHeight(50);
        EXPECT_EQ(media.height(), 200);
        media.savePosition(); // no position yet: the height only
        EXPECT_FALSE(prefs.contains("media_panel_x"));
        EXPECT_FALSE(prefs.contains("media_panel_y"));
        EXPECT_EQ(prefs.getDouble("media_panel_height"), 200);

        // Clamped to 900. The NaN further down must leave this height alone, since 900 is what the
        // reopened panel is expected to read.
        media.setHeight(1e9);
        media.setPosition({120.5, 40});
        media.setHeight(std::numeric_limits<double>::quiet_NaN()); // ignored
        media.savePosition();

        TopSheetState sheet(prefs);
        sheet.savePosition();
        EXPECT_FALSE(prefs.contains("visualizer_panel_x"));
        sheet.setPosition({300, 12});
        sheet.savePosition();
    }
    // The second Prefs below opens the same path, so the values have to be in the file first.
    prefs.sync();
    Prefs reopened(prefs.filePath());
    MediaPanelState media(reopened);
    EXPECT_EQ(media.position(), QPointF(120.5, 40));
    EXPECT_EQ(media.height(), 900);
    EXPECT_FALSE(media.isOpen());
    TopSheetState sheet(reopened);
    EXPECT_EQ(sheet.position(), QPointF(300, 12));
    EXPECT_FALSE(sheet.isOpen());
}

TEST_F(PanelStatesTest, AnOwnerClearsOnlyItsOwnBuilder)
{
    TopSheetState sheet(prefs);
    MediaPanelState media(prefs);
    QSignalSpy sheetSpy(&sheet, &TopSheetState::changed);
    QSignalSpy mediaSpy(&media, &MediaPanelState::changed);

    // Both builders do the same and return null, so they differ just by identity, which is what
    // clearing has to compare.
    const PanelContentBuilder first = makePanelContentBuilder([](QWidget*) { return nullptr; });
    const PanelContentBuilder second = makePanelContentBuilder([](QWidget*) { return nullptr; });
    sheet.setContentBuilder(first);
    media.setContentBuilder(first);
    sheet.setContentBuilder(second); // another tab registered since
    // The sheet holds `second` by now, so clearing with `first` must do nothing there. The media
    // panel still holds `first` and ends up empty.
    sheet.clearContentBuilder(first);
    media.clearContentBuilder(first);

    EXPECT_EQ(sheet.contentBuilder(), second);
    EXPECT_EQ(media.contentBuilder(), nullptr);
    EXPECT_EQ(sheetSpy.count(), 0);
    EXPECT_EQ(mediaSpy.count(), 0);

    // Setting and clearing builders emitted nothing above; a listener hears of new content through
    // this call.
    media.notifyContentChanged();
    EXPECT_EQ(mediaSpy.count(), 1);
}

} // namespace
} // namespace orbek
