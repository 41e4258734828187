#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// What a storyboard view keeps of a decoded picture: never more than the box it shows it in, in the
// screen's own pixels. A card or a tile asks its decode for its box times the device pixel ratio of
// its widget, and keeps what comes back fitted to that box (a picture that covers its box is cut to
// the middle of it), drawn at that ratio so that it fills the box it was made for.
//
//     const QSize box = storyboard::device_box(label, QSize(280, 170));
//     ... decode_scaled_image(path, box, mode, cancelled) on a worker ...
//     label->setPixmap(storyboard::shown_pixmap(decoded.image, box, mode, label->devicePixelRatioF()));
//
// GUI thread for the widget calls; the fitting itself is for any thread.
namespace storyboard
{

// `box` (in the widget's own units) in the pixels of the screen the widget is on, rounded up.
QSize device_box(const QWidget* widget, QSize box);

// The picture within `box` (screen pixels): as it is when it fits, scaled down into it keeping its
// proportions otherwise, or, with Qt::KeepAspectRatioByExpanding, the middle of it cut to the box.
QImage fitted_to_box(QImage picture, QSize box, Qt::AspectRatioMode mode);

// What a card or a tile shows in place of a picture it was refused, as rich text: "No Preview", and
// the reason (escaped) under it in small type when one is known (a picture too large to show).
QString refusal_text(const QString& reason);

// fitted_to_box as a pixmap drawn at `ratio` screen pixels to a unit of the widget. A picture that
// nothing else holds (moved in) becomes the pixmap without a copy.
QPixmap shown_pixmap(QImage picture, QSize box, Qt::AspectRatioMode mode, qreal ratio);

} // namespace storyboard
