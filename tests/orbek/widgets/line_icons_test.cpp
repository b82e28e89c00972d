// The line icons come from SVG resources: every name must find its drawing, draw it in the colour
// asked for (translucency included), and no two names may share a drawing by mistake.
#include "orbek/widgets/artboard/artboard_icons.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/tabs/tab_strip.h"
#include "orbek/widgets/tabs/tab_strip_item.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace orbek;

namespace {

struct Ink
{
    int pixels = 0;   // pixels with any coverage
    int maxAlpha = 0; // the most opaque one
    qint64 alpha = 0; // coverage summed over the square
    bool onlyColour = true;
};

// What an icon put on its transparent square, checked against the colour it was drawn in.
Ink inkOf(const QImage& drawn, const QColor& colour)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ++ink.pixels;
            ink.maxAlpha = std::max(ink.maxAlpha, qAlpha(p));
            ink.alpha += qAlpha(p);
            // Anti-aliased edges are rounded in premultiplied form: allow a little.
            if (qAlpha(p) > 64 && (std::abs(qRed(p) - colour.red()) > 8 || std::abs(qGreen(p) - colour.green()) > 8 ||
                                   std::abs(qBlue(p) - colour.blue()) > 8))
                ink.onlyColour = false;
        }
    }
    return ink;
}

// Draws every icon of a set in two colours and checks each drawing and that the drawings differ.
void checkSet(int count, const std::function<QImage(int, const QColor&)>& draw,
              const QList<QPair<int, int>>& alike = {}, bool opaqueOnly = false)
{
    const QColor solid(0x20, 0xC0, 0x60);
    const QColor faint(0xE0, 0x40, 0x40, 0x60);
    QList<QImage> drawings;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "icon " << i);
        const QImage image = draw(i, solid);
        ASSERT_FALSE(image.isNull());
        const Ink ink = inkOf(image, solid);
        EXPECT_GT(ink.pixels, image.width() * image.height() / 50) << "nothing drawn";
        EXPECT_LT(ink.pixels, image.width() * image.height()) << "the whole square is covered";
        EXPECT_EQ(ink.maxAlpha, 255);
        EXPECT_TRUE(ink.onlyColour);
        drawings.append(image);
        if (opaqueOnly)
            continue;
        // Same shape, fainter: crossing lines add up, but nothing reaches full cover.
        const Ink translucent = inkOf(draw(i, faint), faint);
        EXPECT_GT(translucent.pixels, ink.pixels * 3 / 4);
        EXPECT_LT(translucent.maxAlpha, 255);
        EXPECT_LT(translucent.alpha, ink.alpha * 3 / 4);
        EXPECT_TRUE(translucent.onlyColour);
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const bool same = drawings.at(i) == drawings.at(j);
            EXPECT_EQ(same, alike.contains({i, j})) << "icons " << i << " and " << j;
        }
    }
}

} // namespace

TEST(LineIcons, ArtboardIconsDrawInTheirColour)
{
    checkSet(int(ArtboardIcon::Close) + 1, [](int i, const QColor& colour) {
        const QPixmap pixmap = artboardPixmap(ArtboardIcon(i), colour, 24);
        EXPECT_EQ(pixmap.size(), QSize(48, 48));
        EXPECT_FALSE(artboardIcon(ArtboardIcon(i), colour).isNull());
        return pixmap.toImage();
    });
}

TEST(LineIcons, ShellIconsDrawInTheirColour)
{
    checkSet(int(ShellIcon::clock) + 1, [](int i, const QColor& colour) {
        EXPECT_FALSE(shellIcon(ShellIcon(i), colour, 16).isNull());
        return shellPixmap(ShellIcon(i), colour, 20, 2.0).toImage();
    });
}

TEST(LineIcons, PanelIconsDrawInTheirColour)
{
    // The wallpaper row shows the picture icon.
    checkSet(int(panel::Icon::clock) + 1,
             [](int i, const QColor& colour) {
                 EXPECT_FALSE(panel::makeIcon(panel::Icon(i), colour).isNull());
                 QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
                 image.fill(Qt::transparent);
                 QPainter painter(&image);
                 panel::drawIcon(painter, panel::Icon(i), QRectF(0, 0, 40, 40), colour);
                 return image;
             },
             {{int(panel::Icon::wallpaper), int(panel::Icon::image)}});
}

TEST(LineIcons, SmallPanelIconsKeepVisibleLines)
{
    // Below 13 pixels the lines stop thinning, so a 10-pixel close cross still covers a fair share.
    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        panel::drawIcon(painter, panel::Icon::close, QRectF(0, 0, 10, 10), Qt::white);
    }
    int coverage = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            coverage += qAlpha(small.pixel(x, y));
    }
    // Two diagonals of length ~7 px and width 1.2 px: about 17 pixels' worth of full coverage.
    EXPECT_GT(coverage, 14 * 255);
    EXPECT_LT(coverage, 22 * 255);
}

TEST(LineIcons, TabGlyphsDrawInTheirColour)
{
    // Tab colours are opaque RGB values.
    checkSet(
        int(TabStripItem::Icon::generic) + 1,
        [](int i, const QColor& colour) {
            TabStripItem item;
            item.icon = TabStripItem::Icon(i);
            item.iconColour = colour.rgb();
            return TabStrip::iconFor(item).pixmap(QSize(18, 18), 2.0).toImage();
        },
        {}, true);
}
