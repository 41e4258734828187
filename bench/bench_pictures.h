#pragma once

// Pictures of the image benchmarks that compress like rendered frames: a gradient, soft shapes and
// grain. The grain sets how large the PNG is: the 1920 x 1080 frames of the storyboard benchmark
// carry it on a sixth of their pixels (about 1 MB); 4000 x 3000 upscales with it on every pixel
// at +-3 are about 8 MB, as upscalers write them.
//
//     bench_picture(3).save(path, "PNG");
//     bench_picture(3, QSize(4000, 3000), {1, 1, 6}).save(path, "PNG");

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSize>

namespace bench_pictures
{

// Grain on every `row_step`-th row and every `column_step`-th pixel of it, of up to `amplitude`
// levels (half above, half below).
struct Grain
{
    int row_step = 2;
    int column_step = 3;
    int amplitude = 24;
};

inline QImage bench_picture(int seed, QSize size = QSize(1920, 1080), Grain grain = {})
{
    QImage image(size, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 200, 60));
    QPainter painter(&image);
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(seed + 1));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 200, 120));
        const QPoint centre(int(random.bounded(size.width())), int(random.bounded(size.height())));
        const int rx = int(random.bounded(40, 260)) * size.width() / 1920;
        const int ry = int(random.bounded(40, 200)) * size.width() / 1920;
        painter.drawEllipse(centre, rx, ry);
    }
    painter.end();
    for (int y = 0; y < image.height(); y += grain.row_step) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += grain.column_step) {
            const int g = int(random.bounded(grain.amplitude)) - grain.amplitude / 2;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + g, 255), qBound(0, qGreen(p) + g, 255), qBound(0, qBlue(p) + g, 255));
        }
    }
    return image;
}

} // namespace bench_pictures
