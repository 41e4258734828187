#pragma once

#include <QColor>
#include <QWidget>

// The video player's narrow level bar beside the picture: one bar, drawn here, rising from the
// bottom to the level (0 to 1) on a translucent black ground, green up to 0.3, yellow up to 0.7,
// red above. It shows that a video with sound is playing, not how loud it is: the player feeds it
// random levels while such a video plays and 0 otherwise. GUI thread.
namespace viewers
{

class AudioLevelIndicator final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double BAR_WIDTH = 0.8; // of the width, centred
    // Each side of the bar's range is padded by this share of it, as a plot pads its view.
    static constexpr double VIEW_MARGIN = 0.02;
    inline static const QColor BACKGROUND{0, 0, 0, 100};
    inline static const QColor GREEN{0, 255, 0};
    inline static const QColor YELLOW{255, 255, 0};
    inline static const QColor RED{255, 0, 0};

    explicit AudioLevelIndicator(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AudioLevelIndicator)

    // Clamps to 0..1, picks the colour and repaints.
    void update_level(double level);

    double level() const { return m_level; }
    QColor bar_colour() const { return m_colour; }
    // The bar's rectangle in the widget (empty at level 0).
    QRectF bar_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_level = 0.0;
    QColor m_colour = GREEN;
};

} // namespace viewers
