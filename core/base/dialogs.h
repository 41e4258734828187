#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QWidget;

// The one seam through which the program shows message boxes, file pickers, input prompts and
// its own modal dialogs. The real handler shows them; tests install a recorder (tests/support)
// that notes every request and answers from a script, so no test blocks on exec().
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
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    virtual QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // Returns the text, or a null QString when cancelled.
    virtual QString text_input(QWidget* parent, const QString& title, const QString& label,
                               const QString& text) = 0;
    // Runs a modal dialog; returns its result code (QDialog::Accepted or Rejected).
    virtual int run(QDialog& dialog) = 0;
};

// The box the real handler shows for critical/warning/information/question: plain text.
std::unique_ptr<QMessageBox> build_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button);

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

void run_message_box(QMessageBox& box);

QString pick_open_file(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QStringList pick_open_files(QWidget* parent, const QString& caption, const QString& dir = QString(),
                            const QString& filter = QString());
QString pick_save_file(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QString pick_existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString());
QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text = QString());

int run_dialog(QDialog& dialog);

} // namespace core::dialogs
