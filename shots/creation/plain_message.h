#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Message boxes whose text holds names or error texts. A QMessageBox guesses rich text from the
// text itself, so a shot name such as "<b>Intro</b>" would be drawn as markup; these boxes always
// show their text as typed.
namespace shots
{

// Shows a box with the given icon, title, text and buttons through the dialog seam, its text as
// plain text. Returns the standard button that closed it (NoButton when none was clicked).
QMessageBox::StandardButton show_plain_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace shots
