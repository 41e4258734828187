#include "core/base/dialogs.h"
#include "tests/support/DialogRecorder.h"

#include <QDialog>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;

TEST(DialogSeam, RecordsBoxesAndAnswersFromTheScript)
{
    DialogRecorder rec;
    rec.answer_button(QMessageBox::No);
    EXPECT_EQ(core::dialogs::question(nullptr, "Confirm", "Delete?"), QMessageBox::No);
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
    QMessageBox box(QMessageBox::Warning, "Locked", "Project is locked");
    QPushButton* over = box.addButton("Override", QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    core::dialogs::run_message_box(box);
    EXPECT_EQ(box.clickedButton(), over);
    EXPECT_EQ(rec.last().buttons.size(), 2);
}

TEST(DialogSeam, RunsOwnDialogsAndPickersWithoutBlocking)
{
    DialogRecorder rec;
    rec.answer_path("/tmp/x.csv").answer_dialog([](QDialog& d) {
        d.setProperty("touched", true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(core::dialogs::pick_open_file(nullptr, "Open CSV"), QStringLiteral("/tmp/x.csv"));
    QDialog dialog;
    EXPECT_EQ(core::dialogs::run_dialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.property("touched").toBool());
    EXPECT_EQ(core::dialogs::run_dialog(dialog), QDialog::Rejected); // nothing scripted
    EXPECT_TRUE(core::dialogs::get_text(nullptr, "Rename", "Name").isNull());
}

TEST(DialogSeam, RealBoxesShowTheirTextAsItStands)
{
    const QString text = QStringLiteral("Failed to open /films/<b>draft</b>/shots.db");
    ASSERT_TRUE(Qt::mightBeRichText(text));
    const auto box = core::dialogs::build_message_box(nullptr, QMessageBox::Critical, "Error", text,
                                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
}
