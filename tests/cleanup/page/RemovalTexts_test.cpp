/*
 * Checks the wording and counts shown around a removal, using hand-built data with no page, worker
 * or project. An analysis and the two options give a plan; the plan yields the question asked
 * beforehand and, together with the workers' results, the summary shown afterwards. Most
 * expectations compare the full string, so a change to wording, line breaks or counts shows up
 * here. The orphan summary needs no plan, just a count, the errors and a noun.
 */
#include "cleanup/page/removal_texts.h"

#include <gtest/gtest.h>

using namespace cleanup;

namespace
{

// Only the numbers of entries matter to the tests; ids and paths merely have to differ, as in t0,
// t1 and video_00.png, video_01.png. Other fields keep their defaults.
ZeroedOutAnalysis analysis_with(int takes, int pngs)
{
    ZeroedOutAnalysis analysis;
    for (int i = 0; i < takes; ++i) {
        TakeRecord take;
        take.take_id = QStringLiteral("t%1").arg(i);
        analysis.removable_zeroed_takes.push_back(take);
    }
    for (int i = 0; i < pngs; ++i) {
        OrphanedVideoPng png;
        png.file_path = QStringLiteral("/p/media/1/video_0%1.png").arg(i);
        analysis.orphaned_video_pngs.push_back(png);
    }
    return analysis;
}

} // namespace

TEST(ZeroedOutRemovalPlan, ThumbnailsGoOnlyWithTheFilesAndTakesWithEitherOption)
{
    const ZeroedOutAnalysis analysis = analysis_with(2, 1);
    struct Case
    {
        bool files;
        bool database;
        int takes;
        int pngs;
    };
    // Covers all four combinations. Takes go if either option is on, since they have both a file
    // and a row; thumbnails need the files option, so files off and database on gives 2 takes and
    // 0 thumbnails.
    for (const Case c :
         {Case{true, true, 2, 1}, Case{true, false, 2, 1}, Case{false, true, 2, 0}, Case{false, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.files << c.database);
        const ZeroedOutRemovalPlan plan = plan_zeroed_out_removal(analysis, c.files, c.database);
        EXPECT_EQ(plan.take_ids.size(), c.takes);
        EXPECT_EQ(plan.png_paths.size(), c.pngs);
        EXPECT_EQ(plan.remove_files, c.files);
        EXPECT_EQ(plan.remove_rows, c.database);
    }
    // Three thumbnails but no takes, with files off: an option is chosen and the plan is still
    // empty. Callers need empty() to tell this apart from real work.
    EXPECT_TRUE(plan_zeroed_out_removal(analysis_with(0, 3), false, true).empty());
}

TEST(ZeroedOutRemovalQuestion, ListsWhatGoesAndWhatTheOptionsKeep)
{
    const ZeroedOutAnalysis analysis = analysis_with(2, 2);
    EXPECT_EQ(zeroed_out_removal_question(plan_zeroed_out_removal(analysis, true, true)),
              QStringLiteral("Are you sure you want to remove:\n- 2 zeroed-out takes\n- 2 orphaned video thumbnails\n\n"
                             "This will delete the selected files only."));
    // A kind with nothing to remove gets no line at all, rather than a line saying 0.
    EXPECT_EQ(zeroed_out_removal_question(plan_zeroed_out_removal(analysis_with(0, 1), true, true)),
              QStringLiteral("Are you sure you want to remove:\n- 1 orphaned video thumbnails\n\n"
                             "This will delete the selected files only."));
    // The analysis holds 2 thumbnails, but the plan dropped them with the files option, so the
    // question must not mention them.
    EXPECT_EQ(zeroed_out_removal_question(plan_zeroed_out_removal(analysis, false, true)),
              QStringLiteral("Are you sure you want to remove:\n- 2 zeroed-out takes\n\nThis will remove the database "
                             "entries of the selected takes only; their files stay."));
    EXPECT_TRUE(
        zeroed_out_removal_question(plan_zeroed_out_removal(analysis, true, false))
            .endsWith(QStringLiteral("This will delete the selected files only; their database entries stay.")));
}

TEST(ZeroedOutRemovalSummary, CountsBothRemovalsAndReportsTheirErrorsAndARollBack)
{
    const ZeroedOutRemovalPlan both = plan_zeroed_out_removal(analysis_with(3, 2), true, true);
    TakeRemoval takes;
    takes.removed_count = 3;
    PngRemoval pngs;
    pngs.removed_count = 2;
    EXPECT_EQ(zeroed_out_removal_summary(takes, pngs, both),
              QStringLiteral("✅ Successfully removed 5 items (3 takes, 2 orphaned PNGs)."));
    // nullopt stands for a removal that gave no result. It counts as 0 and is not an error in
    // itself.
    EXPECT_EQ(zeroed_out_removal_summary(takes, std::nullopt, both),
              QStringLiteral("✅ Successfully removed 3 items (3 takes, 0 orphaned PNGs)."));

    // The errors are joined in the order files, database, thumbnails: 1 + 1 + 2 = 4. The first
    // three are printed and the fourth becomes "1 more". The counts stay at 5 items, but the check
    // mark goes.
    takes.file_removal_errors = {QStringLiteral("f1")};
    takes.database_removal_errors = {QStringLiteral("d1")};
    pngs.removal_errors = {QStringLiteral("p1"), QStringLiteral("p2")};
    EXPECT_EQ(
        zeroed_out_removal_summary(takes, pngs, both),
        QStringLiteral("Removed 5 items (3 takes, 2 orphaned PNGs) with 4 errors.\nError: f1\nError: d1\nError: p1\n"
                       "... and 1 more errors in the project log"));

    // A roll-back replaces the usual heading, because no take went. The thumbnails are removed
    // independently, so their 2 still count.
    TakeRemoval rolled_back;
    rolled_back.rolled_back = true;
    rolled_back.database_removal_errors = {QStringLiteral("Error removing zeroed-out takes: database is locked")};
    PngRemoval clean;
    clean.removed_count = 2;
    EXPECT_EQ(zeroed_out_removal_summary(rolled_back, clean, both),
              QStringLiteral("⚠️ The zeroed-out take removal was rolled back: no take was removed (2 orphaned PNGs "
                             "removed).\nError: Error removing zeroed-out takes: database is locked"));

    // The last argument carries errors from outside the results, here for a worker that ended
    // without delivering one.
    EXPECT_EQ(zeroed_out_removal_summary(std::nullopt, clean, both, {QStringLiteral("worker died")}),
              QStringLiteral("Removed 2 items (0 takes, 2 orphaned PNGs) with 1 errors.\nError: worker died"));
}

TEST(ZeroedOutRemovalSummary, KeptRowsCountTheFilesThatWent)
{
    // removed_count is left unset because the rows stay; the two entries in removed_files stand
    // for the 2 takes.
    TakeRemoval files_only;
    files_only.removed_files = {QStringLiteral("/a"), QStringLiteral("/b")};
    EXPECT_EQ(
        zeroed_out_removal_summary(files_only, std::nullopt, plan_zeroed_out_removal(analysis_with(2, 0), true, false)),
        QStringLiteral("✅ Successfully removed 2 items (2 takes, 0 orphaned PNGs). The database entries were kept."));
    // The reverse case: no files are listed, and removed_count supplies the 2.
    TakeRemoval rows_only;
    rows_only.removed_count = 2;
    EXPECT_EQ(
        zeroed_out_removal_summary(rows_only, std::nullopt, plan_zeroed_out_removal(analysis_with(2, 0), false, true)),
        QStringLiteral("✅ Successfully removed 2 items (2 takes, 0 orphaned PNGs). The files were kept."));
}

TEST(OrphanRemovalSummary, ShowsTheFirstThreeErrorsUnderTheCount)
{
    EXPECT_EQ(orphan_removal_summary(4, {}, QStringLiteral("orphaned media folders")),
              QStringLiteral("✅ Successfully removed 4 orphaned media folders."));
    EXPECT_EQ(orphan_removal_summary(1, {QStringLiteral("e1")}, QStringLiteral("orphaned video PNGs")),
              QStringLiteral("Removed 1 orphaned video PNGs with 1 errors.\nError: e1"));
    // Three errors are the limit that still fits, so no "more errors" line follows. A count of 0
    // is still reported.
    EXPECT_EQ(orphan_removal_summary(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                     QStringLiteral("orphaned media folders")),
              QStringLiteral("Removed 0 orphaned media folders with 3 errors.\nError: a\nError: b\nError: c"));
}
