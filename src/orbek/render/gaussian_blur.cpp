/*
 * Blurs pictures on the CPU in float precision. gaussianBlurred unpacks the pixels into one float
 * buffer, runs blurLine over the rows and then over the columns of that result, and rounds back to
 * 8 bits once at the end, so no rounding error builds up between the passes. coverBlurred crops
 * first and blurs second, so its edge pixels repeat the cropped edge and not what was cut away.
 */
#include "orbek/render/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbek {

namespace {

// Normalised weights of the kernel, three sigmas to each side.
std::vector<float> kernel(double sigma)
{
    // Sigma 2 gives radius 6 and 13 weights; a tiny sigma still gets one neighbour on each side.
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<float> weights(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(double(i) * i) / (2.0 * sigma * sigma));
        weights[size_t(i + radius)] = float(w);
        sum += w;
    }
    // With the weights adding up to 1, an area of one colour keeps its brightness despite the
    // cut-off tails.
    for (float& w : weights)
        w = float(w / sum);
    return weights;
}

// One pass along a line of n pixels of four float channels, from src (stride apart) into dst.
void blurLine(const float* src, float* dst, int n, const std::vector<float>& weights)
{
    const int radius = int(weights.size() / 2);
    for (int x = 0; x < n; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (int k = -radius; k <= radius; ++k) {
            // At x = 0 the offsets -3 to 0 all read pixel 0, so edges do not darken.
            const int sx = std::clamp(x + k, 0, n - 1);
            const float w = weights[size_t(k + radius)];
            const float* p = src + 4 * sx;
            acc[0] += w * p[0];
            acc[1] += w * p[1];
            acc[2] += w * p[2];
            acc[3] += w * p[3];
        }
        std::copy(acc, acc + 4, dst + 4 * x);
    }
}

} // namespace

QImage gaussianBlurred(const QImage& image, double sigma)
{
    // This early return keeps the image's own format; the conversion below is not reached.
    if (image.isNull() || sigma <= 0)
        return image;
    // Averaging premultiplied values weights colour by alpha, so transparent pixels do not bleed
    // their hidden colour into neighbours.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    const std::vector<float> weights = kernel(sigma);

    // Rows into a float buffer, then columns (transposed through a line buffer).
    std::vector<float> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* out = pixels.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            out[4 * x + 0] = float(qRed(line[x]));
            out[4 * x + 1] = float(qGreen(line[x]));
            out[4 * x + 2] = float(qBlue(line[x]));
            out[4 * x + 3] = float(qAlpha(line[x]));
        }
    }
    // Sized for the longer side so both passes can share it. The output needs a buffer of its own
    // because blurLine still reads source pixels behind the one it writes.
    std::vector<float> line(size_t(std::max(w, h)) * 4);
    std::vector<float> blurredLine(line.size());
    for (int y = 0; y < h; ++y) {
        float* row = pixels.data() + size_t(y) * w * 4;
        blurLine(row, blurredLine.data(), w, weights);
        std::copy(blurredLine.begin(), blurredLine.begin() + w * 4, row);
    }
    // blurLine reads neighbouring pixels side by side, so a column is gathered into a contiguous
    // line first and scattered back afterwards.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels.data() + (size_t(y) * w + x) * 4, 4, line.data() + 4 * y);
        blurLine(line.data(), blurredLine.data(), h, weights);
        for (int y = 0; y < h; ++y)
            std::copy_n(blurredLine.data() + 4 * y, 4, pixels.data() + (size_t(y) * w + x) * 4);
    }

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    auto channel = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* in = pixels.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const int a = channel(in[4 * x + 3]);
            // Premultiplied: no channel may exceed the alpha.
            out[x] = qRgba(std::min(a, channel(in[4 * x])), std::min(a, channel(in[4 * x + 1])),
                           std::min(a, channel(in[4 * x + 2])), a);
        }
    }
    return result;
}

QImage coverBlurred(const QImage& picture, QSize size, double sigma)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    // A 400 x 200 picture for a 100 x 100 box is scaled to 200 x 100, and the copy then starts at
    // x = 50.
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage cover = scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                                     size.width(), size.height());
    return gaussianBlurred(cover, sigma);
}

} // namespace orbek
