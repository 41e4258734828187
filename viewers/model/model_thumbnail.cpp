/*
 * Fits a capture of a model into the thumbnail box, centres it on a plain background and works out
 * where the picture is stored. make_model_thumbnail takes the size from thumbnail_fit_size and the
 * pixels from lanczos_scaled, then pastes them. The resampling is separable: taps_for prepares the
 * weights for one axis, and they are applied along the rows first and down the columns second. No
 * state is shared between calls.
 */
#include "viewers/model/model_thumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace viewers
{
namespace
{

constexpr double LANCZOS_LOBES = 3.0;

double sinc(double x)
{
    // The limit at 0, where the quotient below would be 0 / 0, a NaN that would spread to the
    // whole weight total.
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x)
{
    return std::abs(x) < LANCZOS_LOBES ? sinc(x) * sinc(x / LANCZOS_LOBES) : 0.0;
}

// The source samples and weights of each output position along one axis.
struct Taps
{
    // weights[k] belongs to source sample first + k.
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> taps_for(int source_length, int target_length)
{
    const double scale = static_cast<double>(source_length) / target_length;
    // When shrinking, the filter widens with the scale so that no source sample is stepped over;
    // when enlarging, it keeps its natural width.
    const double filter_scale = std::max(1.0, scale);
    const double support = LANCZOS_LOBES * filter_scale;
    std::vector<Taps> out(static_cast<size_t>(target_length));
    for (int i = 0; i < target_length; ++i) {
        const double centre = (i + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(source_length - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& taps = out[static_cast<size_t>(i)];
        taps.first = first;
        double total = 0.0;
        for (int s = first; s <= last; ++s) {
            // Sample centres lie at s + 0.5. At scale 1 the arguments are whole numbers, so the
            // sample itself weighs 1 and its neighbours practically 0.
            const double w = lanczos((s + 0.5 - centre) / filter_scale);
            taps.weights.push_back(w);
            total += w;
        }
        // Weights that sum to 1 keep a flat area at its own value, also at the borders, where part
        // of the filter is cut off.
        if (total != 0.0) {
            for (double& w : taps.weights) {
                w /= total;
            }
        }
    }
    return out;
}

unsigned char clamp_channel(double value)
{
    // The filter's negative lobes can push a sum outside the byte range; without the clamp, 260
    // would wrap to 4.
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// Rounds `number` down or up, whichever `distance` finds closer (down on a tie), at least 1.
template <typename Distance> int round_keeping_aspect(double number, Distance distance)
{
    const int down = static_cast<int>(std::floor(number));
    const int up = static_cast<int>(std::ceil(number));
    return std::max(distance(up) < distance(down) ? up : down, 1);
}

} // namespace

QString model_thumbnail_path(const QString& model_path)
{
    const QFileInfo model(model_path);
    const QString folder = QDir(model.path()).filePath(QString::fromLatin1(MODEL_THUMBNAIL_FOLDER));
    return QDir(folder).filePath(model.completeBaseName() + QString::fromLatin1(MODEL_THUMBNAIL_ENDING));
}

QSize thumbnail_fit_size(QSize capture)
{
    const int box_w = MODEL_THUMBNAIL_WIDTH;
    const int box_h = MODEL_THUMBNAIL_HEIGHT;
    if (capture.width() <= box_w && capture.height() <= box_h) {
        return capture;
    }
    const double aspect = static_cast<double>(capture.width()) / capture.height();
    // The box is at least as wide in proportion, so height limits: 800 x 600 becomes 240 x 180.
    if (static_cast<double>(box_w) / box_h >= aspect) {
        const int width = round_keeping_aspect(
            box_h * aspect, [&](int n) { return std::abs(aspect - static_cast<double>(n) / box_h); });
        return QSize(width, box_h);
    }
    // Width limits: 1920 x 1080 gives a height of 157.5, and 158 comes closer to the ratio than
    // 157. The test for 0 avoids a division by zero for very flat captures, whose height is then
    // raised to 1.
    const int height = round_keeping_aspect(
        box_w / aspect, [&](int n) { return n == 0 ? 0.0 : std::abs(aspect - static_cast<double>(box_w) / n); });
    return QSize(box_w, height);
}

QImage lanczos_scaled(const QImage& image, QSize size)
{
    // One 32-bit QRgb per pixel, with colours not multiplied by alpha, as the row access below
    // expects.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    const int sw = source.width();
    const int sh = source.height();
    const int tw = size.width();
    const int th = size.height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) {
        return QImage();
    }
    // Horizontal pass into floating-point rows, then the vertical pass into the picture.
    const std::vector<Taps> across = taps_for(sw, tw);
    // Kept unrounded and unclamped between the passes, so that rounding happens once, at the end.
    std::vector<double> rows(static_cast<size_t>(tw) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < tw; ++x) {
            const Taps& taps = across[static_cast<size_t>(x)];
            double r = 0, g = 0, b = 0;
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const QRgb pixel = line[taps.first + static_cast<int>(k)];
                r += taps.weights[k] * qRed(pixel);
                g += taps.weights[k] * qGreen(pixel);
                b += taps.weights[k] * qBlue(pixel);
            }
            double* out = &rows[(static_cast<size_t>(y) * tw + x) * 3];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    const std::vector<Taps> down = taps_for(sh, th);
    QImage result(tw, th, QImage::Format_RGB888);
    for (int y = 0; y < th; ++y) {
        const Taps& taps = down[static_cast<size_t>(y)];
        // Fetched per row because QImage pads rows to 4 bytes: 241 RGB pixels take 724 bytes, not
        // 723.
        uchar* line = result.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            double channel[3] = {0, 0, 0};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const double* in = &rows[(static_cast<size_t>(taps.first + static_cast<int>(k)) * tw + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    channel[c] += taps.weights[k] * in[c];
                }
            }
            for (int c = 0; c < 3; ++c) {
                line[x * 3 + c] = clamp_channel(channel[c]);
            }
        }
    }
    return result;
}

QImage make_model_thumbnail(const QImage& capture)
{
    if (capture.isNull()) {
        return QImage();
    }
    const QSize fitted = thumbnail_fit_size(capture.size());
    // At its own size the filter copies every pixel as it is; either way the alpha channel is
    // dropped and the colours kept, not blended.
    const QImage scaled = lanczos_scaled(capture, fitted);
    QImage picture(MODEL_THUMBNAIL_WIDTH, MODEL_THUMBNAIL_HEIGHT, QImage::Format_RGB888);
    picture.fill(QColor::fromRgb(MODEL_THUMBNAIL_BACKGROUND));
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(
        QPoint((MODEL_THUMBNAIL_WIDTH - fitted.width()) / 2, (MODEL_THUMBNAIL_HEIGHT - fitted.height()) / 2), scaled);
    // Ends painting before the picture is returned, while no painter may still be active on it.
    painter.end();
    return picture;
}

} // namespace viewers
