#pragma once
// Looking at pictures the tests draw.

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

namespace orbek::test {

// How many pixels of the image within area match.
inline int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace orbek::test
