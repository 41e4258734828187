/*
 * Draws a picture either through QLabel or enlarged by its own painting, and a null m_enlarged
 * selects the first. Each setter clears what the other mode uses, so a switch leaves no stale
 * picture behind.
 */
#include "viewers/image/picture_label.h"

#include <QPaintEvent>
#include <QPainter>

namespace viewers
{

void PictureLabel::show_drawn(const QPixmap& drawn)
{
    m_enlarged = QPixmap();
    m_enlarged_size = QSize();
    setPixmap(drawn);
}

void PictureLabel::show_enlarged(const QPixmap& picture, QSize size)
{
    setPixmap(QPixmap());
    m_enlarged = picture;
    m_enlarged_size = size;
    update();
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    if (m_enlarged.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QRect target(QPoint(0, 0), m_enlarged_size);
    // The source mapping below starts from this centred position.
    target.moveCenter(contentsRect().center());
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source part under the exposed region only: the painter scales that part, not the whole.
    const QRectF exposed = QRectF(event->rect()).intersected(QRectF(target));
    if (exposed.isEmpty()) {
        return;
    }
    // Source pixels per drawn pixel: 100 columns drawn 400 wide give 0.25, so exposed columns 200
    // to 240 read source columns 50 to 60.
    const qreal sx = qreal(m_enlarged.width()) / target.width();
    const qreal sy = qreal(m_enlarged.height()) / target.height();
    const QRectF source((exposed.left() - target.left()) * sx, (exposed.top() - target.top()) * sy,
                        exposed.width() * sx, exposed.height() * sy);
    painter.drawPixmap(exposed, m_enlarged, source);
}

} // namespace viewers
