/*
 * Runs a modal question or notice and maps every way it can end, a click, no click or a vanished
 * parent, to a standard button.
 */
#include "shots/creation/plain_message.h"

#include "core/base/dialogs.h"

#include <QAbstractButton>

namespace shots
{

QMessageBox::StandardButton show_plain_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons)
{
    core::dialogs::OwnedMessageBox box(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    // The false branch answers from the buttons value alone and does not touch the box again.
    if (!core::dialogs::run_message_box(box)) {
        return core::dialogs::dismissal_button(buttons); // the parent went while the box was open
    }
    QAbstractButton* clicked = box->clickedButton();
    return clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
}

} // namespace shots
