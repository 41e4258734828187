#include "tests/cleanup/page/page_fixture.h"

#include "core/base/database.h"
#include "validation/run/ProjectValidator.h"
#include "validation/schema/DatabaseValidator.h"

#include "tests/support/DialogRecorder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace cleanup;
using cleanup_page_testing::PageSetup;

namespace
{

// What start-up's gate and zepra-check-database ask of a project: the whole validation run passes,
// and so does the schema check (tables, meta keys, a workflow take beside every final video).
::testing::AssertionResult project_is_valid(const QString& project_path)
{
    validation::ProjectValidator validator(project_path);
    if (!validator.validate_project()) {
        return ::testing::AssertionFailure() << validator.validation_errors().join('\n').toStdString();
    }
    const validation::ValidationResult schema =
        validation::DatabaseValidator(core::project_db_path(project_path)).validate_schema();
    if (!schema.passed || !schema.errors.isEmpty()) {
        return ::testing::AssertionFailure() << schema.errors.join('\n').toStdString();
    }
    return ::testing::AssertionSuccess();
}

struct Flow
{
    const char* name;
    std::function<void(const PageSetup&)> prepare;
    void (ZeroedOutTakesPage::*analyse)();
    QStringList gone; // what the removal deletes, relative to the project ("%1", "%2": the two shots' ids)
};

} // namespace

// Each removal flow of the page, run to its end (analysis, confirmation, Yes, removal, analysis
// again), leaves a project that opens: what passed validation before passes it after.
TEST(RemovalFlowsKeepTheProjectValid, EveryFlowLeavesAProjectThatStillValidates)
{
    const Flow flows[] = {
        {"zeroed-out takes with their files",
         [](const PageSetup& s) {
             // Shot 1: its one workflow image, named by its row, is orphaned beside the removable b2.
             s.add_removable_take_and_orphaned_thumbnail();
             // Shot 2: a second zeroed-out video pair beside its placeholders, which goes with both its rows.
             s.project.add_take_with_file(s.shot(1), QStringLiteral("f02"), "final_video",
                                          QStringLiteral("video_02.mp4"), 0);
             s.project.add_take_with_file(s.shot(1), QStringLiteral("w02"), "video_workflow",
                                          QStringLiteral("video_02.png"), 0);
         },
         &ZeroedOutTakesPage::run_zeroed_out_analysis,
         {"media/%1/base_02.png", "media/%1/video_01.png", "media/%2/video_02.mp4", "media/%2/video_02.png"}},
        {"orphaned video PNGs",
         [](const PageSetup& s) {
             // The workflow image, named by its row, is a real picture; its video is gone.
             QFile::remove(s.project.file(s.media(QStringLiteral("video_01.mp4"))));
             s.project.write_png(s.media(QStringLiteral("video_01.png")));
         },
         &ZeroedOutTakesPage::run_orphaned_video_png_analysis,
         {"media/%1/video_01.png"}},
        {"orphaned media folders",
         [](const PageSetup& s) {
             s.project.write(QStringLiteral("media/999/left.png"), 10);
             s.project.write(QStringLiteral("media/characters/Nobody/n.png"), 4);
         },
         &ZeroedOutTakesPage::run_orphaned_folders_analysis,
         {"media/999", "media/characters/Nobody"}},
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.name);
        PageSetup s(2);
        flow.prepare(s);
        ASSERT_TRUE(project_is_valid(s.project.path()));
        (s.page.get()->*flow.analyse)();
        ASSERT_TRUE(s.wait_idle());
        ASSERT_NE(s.page->confirmation_dialog(), nullptr);
        testing_support::DialogRecorder rec;
        rec.answer_button(QMessageBox::Yes);
        s.page->confirmation_dialog()->accept();
        ASSERT_EQ(rec.count(), 1u);
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(s.status().startsWith(QStringLiteral("✅ Successfully removed"))) << s.status().toStdString();
        for (const QString& gone : flow.gone) {
            const QString path = QString(gone)
                                     .replace(QStringLiteral("%1"), QString::number(s.shot(0)))
                                     .replace(QStringLiteral("%2"), QString::number(s.shot(1)));
            EXPECT_FALSE(s.project.exists(path)) << path.toStdString();
        }
        EXPECT_TRUE(project_is_valid(s.project.path()));
    }
}
