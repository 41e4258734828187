// Drawing the picture at the current zoom, the zoom steps, reset and fit, and drag panning.

#include "viewers/image/FloatingImageViewer.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace viewers
{
// Works in doubles so that a huge zoom is cut down before it is cast to int. A 1001 x 3 picture at
// zoom 50 gives 500.5 and 1.5, cut to 500 x 1. At zoom 10 the height 0.3 becomes 0, and the last
// line raises it to 1.
QSize FloatingImageViewer::drawn_size(const QSize& picture, int zoom)
{
    // Cut toward zero, then kept within 1..MAX_DRAWN_SIDE a side with the picture's proportions, so
    // neither a zoom of 0 nor a huge one asks for an impossible picture.
    const double scale_factor = zoom / 100.0;
    double width = std::trunc(picture.width() * scale_factor);
    double height = std::trunc(picture.height() * scale_factor);
    const double longest = std::max(width, height);
    if (longest > MAX_DRAWN_SIDE) {
        // One factor for both sides keeps the proportions; the longer side ends at about
        // MAX_DRAWN_SIDE.
        const double shrink = MAX_DRAWN_SIDE / longest;
        width = std::trunc(width * shrink);
        height = std::trunc(height * shrink);
    }
    return QSize(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)));
}

// Picks the cheapest way to draw. The target size comes from m_picture_size but is compared with
// the pixmap actually held, so the choice depends on the pixels at hand and not on the zoom
// figure. With a held 1000 x 800 picture of that same size, zoom 100 shows it as it is, 150 (1500
// x 1200) enlarges while painting, and 50 makes a 500 x 400 copy.
void FloatingImageViewer::display_image()
{
    if (!m_current_pixmap) {
        return;
    }
    const QSize size = drawn_size(m_picture_size, m_zoom_level);
    const QSize held = m_current_pixmap->size();
    if (size == held) {
        show_drawn(*m_current_pixmap);
    } else if (size.width() > held.width() || size.height() > held.height()) {
        // No enlarged copy: the label draws the part of the picture on screen, enlarged.
        show_enlarged(size);
    } else {
        show_drawn(drawn_at(*m_current_pixmap, size));
    }
}

void FloatingImageViewer::show_drawn(const QPixmap& drawn)
{
    m_image_label->show_drawn(drawn);
    frame_drawn(drawn.size());
}

// Needs m_current_pixmap to be set, since it is dereferenced unchecked; display_image() has tested
// it before calling.
void FloatingImageViewer::show_enlarged(QSize size)
{
    m_image_label->show_enlarged(*m_current_pixmap, size);
    frame_drawn(size);
}

void FloatingImageViewer::frame_drawn(QSize size)
{
    // The frame takes exactly the drawn size, which center_image_in_viewport() later reads back as
    // the image size.
    m_image_frame->setFixedSize(size);
    // Delayed so that the event loop can apply the new frame size first. With `this` as context,
    // the call is dropped if the viewer is destroyed meanwhile.
    QTimer::singleShot(CENTER_DELAY_MS, this, &FloatingImageViewer::center_image_in_viewport);
}

void FloatingImageViewer::center_image_in_viewport()
{
    // Checked again because this runs from a timer, and the pixmap may be gone by then.
    if (!m_current_pixmap) {
        return;
    }
    const QSize viewport_size = m_scroll_area->viewport()->size();
    const QSize image_size = m_image_frame->size();
    const int h_scroll =
        image_size.width() < viewport_size.width() ? (viewport_size.width() - image_size.width()) / 2 : 0;
    const int v_scroll =
        image_size.height() < viewport_size.height() ? (viewport_size.height() - image_size.height()) / 2 : 0;
    QTimer::singleShot(SCROLL_DELAY_MS, this,
                       [this, h_scroll] { m_scroll_area->horizontalScrollBar()->setValue(h_scroll); });
    QTimer::singleShot(SCROLL_DELAY_MS, this,
                       [this, v_scroll] { m_scroll_area->verticalScrollBar()->setValue(v_scroll); });
}

// Applies no limits itself: zoom_in() and zoom_out() clamp before calling. The level must be
// stored first, as display_image() reads it.
void FloatingImageViewer::set_zoom(int zoom)
{
    m_zoom_level = zoom;
    m_zoom_label->setText(QString::number(m_zoom_level) + QLatin1Char('%'));
    display_image();
}

void FloatingImageViewer::zoom_in()
{
    if (!m_current_pixmap || m_zoom_level >= m_max_zoom) {
        return;
    }
    // The last step is shortened to land on the maximum instead of passing it.
    set_zoom(std::min(m_zoom_level + ZOOM_STEP, m_max_zoom));
}

void FloatingImageViewer::zoom_out()
{
    if (!m_current_pixmap || m_zoom_level <= m_min_zoom) {
        return;
    }
    set_zoom(std::max(m_zoom_level - ZOOM_STEP, m_min_zoom));
}

void FloatingImageViewer::reset_zoom()
{
    if (!m_current_pixmap) {
        return;
    }
    set_zoom(m_default_zoom.value_or(100));
}

// The side that fills up first decides the zoom. A 4000 x 2000 picture (ratio 2) in 800 x 600
// (ratio 1.33) is bound by width: 800 / 4000 gives zoom 20, drawn 800 x 400.
void FloatingImageViewer::fit_to_window()
{
    if (!m_current_pixmap) {
        return;
    }
    const QSize viewport_size = m_scroll_area->viewport()->size();
    const QMargins margins = m_scroll_area->contentsMargins();
    const int available_width = viewport_size.width() - margins.left() - margins.right();
    const int available_height = viewport_size.height() - margins.top() - margins.bottom();
    const int picture_width = m_picture_size.width();
    const int picture_height = m_picture_size.height();
    // A collapsed viewport or an empty picture has nothing to fit to.
    if (available_width <= 0 || available_height <= 0 || picture_width <= 0 || picture_height <= 0) {
        return;
    }
    const double pixmap_ratio = static_cast<double>(picture_width) / picture_height;
    const double available_ratio = static_cast<double>(available_width) / available_height;
    const double new_width =
        pixmap_ratio > available_ratio ? available_width : std::trunc(available_height * pixmap_ratio);
    const double scale_factor = new_width / picture_width;
    // Truncated, not rounded, so the picture does not outgrow the room. The result is not held to
    // m_min_zoom or m_max_zoom, and a very large picture can give 0, which drawn_size() turns into
    // at least one pixel a side.
    set_zoom(static_cast<int>(std::trunc(scale_factor * 100)));
}

// Returning true consumes the event; a `break` hands it to the base class, as for other mouse
// buttons or a move without a drag.
bool FloatingImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (static_cast<QWheelEvent*>(event)->angleDelta().y() > 0) {
            zoom_in();
        } else {
            zoom_out();
        }
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        m_is_panning = true;
        m_last_mouse_pos = mouse->position();
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        m_is_panning = false;
        m_last_mouse_pos.reset();
        setCursor(Qt::ArrowCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_is_panning || !m_last_mouse_pos) {
            break;
        }
        const QPointF current_pos = static_cast<QMouseEvent*>(event)->position();
        const QPointF delta = current_pos - *m_last_mouse_pos;
        QScrollBar* horizontal = m_scroll_area->horizontalScrollBar();
        QScrollBar* vertical = m_scroll_area->verticalScrollBar();
        // Subtracting the movement makes the picture follow the cursor: a drag of 10 to the right
        // takes the value from 200 to 190. The scroll bar clamps to its own range.
        horizontal->setValue(static_cast<int>(std::lround(horizontal->value() - delta.x())));
        vertical->setValue(static_cast<int>(std::lround(vertical->value() - delta.y())));
        // Each move is measured from the previous one, so the movement already applied is not
        // counted twice.
        m_last_mouse_pos = current_pos;
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace viewers
