#pragma once

#include <QImage>

namespace orbek {

// A true Gaussian blur of the given sigma (in pixels) in both directions, done as two separable
// passes over premultiplied pixels; pixels beyond the edges repeat the edge pixel. The result is
// ARGB32 premultiplied and of the image's size. A sigma of 0 or below returns the image unchanged.
QImage gaussianBlurred(const QImage& image, double sigma);

// The picture covering a box of the given size (scaled to fill it, cut at the centre), blurred.
QImage coverBlurred(const QImage& picture, QSize size, double sigma);

} // namespace orbek
