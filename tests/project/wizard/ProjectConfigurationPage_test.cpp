/*
 * Drives the wizard's CSV import page through its real child widgets and checks what the user is
 * told, whether the page lets go and which data it hands on. A test builds a CsvPage, ticks the
 * box to enable the field and button, fills in a path by typing or picking, then calls
 * validatePage() while a DialogRecorder collects the message boxes. The two ways in differ: a
 * picked file is read and judged at once, and that verdict is kept, while typed text is only
 * checked for being there at the end.
 */
#include "project/wizard/ProjectConfigurationPage.h"

#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

struct CsvPage
{
    project::ProjectConfigurationPage page;
    // The widgets are looked up by object name, so a renamed widget gives a null pointer here and
    // the tests dereference it. Members are initialised in declaration order, so page has to stay
    // above these pointers.
    QCheckBox* check = page.findChild<QCheckBox*>(QStringLiteral("csv_import_check"));
    QLineEdit* file = page.findChild<QLineEdit*>(QStringLiteral("csv_file_edit"));
    QPushButton* browse = page.findChild<QPushButton*>(QStringLiteral("csv_browse_button"));
    QLabel* feedback = page.findChild<QLabel*>(QStringLiteral("csv_feedback"));

    // Picks `path` through the "Browse..." button.
    void pick(const QString& path)
    {
        DialogRecorder rec;
        // The answer must be queued before click(), which runs the chooser and the page's reaction
        // to it before it returns.
        rec.answer_path(path);
        browse->click();
        EXPECT_EQ(rec.last().title, QStringLiteral("Select CSV File"));
        EXPECT_EQ(rec.last().filter, QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    }
};

} // namespace

TEST(ProjectConfigurationPage, UntickedItFinishesSilentlyAndAsksForNoImport)
{
    CsvPage p;
    EXPECT_EQ(p.page.title(), QStringLiteral("Project Configuration"));
    EXPECT_FALSE(p.file->isEnabled());
    EXPECT_FALSE(p.browse->isEnabled());
    // isHidden() asks for the label's own flag. isVisible() would be false in any case, because
    // the page is never shown.
    EXPECT_TRUE(p.feedback->isHidden());
    // setText() works on a disabled field too, so the page now holds a path that it has to ignore:
    // csv_file stays empty as long as the box is unticked.
    p.file->setText(QStringLiteral("typed.csv"));
    DialogRecorder rec;
    EXPECT_TRUE(p.page.validatePage());
    EXPECT_EQ(rec.count(), 0u);
    const project::CsvData data = p.page.get_csv_data();
    EXPECT_FALSE(data.import_csv);
    EXPECT_FALSE(data.csv_file.has_value());
}

TEST(ProjectConfigurationPage, FinishRefusesAMissingFileAndPassesATypedExistingOne)
{
    TempProject folder;
    folder.write(QStringLiteral("shots.csv"), project_test::shots_csv({QStringLiteral("A")}));
    struct Case
    {
        const char* name;
        QString typed;
        bool passes;
        QString title, text;
    };
    // The text is trimmed before it is judged. Three spaces therefore count as no file at all, not
    // as a missing one, and a real path with spaces around it passes.
    const std::vector<Case> cases{
        {"empty", QStringLiteral("   "), false, QStringLiteral("CSV Required"),
         QStringLiteral("Please select a CSV file or uncheck CSV import.")},
        {"missing", folder.file(QStringLiteral("nope.csv")), false, QStringLiteral("CSV Not Found"),
         QStringLiteral("The selected CSV file does not exist.")},
        {"typed, never picked",
         QStringLiteral("  ") + folder.file(QStringLiteral("shots.csv")) + QStringLiteral(" "),
         true,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvPage p;
        p.check->setChecked(true);
        EXPECT_TRUE(p.file->isEnabled() && p.browse->isEnabled());
        p.file->setText(c.typed);
        DialogRecorder rec;
        EXPECT_EQ(p.page.validatePage(), c.passes);
        if (c.passes) {
            EXPECT_EQ(rec.count(), 0u);
            // The path comes back without the two spaces before it and the one after. An empty
            // csv_file would compare unequal and fail here without throwing.
            EXPECT_EQ(p.page.get_csv_data().csv_file, folder.file(QStringLiteral("shots.csv")));
        } else {
            // Stops the test before last() is asked of a recorder that may hold nothing.
            ASSERT_EQ(rec.count(), 1u);
            EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
            EXPECT_EQ(rec.last().title, c.title);
            EXPECT_EQ(rec.last().text, c.text);
        }
    }
}

TEST(ProjectConfigurationPage, APickedFileIsJudgedAndAFailedOneIsAskedAboutAtFinish)
{
    TempProject folder;
    folder.write(QStringLiteral("good.csv"), project_test::shots_csv({QStringLiteral("A")}));
    // The row has a value for each of its ten columns, so the absent video_prompt column is the
    // only thing left to complain about.
    folder.write(QStringLiteral("no_prompt.csv"),
                 "order_number,shot_name,section,description,image_prompt,"
                 "colour_scheme_image,time_of_day,location,country,year\n1,A,s,d,p,c,t,l,n,y\n");
    folder.write(QStringLiteral("header_only.csv"), project_test::shots_csv({}));
    {
        CsvPage p;
        p.check->setChecked(true);
        p.pick(folder.file(QStringLiteral("good.csv")));
        EXPECT_FALSE(p.feedback->isHidden());
        EXPECT_EQ(p.feedback->text(), QStringLiteral("✓ CSV file has all required columns"));
        EXPECT_EQ(p.feedback->styleSheet(), QStringLiteral("color: #00aa00;"));
        // A failing file's path typed afterwards is not judged: no question.
        p.file->setText(folder.file(QStringLiteral("no_prompt.csv")));
        // Created after pick(), which has its own recorder, so a count of zero speaks for
        // validatePage() alone.
        DialogRecorder rec;
        EXPECT_TRUE(p.page.validatePage());
        EXPECT_EQ(rec.count(), 0u);
    }
    {
        CsvPage p;
        p.check->setChecked(true);
        p.pick(folder.file(QStringLiteral("header_only.csv")));
        EXPECT_EQ(p.feedback->text(), QStringLiteral("✗ CSV file contains no data rows"));
    }
    CsvPage p;
    p.check->setChecked(true);
    p.pick(folder.file(QStringLiteral("no_prompt.csv")));
    EXPECT_EQ(p.feedback->text(), QStringLiteral("✗ Missing required columns: video_prompt"));
    EXPECT_EQ(p.feedback->styleSheet(), QStringLiteral("color: #ff6600;"));
    // A good file typed over it: the failed verdict stays and is still asked about.
    p.file->setText(folder.file(QStringLiteral("good.csv")));
    // Both answers go to the same page. No comes first, so the second round also shows that a
    // refusal does not use up the failed verdict: the question returns, and Yes lets the page
    // pass.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        DialogRecorder rec;
        rec.answer_button(answer);
        EXPECT_EQ(p.page.validatePage(), answer == QMessageBox::Yes);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Question);
        EXPECT_EQ(rec.last().title, QStringLiteral("CSV Validation Failed"));
        EXPECT_EQ(rec.last().text,
                  QStringLiteral("CSV file validation failed. Continue anyway?\nThis may cause import errors."));
    }
}

TEST(ProjectConfigurationPage, UntickingEmptiesTheFieldAndACancelledChooserChangesNothing)
{
    CsvPage p;
    p.check->setChecked(true);
    // Picking a path with nothing behind it makes the read fail but still fills the field and
    // shows the label, which gives the cancelled chooser below something to disturb.
    p.pick(QStringLiteral("/no/such/file.csv"));
    EXPECT_TRUE(p.feedback->text().startsWith(QStringLiteral("✗ Error reading CSV file: ")));
    {
        // With no path queued, the recorder behaves like a chooser that was closed without a
        // choice.
        DialogRecorder rec;
        p.browse->click(); // cancelled
    }
    EXPECT_EQ(p.file->text(), QStringLiteral("/no/such/file.csv"));
    EXPECT_FALSE(p.feedback->isHidden());
    p.check->setChecked(false);
    // Ticking again shows that the path was really dropped, and not merely ignored while the box
    // was off.
    p.check->setChecked(true);
    EXPECT_EQ(p.file->text(), QString());
    EXPECT_TRUE(p.feedback->isHidden());
}
