#pragma once

#include <QLabel>
#include <QPixmap>
#include <QSize>

class QPaintEvent;

// The floating image viewer's picture label. At 100 % and below it shows a pixmap as any label does
// (the picture itself, or its smaller copy at the zoom). Past 100 % it keeps no enlarged copy: it
// draws the picture it was given enlarged to the drawn size, and only the part that a paint asks for
// (the part of the scroll area on screen), so a zoom of 800 % costs no more memory than 100 %. GUI
// thread.
namespace viewers
{

class PictureLabel final : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
    Q_DISABLE_COPY_MOVE(PictureLabel)

    // Shows `drawn` as it is.
    void show_drawn(const QPixmap& drawn);
    // Shows `picture` enlarged to `size`, centred as a pixmap of that size would be.
    void show_enlarged(const QPixmap& picture, QSize size);
    // The picture drawn enlarged; null while a pixmap is shown as it is.
    const QPixmap& enlarged() const { return m_enlarged; }
    QSize enlarged_size() const { return m_enlarged_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_enlarged;
    QSize m_enlarged_size;
};

} // namespace viewers
