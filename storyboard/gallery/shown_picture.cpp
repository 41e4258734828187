/*
 * Turns a decoded picture into the pixmap a widget shows, held to the widget's box in screen
 * pixels. The box is first multiplied by the widget's pixel ratio, the picture is then cut or
 * scaled down into it, and the same ratio is set on the result so that it draws at the box's size
 * in widget units. A small picture is not enlarged.
 */
#include "storyboard/gallery/shown_picture.h"

#include <QWidget>
#include <QtMath>

namespace storyboard
{

QSize device_box(const QWidget* widget, QSize box)
{
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    // At a ratio of 1.5 a box of 281 x 170 gives 422 x 255: 421.5 is rounded up.
    return QSize(qCeil(box.width() * ratio), qCeil(box.height() * ratio));
}

QImage fitted_to_box(QImage picture, QSize box, Qt::AspectRatioMode mode)
{
    if (picture.isNull() || box.isEmpty() || (picture.width() <= box.width() && picture.height() <= box.height())) {
        return picture;
    }
    if (mode == Qt::KeepAspectRatioByExpanding) {
        // The part of a covering picture that the box shows; the copy holds only that part.
        const QSize cut = picture.size().boundedTo(box);
        // A 500 x 300 picture in a 400 x 400 box is cut to 400 x 300, starting at x = 50, y = 0.
        return picture.copy((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2, cut.width(),
                            cut.height());
    }
    // A 4000 x 10 picture in a 200 x 200 box works out at 200 x 0; the lower bound of one pixel
    // keeps the scaled image from being null.
    return picture.scaled(picture.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString refusal_text(const QString& reason)
{
    if (reason.isEmpty()) {
        return QStringLiteral("No Preview");
    }
    // The reason in small type, wrapped inside the preview area.
    return QStringLiteral("No Preview<div style='font-size: 11px; margin: 6px 12px 0 12px;'>%1</div>")
        .arg(reason.toHtmlEscaped());
}

QPixmap shown_pixmap(QImage picture, QSize box, Qt::AspectRatioMode mode, qreal ratio)
{
    QImage fitted = fitted_to_box(std::move(picture), box, mode);
    fitted.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(fitted));
}

} // namespace storyboard
