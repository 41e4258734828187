/*
 * Turns a level into a coloured bar: update_level stores the clamped level with its colour and
 * schedules a repaint, which derives the bar's geometry afresh from the current widget size.
 */
#include "viewers/video/AudioLevelIndicator.h"

#include <QPainter>

#include <algorithm>

namespace viewers
{

AudioLevelIndicator::AudioLevelIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void AudioLevelIndicator::update_level(double level)
{
    m_level = std::clamp(level, 0.0, 1.0);
    // Both bounds are exclusive: exactly 0.7 is still yellow and exactly 0.3 still green.
    m_colour = m_level > 0.7 ? RED : (m_level > 0.3 ? YELLOW : GREEN);
    update();
}

QRectF AudioLevelIndicator::bar_rect() const
{
    // The view spans -0.5..0.5 across and 0..1 upwards, each padded by a small margin.
    const double span_x = 1.0 + 2 * VIEW_MARGIN;
    const double span_y = 1.0 + 2 * VIEW_MARGIN;
    const double unit_x = width() / span_x;
    const double unit_y = height() / span_y;
    // At a width of 20, unit_x is 20 / 1.04 = 19.23, so the bar starts at 0.12 * 19.23 = 2.31 and
    // is 15.38 wide, leaving 2.31 on the right.
    const double left = (VIEW_MARGIN + 0.5 - BAR_WIDTH / 2) * unit_x;
    const double bottom = height() - VIEW_MARGIN * unit_y;
    const double top = bottom - m_level * unit_y;
    return QRectF(QPointF(left, top), QPointF(left + BAR_WIDTH * unit_x, bottom));
}

void AudioLevelIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    if (m_level > 0) {
        painter.fillRect(bar_rect(), m_colour);
    }
}

} // namespace viewers
