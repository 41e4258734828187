// Message boxes of the shots module whose parent goes while they are open: the editor closed
// behind its viewer warning, a creation dialog's box, the deletion confirmation of a closing page.
#include "core/base/app_paths.h"
#include "shots/bulk/shot_deletion.h"
#include "shots/creation/AddShotDialog.h"
#include "shots/creation/AddTakesDialog.h"
#include "shots/creation/plain_message.h"
#include "shots/details/ShotDetailsDialog.h"
#include "shots/details/ShotDetailsWidget.h"
#include "tests/shots/details/details_fixture.h"
#include "tests/support/live_dialogs.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"
#include "ui/viewers/floating_viewers.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::BoxWatcher;
using testing_support::RealDialogs;

// The warning box is opened from inside the row's own double-click handling, so the editor, the
// row and the widget are destroyed while that handling is still on the call stack. A clean end
// means nothing of theirs is used once the box returns.
TEST(MessageBoxParents, ClosingTheEditorWhileItsViewerWarningIsOpenEndsCleanly)
{
    details_testing::Project project;
    const qint64 id = project.add_shot(QStringLiteral("Clip"), 1);
    project.write_png("media/1/video_01.png"); // the preview comes from the sidecar: no frame reader runs
    project.dir().write("media/1/video_01.mp4", "not empty");
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    QWidget page;
    // The dialog lives on the heap because it deletes itself after finishing once it has been
    // shown with a parent; the QPointer turns null at that moment and makes the deletion visible.
    QPointer<shots::ShotDetailsDialog> dialog = new shots::ShotDetailsDialog(project.path(), id);
    ui::FloatingViewers viewers;
    // The exception's text becomes the tail of the warning, so the player has to throw here rather
    // than merely return false, which would open no box.
    viewers.video_player = [](const QString&, const QString&) -> bool { throw std::runtime_error("no display"); };
    dialog->shot_details_widget()->set_floating_viewers(viewers);
    dialog->show_dialog(&page);
    // A plain pointer that dangles once the dialog goes, so it must not be used after the double
    // click has been sent.
    QWidget* row = dialog->shot_details_widget()->videos_layout()->itemAt(0)->widget();
    QString shown;
    {
        const RealDialogs real;
        const BoxWatcher watcher([&](QMessageBox* box) {
            shown = box->text();
            dialog->ok_button()->click(); // reached behind the box by a keyboard or accessibility client
        });
        // The global position is worked out while the row still exists; sendEvent is synchronous
        // and returns only after the box has closed.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), row->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    }
    // An empty text here would mean that no box opened and that the test had not exercised the
    // case at all.
    EXPECT_EQ(shown, QStringLiteral("Could not play video: no display"));
    EXPECT_TRUE(dialog.isNull());
    // Finishing the editor stores its window size in the application's config.json, which later
    // tests would otherwise read.
    QFile::remove(core::app_file("config.json"));
}

// Cancel is the answer a dismissed box gives, so a caller that goes on only after Ok stops when
// the parent has gone.
TEST(MessageBoxParents, APlainMessageWhoseParentGoesAnswersAsDismissed)
{
    QPointer<QWidget> parent = new QWidget;
    parent->show();
    const RealDialogs real;
    // deleteLater lets the box's own event loop delete the parent, so it disappears while the call
    // below is still waiting for an answer.
    const BoxWatcher watcher([&](QMessageBox*) { parent->deleteLater(); });
    EXPECT_EQ(shots::show_plain_message(parent, QMessageBox::Warning, QStringLiteral("Add New Takes"),
                                        QStringLiteral("Go on?"), QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Cancel);
    EXPECT_TRUE(parent.isNull());
}

// Losing the page counts as a refusal: the shot stays in the database and none of the page's hooks
// runs for a page that no longer exists.
TEST(MessageBoxParents, APageClosedDuringTheDeletionConfirmationDeletesNothing)
{
    testing_support::TestProject p;
    const qint64 a = p.add_shot(QStringLiteral("a"), 1);
    auto table = testing_support::make_shots_table({{QString::number(a), QStringLiteral("a")}});
    testing_support::select_rows(*table, {0});
    QPointer<QWidget> page = new QWidget;
    page->show();
    QStringList events;
    shots::PageHooks hooks;
    // Both hooks write to one list, so a single emptiness check covers the event message and the
    // reload.
    hooks.update_event_info = [&events](const QString& m, const QString&) { events << m; };
    hooks.load_initial_data = [&events] { events << QStringLiteral("reload"); };
    {
        const RealDialogs real;
        const BoxWatcher watcher([&](QMessageBox*) { page->deleteLater(); });
        shots::delete_shots(page, p.path(), p.db(), table.get(), hooks);
    }
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(p.count(QStringLiteral("SELECT COUNT(*) FROM shots")), 1);
}

// Here the data is written before the box opens. The new rows therefore stay, and only the dialog
// and its page go.
TEST(MessageBoxParents, ACreationDialogThatGoesWhileItsSuccessBoxIsOpenIsNotTouchedAgain)
{
    testing_support::TestProject p;
    const qint64 a = p.add_shot(QStringLiteral("a"), 1);
    const RealDialogs real;
    {
        SCOPED_TRACE("add shot");
        QPointer<QWidget> page = new QWidget;
        page->show();
        // The dialog is a child of the page, so deleting the page takes the dialog with it while
        // submit_new_shot is still running.
        QPointer<shots::AddShotDialog> dialog =
            new shots::AddShotDialog(QStringLiteral("a"), 1, p.path(), p.db(), page);
        dialog->shot_name_input()->setText(QStringLiteral("b"));
        QString shown;
        {
            const BoxWatcher watcher([&](QMessageBox* box) {
                shown = box->text();
                page->deleteLater(); // the window behind the dialog closes
            });
            dialog->submit_new_shot();
        }
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Successfully added new shot 'b'")));
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(page.isNull());
        // The shot 'a' from the setup and the new 'b'.
        EXPECT_EQ(p.count(QStringLiteral("SELECT COUNT(*) FROM shots")), 2);
    }
    {
        SCOPED_TRACE("add takes");
        QPointer<QWidget> page = new QWidget;
        page->show();
        QString shown;
        // Starts as true so that the false expected below has to come from the handler.
        bool accepted = true;
        {
            // The handler blocks in the form and then in the box, so both watchers have to be in
            // place before it is called: this one fills in and submits the form, the next answers
            // the success box.
            const testing_support::ModalWatcher form([](QDialog* d) {
                auto* takes = qobject_cast<shots::AddTakesDialog*>(d);
                // An ASSERT inside a lambda leaves only the lambda, not the test.
                ASSERT_NE(takes, nullptr);
                takes->num_takes_spinbox()->setValue(2);
                takes->submit_button()->click();
            });
            const BoxWatcher box([&](QMessageBox* b) {
                shown = b->text();
                page->deleteLater();
            });
            accepted = shots::add_new_takes_handler(QStringLiteral("a"), p.path(), p.db(), page);
        }
        EXPECT_EQ(shown, QStringLiteral("Successfully added 2 new take(s) to shot 'a'."));
        // The takes are stored, yet the handler reports false because the dialog was gone before
        // it could be accepted.
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(page.isNull());
        EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(a)),
                  6); // two of each of three kinds
    }
}
