#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The model thumbnail: a 280 x 180 RGB picture of a view of a 3D model, stored beside the model as
// thumbnails/<stem>_thumbnail.png, which the asset pages show as the model's preview. Logic only;
// any thread.
namespace viewers
{

inline constexpr int MODEL_THUMBNAIL_WIDTH = 280;
inline constexpr int MODEL_THUMBNAIL_HEIGHT = 180;
inline constexpr QRgb MODEL_THUMBNAIL_BACKGROUND = 0xff2b2b2b;
inline constexpr const char* MODEL_THUMBNAIL_FOLDER = "thumbnails";
inline constexpr const char* MODEL_THUMBNAIL_ENDING = "_thumbnail.png";

// <model folder>/thumbnails/<model file name without its last extension>_thumbnail.png:
// chair.glb gives thumbnails/chair_thumbnail.png, tree.low.obj thumbnails/tree.low_thumbnail.png.
QString model_thumbnail_path(const QString& model_path);

// The size a capture takes inside 280 x 180 with its aspect ratio kept: a capture that fits is
// left as it is (never enlarged); otherwise the limiting side becomes 280 or 180 and the other is
// rounded down or up, whichever keeps the ratio closer to the capture's (the lower on a tie), at
// least 1.
QSize thumbnail_fit_size(QSize capture);

// An image resampled to `size` with a Lanczos (a = 3) filter, as opaque RGB.
QImage lanczos_scaled(const QImage& image, QSize size);

// The thumbnail picture: a 280 x 180 RGB888 image of colour #2b2b2b with the capture, fitted
// (thumbnail_fit_size, lanczos_scaled), pasted at ((280 - w) / 2, (180 - h) / 2) rounded down; the
// capture's transparency is dropped, not blended. A null capture gives a null image.
QImage make_model_thumbnail(const QImage& capture);

} // namespace viewers
