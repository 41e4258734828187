/*
 * Stands in for the user when code under test opens dialogs through core::dialogs. DialogRecorder
 * installs itself as the handler for its lifetime, appends each request to m_requests and then
 * takes the next scripted answer from m_answers, falling back to a default when the script has run
 * out. Tests queue answers first, run the code, then inspect the requests. FailingDialogHandler
 * has no script: each call adds a test failure and returns a refusing or empty value, so the code
 * under test can carry on.
 */
#include "tests/support/DialogRecorder.h"

#include <QAbstractButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace testing_support
{

// Searches nested children too and compares the whole text, including any '&' mnemonic. A miss
// adds a non-fatal failure and returns null, so callers must check the pointer before using it.
QPushButton* push_button(const QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Names come out in the order of the table, not in the order the caller combined the flags, so
// expected lists must follow the table. No flags give an empty list.
QStringList standard_button_names(QMessageBox::StandardButtons buttons)
{
    static const std::pair<QMessageBox::StandardButton, const char*> known[] = {
        {QMessageBox::Ok, "Ok"},           {QMessageBox::Save, "Save"},
        {QMessageBox::SaveAll, "SaveAll"}, {QMessageBox::Open, "Open"},
        {QMessageBox::Yes, "Yes"},         {QMessageBox::YesToAll, "YesToAll"},
        {QMessageBox::No, "No"},           {QMessageBox::NoToAll, "NoToAll"},
        {QMessageBox::Abort, "Abort"},     {QMessageBox::Retry, "Retry"},
        {QMessageBox::Ignore, "Ignore"},   {QMessageBox::Close, "Close"},
        {QMessageBox::Cancel, "Cancel"},   {QMessageBox::Discard, "Discard"},
        {QMessageBox::Help, "Help"},       {QMessageBox::Apply, "Apply"},
        {QMessageBox::Reset, "Reset"},     {QMessageBox::RestoreDefaults, "RestoreDefaults"},
    };
    QStringList names;
    for (const auto& [button, name] : known) {
        if (buttons.testFlag(button)) {
            names.append(QString::fromLatin1(name));
        }
    }
    return names;
}

DialogRecorder::DialogRecorder()
{
    // The earlier handler is kept so that the destructor can put it back; nested recorders
    // therefore have to be destroyed in reverse order of creation.
    m_previous = core::dialogs::set_handler(this);
}

DialogRecorder::~DialogRecorder()
{
    core::dialogs::set_handler(m_previous);
}

// Answers are used first in, first out, one per request, and are not matched to the kind of
// dialog. A path queued before a button goes to the first request even if that is a message.
// Returning the recorder lets calls be chained in the order the dialogs will appear.
DialogRecorder& DialogRecorder::answer(DialogAnswer a)
{
    m_answers.push_back(std::move(a));
    return *this;
}

DialogRecorder& DialogRecorder::answer_button(QMessageBox::StandardButton b)
{
    DialogAnswer a;
    a.button = b;
    return answer(std::move(a));
}

DialogRecorder& DialogRecorder::answer_click(const QString& button_text)
{
    DialogAnswer a;
    a.button_text = button_text;
    return answer(std::move(a));
}

// Both fields are filled so that the same answer serves the single-path dialogs and open_files().
DialogRecorder& DialogRecorder::answer_path(const QString& path)
{
    DialogAnswer a;
    a.path = path;
    a.paths = QStringList{path};
    return answer(std::move(a));
}

DialogRecorder& DialogRecorder::answer_text(const QString& text)
{
    DialogAnswer a;
    a.text = text;
    return answer(std::move(a));
}

DialogRecorder& DialogRecorder::answer_dialog(std::function<int(QDialog&)> handler)
{
    DialogAnswer a;
    a.on_dialog = std::move(handler);
    return answer(std::move(a));
}

// With no request recorded, it adds a failure and returns an empty request instead of calling
// back() on an empty vector, which would be undefined.
DialogRequest DialogRecorder::last() const
{
    if (m_requests.empty()) {
        ADD_FAILURE() << "no dialog was requested";
        return DialogRequest{};
    }
    return m_requests.back();
}

std::vector<DialogRequest> DialogRecorder::with_icon(QMessageBox::Icon icon) const
{
    std::vector<DialogRequest> out;
    for (const auto& r : m_requests) {
        // File, folder and text requests also carry NoIcon, so the kind is checked too; otherwise
        // asking for NoIcon would return them as well.
        if ((r.kind == DialogRequest::Kind::Message || r.kind == DialogRequest::Kind::MessageBox) && r.icon == icon) {
            out.push_back(r);
        }
    }
    return out;
}

// Case-sensitive, and looks at title and text only: the informative and detailed texts of a
// message box are not searched.
bool DialogRecorder::has_text(const QString& fragment) const
{
    for (const auto& r : m_requests) {
        if (r.text.contains(fragment) || r.title.contains(fragment)) {
            return true;
        }
    }
    return false;
}

// Moves the oldest answer out and drops it from the queue. When the queue is empty, `out` keeps
// its default values and the caller chooses its own fallback.
bool DialogRecorder::take(DialogAnswer& out)
{
    if (m_answers.empty()) {
        return false;
    }
    out = std::move(m_answers.front());
    m_answers.pop_front();
    return true;
}

QMessageBox::StandardButton DialogRecorder::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Message;
    r.icon = icon;
    r.title = title;
    r.text = text;
    r.buttons = standard_button_names(buttons);
    m_requests.push_back(r);
    DialogAnswer a;
    // take() runs first, so an answer without a button is still used up. The fallback is the
    // default button, then Ok if offered, then NoButton: an unscripted Yes/No question with
    // default No returns No.
    if (take(a) && a.button != QMessageBox::NoButton) {
        return a.button;
    }
    if (default_button != QMessageBox::NoButton) {
        return default_button;
    }
    return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
}

// The box is never executed: its state is recorded, then the scripted button is clicked so that
// the box's own signals fire. Without an answer the box is left untouched.
void DialogRecorder::message_box(QMessageBox& box)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageBox;
    r.icon = box.icon();
    r.title = box.windowTitle();
    r.text = box.text();
    r.informative_text = box.informativeText();
    r.detailed_text = box.detailedText();
    r.text_format = box.textFormat();
    for (QAbstractButton* b : box.buttons()) {
        // These are the visible texts, with any '&' kept, whereas message() records the names of
        // the standard buttons.
        r.buttons.append(b->text());
    }
    m_requests.push_back(r);
    DialogAnswer a;
    if (!take(a)) {
        return;
    }
    QAbstractButton* target = nullptr;
    if (!a.button_text.isEmpty()) {
        for (QAbstractButton* b : box.buttons()) {
            QString plain = b->text();
            // A button labelled "&Save" can be scripted as "Save" or "&Save".
            plain.remove(QLatin1Char('&'));
            if (b->text() == a.button_text || plain == a.button_text) {
                target = b;
                break;
            }
        }
    } else if (a.button != QMessageBox::NoButton) {
        // Gives null when the box lacks that standard button, which ends in the failure below.
        target = box.button(a.button);
    }
    if (target) {
        target->click();
    } else {
        ADD_FAILURE() << "the scripted button is not in the box: " << a.button_text.toStdString();
    }
}

QString DialogRecorder::open_file(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    // The request is filled by position, here and in the methods below, so a change to the field
    // order of DialogRequest must be carried into each of these lists. An unscripted call returns
    // an empty string, as a cancelled Qt file dialog does.
    m_requests.push_back(
        {DialogRequest::Kind::OpenFile, QMessageBox::NoIcon, caption, {}, {}, dir, filter, {}, {}, {}});
    DialogAnswer a;
    return take(a) ? a.path : QString();
}

QStringList DialogRecorder::open_files(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    m_requests.push_back(
        {DialogRequest::Kind::OpenFiles, QMessageBox::NoIcon, caption, {}, {}, dir, filter, {}, {}, {}});
    DialogAnswer a;
    return take(a) ? a.paths : QStringList();
}

QString DialogRecorder::save_file(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    m_requests.push_back(
        {DialogRequest::Kind::SaveFile, QMessageBox::NoIcon, caption, {}, {}, dir, filter, {}, {}, {}});
    DialogAnswer a;
    return take(a) ? a.path : QString();
}

QString DialogRecorder::existing_directory(QWidget*, const QString& caption, const QString& dir)
{
    m_requests.push_back({DialogRequest::Kind::Directory, QMessageBox::NoIcon, caption, {}, {}, dir, {}, {}, {}, {}});
    DialogAnswer a;
    return take(a) ? a.path : QString();
}

// The label is recorded as the request's text, so has_text() finds it. The last argument is
// neither recorded nor returned.
QString DialogRecorder::text_input(QWidget*, const QString& title, const QString& label, const QString&)
{
    m_requests.push_back({DialogRequest::Kind::Text, QMessageBox::NoIcon, title, label, {}, {}, {}, {}, {}, {}});
    DialogAnswer a;
    return take(a) ? a.text : QString();
}

// Does not start the dialog's event loop. An `on_dialog` callback gets the live dialog to fill in
// or click, and the number it returns becomes the result; without one, `dialog_result` is used.
int DialogRecorder::run(QDialog& dialog)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Dialog;
    r.title = dialog.windowTitle();
    r.dialog_class = QString::fromLatin1(dialog.metaObject()->className());
    m_requests.push_back(r);
    DialogAnswer a;
    if (!take(a)) {
        // An unscripted dialog counts as cancelled, and reject() also emits the signals its
        // listeners may wait for.
        dialog.reject();
        return QDialog::Rejected;
    }
    const int result = a.on_dialog ? a.on_dialog(dialog) : a.dialog_result;
    // Keeps dialog.result() equal to the returned value, even if the callback has called accept()
    // or reject() itself.
    dialog.setResult(result);
    return result;
}

bool DialogRecorder::open_url(const QUrl& url)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Url;
    r.text = url.toString();
    // A local file's path is also kept in `dir`, so tests can compare it without parsing the URL;
    // other addresses leave it empty.
    r.dir = url.isLocalFile() ? url.toLocalFile() : QString();
    m_requests.push_back(r);
    DialogAnswer a;
    // Nothing is launched; an unscripted request reports success.
    return take(a) ? a.opened : true;
}

namespace
{

// ADD_FAILURE does not stop the test, so each caller below still has to return something to the
// code that asked.
void fail_unexpected(const QString& what, const QString& title, const QString& text)
{
    ADD_FAILURE() << "unexpected " << what.toStdString() << ": \"" << title.toStdString() << "\" "
                  << text.toStdString();
}

} // namespace

QMessageBox::StandardButton FailingDialogHandler::message(QWidget*, QMessageBox::Icon, const QString& title,
                                                          const QString& text, QMessageBox::StandardButtons,
                                                          QMessageBox::StandardButton)
{
    fail_unexpected(QStringLiteral("message box"), title, text);
    // The default button is ignored on purpose of the return value: NoButton confirms nothing.
    return QMessageBox::NoButton;
}

void FailingDialogHandler::message_box(QMessageBox& box)
{
    fail_unexpected(QStringLiteral("message box"), box.windowTitle(), box.text());
}

QString FailingDialogHandler::open_file(QWidget*, const QString& caption, const QString&, const QString&)
{
    fail_unexpected(QStringLiteral("file dialog"), caption, {});
    return {};
}

QStringList FailingDialogHandler::open_files(QWidget*, const QString& caption, const QString&, const QString&)
{
    fail_unexpected(QStringLiteral("file dialog"), caption, {});
    return {};
}

QString FailingDialogHandler::save_file(QWidget*, const QString& caption, const QString&, const QString&)
{
    fail_unexpected(QStringLiteral("file dialog"), caption, {});
    return {};
}

QString FailingDialogHandler::existing_directory(QWidget*, const QString& caption, const QString&)
{
    fail_unexpected(QStringLiteral("folder dialog"), caption, {});
    return {};
}

QString FailingDialogHandler::text_input(QWidget*, const QString& title, const QString& label, const QString&)
{
    fail_unexpected(QStringLiteral("text prompt"), title, label);
    return {};
}

int FailingDialogHandler::run(QDialog& dialog)
{
    fail_unexpected(QStringLiteral("dialog"), dialog.windowTitle(),
                    QString::fromLatin1(dialog.metaObject()->className()));
    // Only the return value says rejected; the dialog itself is not closed and emits no signal.
    return QDialog::Rejected;
}

bool FailingDialogHandler::open_url(const QUrl& url)
{
    fail_unexpected(QStringLiteral("address opened"), url.toString(), {});
    return false;
}

} // namespace testing_support
