/*
 * Exercises the layer through which message boxes, pickers and other dialogs are run. While a
 * DialogRecorder is alive, requests are recorded and answered from a script without blocking; with
 * RealDialogs, real windows open and a watcher acts on them. The lifetime tests rest on the fact
 * that a running dialog has its own event loop, in which the parent, and the dialog with it, can
 * be destroyed before the call returns. The rest pin text formats and the button that stands for a
 * dismissal.
 */
#include "core/base/dialogs.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/live_dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;

TEST(DialogSeam, RecordsBoxesAndAnswersFromTheScript)
{
    DialogRecorder rec;
    rec.answer_button(QMessageBox::No);
    EXPECT_EQ(core::dialogs::question(nullptr, "Confirm", "Delete?"), QMessageBox::No);
    // The one scripted answer was used up by the question, so this box gets its default answer,
    // Ok.
    EXPECT_EQ(core::dialogs::critical(nullptr, "Error", "Broken"), QMessageBox::Ok);
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.requests()[0].icon, QMessageBox::Question);
    EXPECT_EQ(rec.requests()[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Broken"));
}

TEST(DialogSeam, ClicksAnAddedButtonSoClickedButtonTellsTheAnswer)
{
    DialogRecorder rec;
    rec.answer_click("Override");
    core::dialogs::OwnedMessageBox box(QMessageBox::Warning, "Locked", "Project is locked");
    // The button has to be added before the box runs, since the script picks it by its label.
    QPushButton* over = box->addButton("Override", QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    // True means the box still exists after running; only then may it be asked for its clicked
    // button.
    EXPECT_TRUE(core::dialogs::run_message_box(box));
    EXPECT_EQ(box->clickedButton(), over);
    EXPECT_EQ(rec.last().buttons.size(), 2);
}

TEST(DialogSeam, RunsOwnDialogsAndPickersWithoutBlocking)
{
    DialogRecorder rec;
    // The lambda receives the dialog itself, so a test can fill it in as a user would, and what it
    // returns becomes the result of run_dialog.
    rec.answer_path("/tmp/x.csv").answer_dialog([](QDialog& d) {
        d.setProperty("touched", true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(core::dialogs::pick_open_file(nullptr, "Open CSV"), QStringLiteral("/tmp/x.csv"));
    QDialog dialog;
    EXPECT_EQ(core::dialogs::run_dialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.property("touched").toBool());
    EXPECT_EQ(core::dialogs::run_dialog(dialog), QDialog::Rejected); // nothing scripted
    // Qt tells a null string from an empty one, so a caller can tell an unanswered prompt from an
    // empty text.
    EXPECT_TRUE(core::dialogs::get_text(nullptr, "Rename", "Name").isNull());
}

TEST(DialogSeam, RealBoxesShowTheirTextAsItStands)
{
    const QString text = QStringLiteral("Failed to open /films/<b>draft</b>/shots.db");
    // Guards the test itself: Qt's automatic format would take this path for HTML and swallow the
    // tags, so the plain format checked below makes a visible difference.
    ASSERT_TRUE(Qt::mightBeRichText(text));
    const auto box = core::dialogs::build_message_box(nullptr, QMessageBox::Critical, "Error", text,
                                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
}

// A prepared box carries names and paths too: its text stands as written, line breaks included,
// unless its caller makes it rich text on purpose.
TEST(DialogSeam, PreparedBoxesShowTheirTextAsItStandsUnlessMadeRichOnPurpose)
{
    const QString text = QStringLiteral("Project '<b>x</b>' has been created!\n\nLocation: /films/<i>y");
    ASSERT_TRUE(Qt::mightBeRichText(text));
    core::dialogs::OwnedMessageBox plain(QMessageBox::Information, "Project Switched Successfully", text,
                                         QMessageBox::Ok);
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->text(), text);

    core::dialogs::OwnedMessageBox rich(QMessageBox::NoIcon, "Item Details", QString(), QMessageBox::Ok);
    // From here on the text is read as HTML, so a caller that puts names or paths into it has to
    // escape them.
    rich->setTextFormat(Qt::RichText);
    rich->setText(QStringLiteral("<b>Status:</b> ok"));
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
}

TEST(DialogSeam, AParentDeletedWhileItsBoxIsOpenTakesTheBoxAlongAndTheCallerLearnsIt)
{
    // Real boxes are needed, because a scripted answer returns without a box ever being open while
    // the parent goes.
    const testing_support::RealDialogs real;
    using Delete = std::function<void(QWidget*)>;
    // The two ways differ in timing: delete destroys the parent inside the watcher's callback,
    // while deleteLater leaves it to an event loop, so the box is still whole when the callback
    // returns.
    const std::pair<const char*, Delete> ways[] = {
        {"deleted at once", [](QWidget* w) { delete w; }},
        {"deleted later", [](QWidget* w) { w->deleteLater(); }},
    };
    for (const auto& [name, remove] : ways) {
        SCOPED_TRACE(name);
        // A standard box answers as if dismissed.
        QPointer<QWidget> window = new QWidget;
        window->show();
        {
            // The watcher must be in place before the call, which blocks until the box has closed.
            const testing_support::BoxWatcher watcher([&](QMessageBox*) { remove(window); });
            EXPECT_EQ(core::dialogs::warning(window, "Add New Takes", "Go on?", QMessageBox::Ok | QMessageBox::Cancel),
                      QMessageBox::Cancel);
        }
        // A QPointer clears itself when its object is destroyed, so null shows that the parent
        // really went, and nothing is left to delete.
        EXPECT_TRUE(window.isNull());

        // A prepared box reports itself gone.
        window = new QWidget;
        window->show();
        core::dialogs::OwnedMessageBox box(QMessageBox::Warning, "Delete Shots Confirmation", "Delete?",
                                           QMessageBox::NoButton, window);
        box->addButton("Delete", QMessageBox::AcceptRole);
        box->addButton(QMessageBox::Cancel);
        {
            const testing_support::BoxWatcher watcher([&](QMessageBox*) { remove(window); });
            // False tells the caller that the box went with its parent. The holder is null from
            // then on, so asking it for the clicked button would go through a null pointer.
            EXPECT_FALSE(core::dialogs::run_message_box(box));
        }
        EXPECT_EQ(box.get(), nullptr);
        EXPECT_TRUE(window.isNull());
    }
}

TEST(DialogSeam, ADialogWhoseParentGoesWhileItRunsIsDeletedOnceAndTheCallerLearnsIt)
{
    const testing_support::RealDialogs real;
    using Delete = std::function<void(QWidget*)>;
    const std::pair<const char*, Delete> ways[] = {
        {"deleted at once", [](QWidget* w) { delete w; }},
        {"deleted later", [](QWidget* w) { w->deleteLater(); }},
    };
    for (const auto& [name, remove] : ways) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window = new QWidget;
        window->show();
        // The dialog has two owners, the holder and its parent window. When the window deletes it
        // first, the holder has to let go, or the dialog would be deleted twice.
        core::dialogs::Owned<QDialog> dialog(window);
        dialog->setWindowTitle("Select Columns to Search");
        // Starts at a value that neither answer has, so that Rejected, which is 0, can only come
        // from the call.
        int result = -1;
        {
            const testing_support::ModalWatcher watcher([&](QDialog* shown) {
                EXPECT_EQ(shown, dialog.get());
                remove(window);
            });
            result = core::dialogs::run_dialog(dialog);
        }
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(dialog.get(), nullptr);
        EXPECT_TRUE(window.isNull());
    }
    // Still there: the dialog's own answer, and the holder deletes it.
    QWidget window;
    // Watches the dialog from outside the holder, to show that leaving the block deletes it
    // although the parent lives on.
    QPointer<QDialog> kept;
    {
        core::dialogs::Owned<QDialog> dialog(&window);
        kept = dialog.get();
        const testing_support::ModalWatcher watcher([](QDialog* shown) { shown->accept(); });
        EXPECT_EQ(core::dialogs::run_dialog(dialog), QDialog::Accepted);
        EXPECT_NE(dialog.get(), nullptr);
    }
    EXPECT_TRUE(kept.isNull());
    // A deleted child leaves its parent's list, so the window will not delete the dialog again.
    EXPECT_TRUE(window.children().isEmpty());
}

TEST(DialogSeam, ABoxThatGoesUnansweredGivesTheButtonThatDismissesIt)
{
    // Cancel or No dismisses a box that has it, and so does an only button such as Ok. Save with
    // Discard offers no such way out, nor does an empty set, so both give NoButton.
    const std::pair<QMessageBox::StandardButtons, QMessageBox::StandardButton> cases[] = {
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Save | QMessageBox::Discard, QMessageBox::NoButton},
        {QMessageBox::NoButton, QMessageBox::NoButton},
    };
    for (const auto& [buttons, expected] : cases) {
        EXPECT_EQ(core::dialogs::dismissal_button(buttons), expected) << buttons.toInt();
    }
}
