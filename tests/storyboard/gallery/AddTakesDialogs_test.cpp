/*
 * Runs the image and the video add-takes dialogs through the same checks, using their common base
 * class. kind_cases pairs a factory for each dialog with the texts expected of it, and the tests
 * loop over those pairs. Each test works on a temporary project with one shot and no takes, drives
 * the dialog through its buttons or direct calls, and then reads the status label. The failure
 * tests also compare the media tree before and after, to show that nothing was made.
 */
#include "storyboard/images/AddImageTakeDialog.h"
#include "storyboard/videos/AddTakeDialog.h"
#include "tests/support/project_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The image and the video add-takes dialogs share one form and one flow; each kind keeps its own
// texts, which the cases below hold both kinds to.
namespace
{

// One dialog kind: how to build it and the texts that differ from the other kind. The title,
// header and explanation are compared whole, while numbering_failure is only the start of a status
// that goes on with the reason.
struct KindCase
{
    const char* kind;
    std::function<std::unique_ptr<storyboard::AddTakesDialogBase>(const QString& name, std::optional<qint64> id,
                                                                  const QString& project)>
        make;
    QString title;
    QString header;
    QString explanation;
    QString numbering_failure;
};

// Gives both dialog classes one function signature that returns the base type, so that either can
// be stored in KindCase::make.
template <typename Dialog>
std::unique_ptr<storyboard::AddTakesDialogBase> make_dialog(const QString& name, std::optional<qint64> id,
                                                            const QString& project)
{
    return std::make_unique<Dialog>(name, id, project);
}

const std::vector<KindCase>& kind_cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid in the loops. The titles contain "Hero", so the tests must pass that name to make.
    static const std::vector<KindCase> cases{
        {"images", make_dialog<storyboard::AddImageTakeDialog>, QStringLiteral("Add New Image Takes - Hero"),
         QStringLiteral("Add New Image Takes for Hero"),
         QStringLiteral("Enter the number of new image takes to add. Each take will include a base image file "
                        "(.png)."),
         QStringLiteral("❌ Error getting latest take number: ")},
        {"videos", make_dialog<storyboard::AddTakeDialog>, QStringLiteral("Add New Takes - Hero"),
         QStringLiteral("Add New Takes for Hero"),
         QStringLiteral("Enter the number of new takes to add. Each take will include both a base image and final "
                        "video file."),
         QStringLiteral("❌ Error getting latest take numbers: ")},
    };
    return cases;
}

QStringList label_texts(const QDialog& dialog)
{
    QStringList texts;
    // Only labels placed directly on the dialog count; labels inside its child widgets would
    // otherwise join the list.
    for (const QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        texts << label->text();
    }
    return texts;
}

// Leaves the project without take rows, but the takes table itself exists: one test drops it and
// another counts its rows.
testing_support::ProjectFixtureOptions without_takes()
{
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    return options;
}

} // namespace

TEST(AddTakesDialogs, EachKindBuildsTheSameFormWithItsOwnTexts)
{
    testing_support::TestProject project(1, without_takes());
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.kind);
        const auto dialog = c.make(QStringLiteral("Hero"), project.ids().front(), project.path());
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->size(), QSize(400, 200));
        // Compares as an ordered list, so an extra, missing or moved label fails as well as a
        // changed text.
        EXPECT_EQ(label_texts(*dialog),
                  (QStringList{c.header, c.explanation, QStringLiteral("Number of new takes:"), QString()}));
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        // This search covers nested widgets too, so the dialog may hold no push button besides
        // these two, with add before cancel.
        EXPECT_EQ(buttons, (QList<QPushButton*>{dialog->add_button(), dialog->cancel_button()}));
        EXPECT_EQ(dialog->add_button()->text(), QStringLiteral("Add Takes"));
        EXPECT_EQ(dialog->cancel_button()->text(), QStringLiteral("Cancel"));
        const QSpinBox* count = dialog->number_input();
        EXPECT_EQ(std::make_tuple(count->minimum(), count->maximum(), count->value()), std::make_tuple(1, 100, 1));
        dialog->cancel_button()->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}

TEST(AddTakesDialogs, AFailedCountNamesItsKindAndMakesNothing)
{
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.kind);
        // Each kind needs its own project, because dropping the table spoils it for the next
        // round.
        testing_support::TestProject project(1, without_takes());
        const qint64 shot = project.ids().front();
        // The shot is there, the takes table is not: the count fails after the shot check.
        project.exec(QStringLiteral("DROP TABLE takes"));
        const QStringList before = project.media_tree();
        const auto dialog = c.make(QStringLiteral("Hero"), shot, project.path());
        // The click runs the whole flow before it returns, so the status can be read at once
        // without an event loop.
        dialog->add_button()->click();
        const QString status = dialog->status_label()->text();
        EXPECT_TRUE(status.startsWith(c.numbering_failure)) << status.toStdString();
        // Neither expected prefix contains the word "takes", so it has to come from the reason
        // that follows and names the missing table.
        EXPECT_TRUE(status.contains(QStringLiteral("takes"))) << status.toStdString();
        EXPECT_EQ(project.media_tree(), before);
    }
}

TEST(AddTakesDialogs, WithoutAShotIdTheCountStartsAfterZeroAndNoFileIsMade)
{
    // Both kinds can share one project, since neither is expected to change it.
    testing_support::TestProject project(1, without_takes());
    const QStringList before = project.media_tree();
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.kind);
        const auto dialog = c.make(QStringLiteral("Hero"), std::nullopt, project.path());
        // Without an id the count gives 0 rather than no value, and the status label carries the
        // message.
        EXPECT_EQ(dialog->get_latest_take_number(), std::optional<int>(0));
        EXPECT_EQ(dialog->status_label()->text(), QStringLiteral("❌ Could not determine shot ID for querying"));
        // Called directly with take numbers 1 and 2, so creation has to refuse the missing id by
        // itself.
        EXPECT_FALSE(dialog->create_takes({1, 2}));
        EXPECT_EQ(dialog->status_label()->text(), QStringLiteral("❌ Could not determine shot ID for folder creation"));
        EXPECT_EQ(project.media_tree(), before);
    }
}

TEST(AddTakesDialogs, ATakeAtTheLargestNumberRefusesTheCountAndMakesNothing)
{
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.kind);
        testing_support::TestProject project(1, without_takes());
        const qint64 shot = project.ids().front();
        // A file of the shot folder numbered at the largest take number: the next number would wrap.
        project.write(QStringLiteral("media/%1/base_2147483647.png").arg(shot), QByteArray());
        // Both kinds of file get the number, so each dialog meets it. The files are empty: the
        // number is only in their names.
        project.write(QStringLiteral("media/%1/video_2147483647.mp4").arg(shot), QByteArray());
        const QStringList before = project.media_tree();
        const auto dialog = c.make(QStringLiteral("Hero"), shot, project.path());
        // Two takes after 2147483647 would start at 2147483648, one more than a signed 32-bit
        // integer can hold.
        dialog->number_input()->setValue(2);
        dialog->add_button()->click();
        const QString status = dialog->status_label()->text();
        // Only the two ends of the status are checked, because the words between them may differ
        // by kind.
        EXPECT_TRUE(status.endsWith(
            QStringLiteral(": Cannot number 2 new take(s) after take 2147483647: take numbers end at 2147483647")))
            << status.toStdString();
        EXPECT_TRUE(status.startsWith(QStringLiteral("❌ Error adding "))) << status.toStdString();
        // The refusal leaves the button usable, so another try is possible in the same dialog.
        EXPECT_TRUE(dialog->add_button()->isEnabled());
        EXPECT_EQ(project.media_tree(), before);
        EXPECT_EQ(project.count(QStringLiteral("SELECT COUNT(*) FROM takes")), 0);
    }
}
