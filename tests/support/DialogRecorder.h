#pragma once

#include "core/base/dialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace testing_support
{

struct DialogRequest
{
    enum class Kind {
        Message,    // critical / warning / information / question
        MessageBox, // a prepared QMessageBox with added buttons
        OpenFile,
        OpenFiles,
        SaveFile,
        Directory,
        Text,
        Dialog, // one of our own modal dialogs
        Url,    // an address handed to the desktop (text: the address, dir: its local path)
    };
    Kind kind = Kind::Message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;       // box title or picker caption
    QString text;        // box text, or the label of a text prompt
    QStringList buttons; // standard button names ("Yes", "No") or the texts of a box's buttons
    QString dir;
    QString filter;
    QString dialog_class;                      // class name of a dialog run through run_dialog
    QString informative_text;                  // a prepared box's informative text
    QString detailed_text;                     // a prepared box's detailed text (behind its details button)
    Qt::TextFormat text_format = Qt::AutoText; // a prepared box's format of its text
};

struct DialogAnswer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton; // Message; also a standard button of a MessageBox
    QString button_text;                                        // MessageBox: the button to click, by its text
    QString path;                                               // OpenFile, SaveFile, Directory
    QStringList paths;                                          // OpenFiles
    QString text;                                               // Text (a null QString cancels)
    std::function<int(QDialog&)> on_dialog;                     // Dialog: may fill the dialog, returns the result
    int dialog_result = QDialog::Rejected;                      // Dialog without on_dialog
    bool opened = true;                                         // Url: whether a program could be started
};

// Replaces the dialog seam for its lifetime: records every request and answers from a queue.
// Without a scripted answer a message returns its default button (else Ok, else NoButton),
// pickers return nothing, dialogs are rejected and an address counts as opened.
class DialogRecorder final : public core::dialogs::Handler
{
public:
    DialogRecorder();
    ~DialogRecorder() override;
    Q_DISABLE_COPY_MOVE(DialogRecorder)

    DialogRecorder& answer(DialogAnswer a);
    DialogRecorder& answer_button(QMessageBox::StandardButton b);
    DialogRecorder& answer_click(const QString& button_text);
    DialogRecorder& answer_path(const QString& path);
    DialogRecorder& answer_text(const QString& text);
    DialogRecorder& answer_dialog(std::function<int(QDialog&)> handler);

    const std::vector<DialogRequest>& requests() const { return m_requests; }
    size_t count() const { return m_requests.size(); }
    // The last request; fails the test when there is none.
    DialogRequest last() const;
    // Requests of one kind of box, by icon.
    std::vector<DialogRequest> with_icon(QMessageBox::Icon icon) const;
    bool has_text(const QString& fragment) const;
    void clear() { m_requests.clear(); }

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    void message_box(QMessageBox& box) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text) override;
    int run(QDialog& dialog) override;
    bool open_url(const QUrl& url) override;

private:
    bool take(DialogAnswer& out);

    core::dialogs::Handler* m_previous = nullptr;
    std::vector<DialogRequest> m_requests;
    std::deque<DialogAnswer> m_answers;
};

// The push button of `dialog` showing `text`; fails the test and gives nullptr when there is none.
QPushButton* push_button(const QWidget& dialog, const QString& text);

// Names of the standard buttons in a set, in Qt's order ("Ok", "Yes", "No", ...).
QStringList standard_button_names(QMessageBox::StandardButtons buttons);

// The handler the test main installs: any dialog that a test did not expect fails that test.
class FailingDialogHandler final : public core::dialogs::Handler
{
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    void message_box(QMessageBox& box) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text) override;
    int run(QDialog& dialog) override;
    bool open_url(const QUrl& url) override;
};

} // namespace testing_support
