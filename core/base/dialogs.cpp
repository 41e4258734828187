/*
 * Routes each dialog request to one current handler, a process-wide pointer that starts at the
 * handler showing the real Qt dialogs. A free function such as warning() fetches it through
 * handler(), passes its arguments on and returns the answer unchanged, so replacing the handler
 * with set_handler() redirects all these calls at once. Standard message boxes are built by
 * build_message_box() and answered through dismissal_button() when they vanish unanswered. Boxes
 * prepared by a caller go through run_message_box(), which reports whether the box survived.
 */
#include "core/base/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QUrl>

namespace core::dialogs
{
namespace
{

class RealHandler final : public Handler
{
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override
    {
        // Held by a guarded owner because exec() runs a nested event loop, in which the parent can
        // be deleted and take the box along.
        OwnedMessageBox box = build_message_box(parent, icon, title, text, buttons, default_button);
        const int answer = box->exec();
        if (!box.get()) {
            return dismissal_button(buttons); // the parent went while the box was open
        }
        // With standard buttons only, exec() returns the value of the pressed button, so the cast
        // is exact.
        return static_cast<QMessageBox::StandardButton>(answer);
    }

    // The result of exec() is dropped, as it names no standard button when the caller added its
    // own; clickedButton() tells the answer.
    void message_box(QMessageBox& box) override { box.exec(); }

    QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }

    QStringList open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }

    QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }

    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }

    QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text) override
    {
        // Acceptance is decided by ok and not by the text, so a cancelled prompt gives a null
        // string whatever getText() returned.
        bool ok = false;
        const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
        return ok ? value : QString();
    }

    int run(QDialog& dialog) override { return dialog.exec(); }

    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

RealHandler g_real;
// Never null, since set_handler() puts &g_real in place of nullptr; handler() relies on this. It
// does not own what it points to, so an installed handler must live until it is replaced.
Handler* g_handler = &g_real;

} // namespace

OwnedMessageBox build_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    // The parent comes last here, in the order of QMessageBox's constructor, to which the
    // arguments are forwarded.
    OwnedMessageBox box(icon, title, text, buttons, parent);
    // The texts carry names, paths and error messages: shown as they stand, never read as markup.
    // Boxes that mean rich text are prepared by their callers and run through run_message_box.
    box->setTextFormat(Qt::PlainText);
    // NoButton names no default and leaves the choice to QMessageBox.
    box->setDefaultButton(default_button);
    return box;
}

QMessageBox::StandardButton dismissal_button(QMessageBox::StandardButtons buttons)
{
    // The order decides when several are present: Yes|No|Cancel gives Cancel, Yes|No gives No.
    for (const QMessageBox::StandardButton b :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close}) {
        if (buttons.testFlag(b)) {
            return b;
        }
    }
    // A single button is a single set bit, which clearing the lowest set bit turns to zero: Ok is
    // 0x400, and 0x400 & 0x3ff is 0. Ok|Save is 0xc00, and 0xc00 & 0xbff leaves 0x800, so it falls
    // through to NoButton. Zero is excluded first because it would pass the same test.
    const auto bits = static_cast<unsigned>(buttons.toInt());
    if (bits != 0 && (bits & (bits - 1)) == 0) {
        return static_cast<QMessageBox::StandardButton>(bits); // the only button
    }
    return QMessageBox::NoButton;
}

bool Handler::open_url(const QUrl& /*url*/)
{
    return false;
}

bool open_url(const QUrl& url)
{
    return handler().open_url(url);
}

Handler* set_handler(Handler* next)
{
    // Handing this pointer back to set_handler() restores the earlier state; the first call
    // returns the real handler, not null.
    Handler* previous = g_handler;
    g_handler = next ? next : &g_real;
    return previous;
}

Handler& handler()
{
    return *g_handler;
}

// This and the next three differ only in the icon they pass, which is also how a handler can tell
// them apart.
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return handler().message(parent, QMessageBox::Critical, title, text, buttons, def);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return handler().message(parent, QMessageBox::Warning, title, text, buttons, def);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return handler().message(parent, QMessageBox::Information, title, text, buttons, def);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return handler().message(parent, QMessageBox::Question, title, text, buttons, def);
}

bool run_message_box(OwnedMessageBox& box)
{
    // The box can be gone before it is shown; the handler takes a reference, so null must stop
    // here.
    if (!box.get()) {
        return false;
    }
    handler().message_box(*box);
    // Asked again because the guard turns null if the box was deleted while the handler ran it.
    return box.get() != nullptr;
}

QString pick_open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return handler().open_file(parent, caption, dir, filter);
}

QStringList pick_open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return handler().open_files(parent, caption, dir, filter);
}

QString pick_save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return handler().save_file(parent, caption, dir, filter);
}

QString pick_existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return handler().existing_directory(parent, caption, dir);
}

QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    return handler().text_input(parent, title, label, text);
}

// Takes a plain reference and cannot notice a deleted dialog; the Owned overload calls this one
// and checks its guard before and after.
int run_dialog(QDialog& dialog)
{
    return handler().run(dialog);
}

} // namespace core::dialogs
