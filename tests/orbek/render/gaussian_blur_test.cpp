// The Gaussian blur of pictures: its kernel's shape, what it keeps, and the edges.
#include "orbek/render/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbek;

TEST(GaussianBlur, APointSpreadsAsTheGaussian)
{
    const double sigma = 4;
    QImage image(61, 61, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(30, 30, qRgba(255, 255, 255, 255));
    const QImage blurred = gaussianBlurred(image, sigma);
    ASSERT_EQ(blurred.size(), image.size());
    auto alpha = [&](int x, int y) { return double(qAlpha(blurred.pixel(x, y))); };
    // Separable: the centre holds 1 / (2 pi sigma^2) of the point; along an axis the value falls
    // by exp(-d^2 / 2 sigma^2), and symmetrically in every direction.
    const double centre = 255.0 / (2 * M_PI * sigma * sigma);
    EXPECT_NEAR(alpha(30, 30), centre, 1.0);
    struct Case
    {
        int dx, dy;
    };
    for (const Case c : {Case{4, 0}, Case{0, -4}, Case{8, 0}, Case{4, 4}}) {
        const double expected = centre * std::exp(-(c.dx * c.dx + c.dy * c.dy) / (2 * sigma * sigma));
        EXPECT_NEAR(alpha(30 + c.dx, 30 + c.dy), expected, 1.0) << c.dx << "," << c.dy;
        EXPECT_EQ(alpha(30 + c.dx, 30 + c.dy), alpha(30 - c.dx, 30 - c.dy));
    }
    EXPECT_EQ(alpha(30 + 13, 30), 0); // beyond three sigmas
}

TEST(GaussianBlur, EvenPicturesAndEdgesKeepTheirColour)
{
    QImage even(40, 20, QImage::Format_RGB32);
    even.fill(qRgb(200, 100, 50));
    const QImage blurred = gaussianBlurred(even, 30);
    // The edge pixels repeat outwards, so nothing darkens at the borders.
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 19), QPoint(20, 10)})
        EXPECT_EQ(blurred.pixel(p), qRgb(200, 100, 50));
    // No blur leaves the picture as it was.
    EXPECT_EQ(gaussianBlurred(even, 0), even);
    EXPECT_TRUE(gaussianBlurred(QImage(), 5).isNull());
}

TEST(GaussianBlur, CoverFillsTheBoxFromTheMiddle)
{
    QImage tall(100, 300, QImage::Format_RGB32);
    tall.fill(Qt::red);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            tall.setPixel(x, y, qRgb(0, 0, 255));
    // A 100 x 100 box takes the middle third: all blue, whatever the blur.
    const QImage box = coverBlurred(tall, QSize(100, 100), 3);
    ASSERT_EQ(box.size(), QSize(100, 100));
    EXPECT_EQ(box.pixel(50, 50), qRgb(0, 0, 255));
    EXPECT_TRUE(coverBlurred(tall, QSize(), 3).isNull());
}
