#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

class QUrl;
class QWidget;

// The one seam through which the program shows message boxes, file pickers, input prompts and
// its own modal dialogs, and hands addresses and folders to the desktop (the web browser, the file
// manager). The real handler shows them; tests install a recorder (tests/support)
// that notes every request and answers from a script, so no test blocks on exec().
//
// Message boxes are owned safely: a box lives on the heap, guarded, so that a parent deleted while
// the box is open (its window closed by the program, or an accessibility client pressing the
// window's OK behind the box) takes the box with it and nothing is deleted twice. The standard
// boxes then answer as if dismissed; a prepared box reports itself gone, and its caller returns
// without touching the box or its parent:
//
//     core::dialogs::OwnedMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
//     QPushButton* go = box->addButton(QStringLiteral("Delete"), QMessageBox::AcceptRole);
//     box->addButton(QMessageBox::Cancel);
//     if (!core::dialogs::run_message_box(box) || box->clickedButton() != go) {
//         return; // gone with its parent, or not confirmed
//     }
namespace core::dialogs
{

class Handler
{
public:
    virtual ~Handler() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) = 0;
    // A prepared box (with added buttons); afterwards its clickedButton() tells the answer.
    virtual void message_box(QMessageBox& box) = 0;
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // Returns the text, or a null QString when cancelled.
    virtual QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text) = 0;
    // Runs a modal dialog; returns its result code (QDialog::Accepted or Rejected).
    virtual int run(QDialog& dialog) = 0;
    // Opens an address (a web page, or a folder as a file: URL) with the desktop's program for it;
    // false when none could be started. A handler that does not override it opens nothing.
    virtual bool open_url(const QUrl& url);
};

// A dialog or message box on the heap, owned by its holder unless the widget's parent deletes it
// first (the parent closed while the dialog is open); the holder then finds it gone (get() is null)
// and deletes nothing. A dialog with a parent is held this way, never on the stack: a parent that
// goes during exec() would otherwise delete the stack object a second time. Built on the GUI thread.
//
//     core::dialogs::Owned<AddTakesDialog> dialog(name, project_path, db_path, parent);
//     const int result = core::dialogs::run_dialog(dialog);
//     if (!dialog.get()) {
//         return; // gone with its parent: touch neither
//     }
template <class T> class Owned final
{
public:
    template <class... Args>
    requires std::is_constructible_v<T, Args...>
    explicit Owned(Args&&... args) : m_widget(new T(std::forward<Args>(args)...))
    {
        if constexpr (std::is_base_of_v<QMessageBox, T>) {
            // A box's text carries names, paths and error messages: shown as it stands, line
            // breaks included. A box meant as rich text is set so by its caller, on purpose.
            m_widget->setTextFormat(Qt::PlainText);
        }
    }
    // Takes over a widget made elsewhere (a factory's dialog); null stays null.
    static Owned adopt(T* widget) { return Owned(AdoptTag{}, widget); }
    Owned(Owned&& other) noexcept : m_widget(other.m_widget) { other.m_widget.clear(); }
    ~Owned() { delete m_widget.data(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned& operator=(Owned&&) = delete;

    // Null once the widget went with its parent.
    T* get() const { return m_widget.data(); }
    T* operator->() const { return m_widget.data(); }
    T& operator*() const { return *m_widget; }

private:
    struct AdoptTag
    {
    };
    Owned(AdoptTag, T* widget) : m_widget(widget) {}

    QPointer<T> m_widget;
};

// (icon, title, text, buttons = NoButton, parent = nullptr), as QMessageBox takes them. Its text
// is plain text unless the caller sets Qt::RichText.
using OwnedMessageBox = Owned<QMessageBox>;

// The box the real handler shows for critical/warning/information/question: plain text.
OwnedMessageBox build_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button);

// The answer of a standard box that went with its parent before it was answered: the button that
// dismisses it (Cancel, else No, else Abort, else Close, else the only button), else NoButton.
QMessageBox::StandardButton dismissal_button(QMessageBox::StandardButtons buttons);

// Installs a handler (nullptr restores the real one); returns the previous handler.
Handler* set_handler(Handler* handler);
Handler& handler();

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// Shows a prepared box. True when the box is still there afterwards (its clickedButton() tells the
// answer); false when it went with its parent, and the caller must return at once.
bool run_message_box(OwnedMessageBox& box);

QString pick_open_file(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QStringList pick_open_files(QWidget* parent, const QString& caption, const QString& dir = QString(),
                            const QString& filter = QString());
QString pick_save_file(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QString pick_existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString());
QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text = QString());

// Opens the address through the desktop (QDesktopServices: the web browser, the file manager);
// never through a shell. False when nothing could be started.
bool open_url(const QUrl& url);

// Runs a modal dialog through the handler and returns its result code. A dialog with a parent goes
// through the Owned overload; a parentless one may live on the stack.
int run_dialog(QDialog& dialog);

// The result code, or QDialog::Rejected when the dialog went with its parent while it was open;
// the caller then finds dialog.get() null and returns without touching the dialog or its parent.
template <class T> int run_dialog(Owned<T>& dialog)
{
    if (!dialog.get()) {
        return QDialog::Rejected;
    }
    const int result = run_dialog(static_cast<QDialog&>(*dialog));
    return dialog.get() ? result : int(QDialog::Rejected);
}

} // namespace core::dialogs
