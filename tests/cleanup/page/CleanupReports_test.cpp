/*
 * Checks the texts that the cleanup page shows for each kind of analysis. The report functions
 * take a filled result structure and return a short summary together with a longer Markdown
 * report, so the tests build the structures by hand and need no project on disk. Many expectations
 * compare the whole text, which fixes section order, blank lines and number formats; a change of
 * wording in a report has to be made here as well. The remaining tests cover the grouping,
 * protection and formatting helpers.
 */
#include "cleanup/page/cleanup_reports.h"

#include <gtest/gtest.h>

using namespace cleanup;

namespace
{

// The shot name is optional here so that a test can pass a shot without a stored name. The path
// has no extension: take b1 of shot 3 lies at /p/media/3/b1.
TakeRecord take(const QString& id, qint64 shot_id, const std::optional<QString>& shot_name, const QString& type)
{
    TakeRecord record;
    record.take_id = id;
    record.shot_id = shot_id;
    record.shot_name = shot_name;
    record.take_type = type;
    record.file_path = QStringLiteral("/p/media/%1/%2").arg(shot_id).arg(id);
    record.is_zeroed_out = true;
    record.exists = true;
    return record;
}

// Here the shot id is text, not a number as in a take. The two-argument arg() fills both places in
// one pass, so a percent sign in the id could not be mistaken for a place marker.
OrphanedVideoPng png(const QString& shot_name, const QString& shot_id, const QString& name, qint64 size)
{
    OrphanedVideoPng record;
    record.file_path = QStringLiteral("/p/media/%1/%2").arg(shot_id, name);
    record.shot_name = shot_name;
    record.shot_id = shot_id;
    record.file_size = size;
    record.reason = QStringLiteral("Video file missing or zeroed-out");
    return record;
}

// Contents and asset type keep their defaults, so a folder that a test does not fill further is
// reported with zero files.
OrphanedFolder folder(const QString& name, const QString& type, const QString& shot_name)
{
    OrphanedFolder record;
    record.folder_name = name;
    record.path = QStringLiteral("/p/media/") + name;
    record.folder_type = type;
    record.shot_name = shot_name;
    return record;
}

} // namespace

TEST(ZeroedOutReport, AResultWithoutZeroedOutTakesIsTheHeadAlone)
{
    // Only the number of analysed takes is set. With every list empty, the report must end after
    // its six counts and print no section headings; the summary repeats the same counts without
    // Markdown and without a final line break.
    ZeroedOutAnalysis results;
    results.total_takes = 12;
    const ReportTexts texts = zeroed_out_report(results);
    EXPECT_EQ(texts.report, QStringLiteral("## Zeroed-Out Takes Analysis Report\n\n### Analysis Summary\n"
                                           "- **Total Takes Analyzed:** 12\n- **Zeroed-Out Takes Found:** 0\n"
                                           "- **Removable Zeroed-Out Takes:** 0\n- **Base Images Zeroed-Out:** 0\n"
                                           "- **Videos Zeroed-Out:** 0\n- **Video Workflows Zeroed-Out:** 0\n\n"));
    EXPECT_EQ(texts.summary, QStringLiteral("Total Takes Analyzed: 12\nZeroed-Out Takes Found: 0\nRemovable Zeroed-Out "
                                            "Takes: 0\nBase Images Zeroed-Out: 0\nVideos Zeroed-Out: 0\nVideo "
                                            "Workflows Zeroed-Out: 0"));
}

TEST(ZeroedOutReport, GroupsByShotNameInFirstOrderWithRemovableOrphanedAndProtectedSections)
{
    // Two shots named "Intro" (ids 3 and 9) share one group headed by the first id.
    const TakeRecord b1 = take(QStringLiteral("b1"), 3, QStringLiteral("Intro"), QStringLiteral("base_image"));
    const TakeRecord v1 = take(QStringLiteral("v1"), 5, QStringLiteral("Other"), QStringLiteral("final_video"));
    const TakeRecord b2 = take(QStringLiteral("b2"), 9, QStringLiteral("Intro"), QStringLiteral("base_image"));
    const TakeRecord w1 = take(QStringLiteral("w1"), 5, QStringLiteral("Other"), QStringLiteral("video_workflow"));
    ZeroedOutAnalysis results;
    results.total_takes = 20;
    // This order decides the order of the groups: Intro comes first through b1, then Other through
    // v1. Within a group, types without a take get no line, so Intro shows base images only.
    results.zeroed_out_takes = {b1, v1, b2, w1};
    results.zeroed_out_by_type.base_image = {b1, b2};
    results.zeroed_out_by_type.final_video = {v1};
    results.zeroed_out_by_type.video_workflow = {w1};
    // With b2 alone removable, b1, v1 and w1 must turn up in the protected section.
    results.removable_zeroed_takes = {b2};
    // 1048576 bytes give 1.00 MB, while 1536 bytes are about 0.0015 MB and give 0.00 MB.
    results.orphaned_video_pngs = {
        png(QStringLiteral("Other"), QStringLiteral("5"), QStringLiteral("video_02.png"), 1048576),
        png(QStringLiteral("Other"), QStringLiteral("5"), QStringLiteral("video_03.png"), 1536)};
    const QString report = zeroed_out_report(results).report;
    EXPECT_TRUE(report.contains(QStringLiteral(
        "### Zeroed-Out Takes Found\n\n**Intro** (3)\n- Total zeroed-out takes: 2\n  - Base Images: 2\n\n"
        "**Other** (5)\n- Total zeroed-out takes: 2\n  - Final Videos: 1\n  - Video Workflows: 1\n\n")));
    // Each section groups its own takes afresh. The Intro heading therefore carries id 9 here,
    // from b2, while it carries id 3 in the full list and in the protected section, where b1 comes
    // first.
    EXPECT_TRUE(report.contains(QStringLiteral(
        "### Removable Zeroed-Out Takes\n\n**Intro** (9)\n- Removable takes: 1\n  - /p/media/9/b2 (base_image)\n\n")));
    EXPECT_TRUE(report.contains(QStringLiteral(
        "### Orphaned Video Thumbnails (video_xx.png)\n\nThese thumbnail files exist without corresponding valid video "
        "files:\n\n**Other** (5)\n- Orphaned thumbnails: 2\n  - video_02.png (1.00 MB) - Video file missing or "
        "zeroed-out\n  - video_03.png (0.00 MB) - Video file missing or zeroed-out\n\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral(
        "### Zeroed-Out Takes Not Safe for Removal\n\nThese takes cannot be removed because they are the only valid "
        "takes of their type for the shot.\n\n**Intro** (3)\n- Protected takes: 1\n  - /p/media/3/b1 (base_image)\n\n"
        "**Other** (5)\n- Protected takes: 2\n  - /p/media/5/v1 (final_video)\n  - /p/media/5/w1 "
        "(video_workflow)\n\n")));

    // Once every zeroed take is removable nothing is left to protect, and the section must vanish
    // together with its heading.
    results.removable_zeroed_takes = results.zeroed_out_takes;
    EXPECT_FALSE(zeroed_out_report(results).report.contains(QStringLiteral("Not Safe for Removal")));
    EXPECT_TRUE(protected_takes(results).empty());
}

TEST(ZeroedOutReport, AShotWithoutAStoredNameIsAGroupOfItsOwn)
{
    // The first shot has no name and the second is really called "(no name)". Both would read the
    // same in a report, so grouping by the displayed text alone would wrongly join two different
    // shots.
    const std::vector<TakeRecord> takes = {
        take(QStringLiteral("a"), 1, std::nullopt, QStringLiteral("base_image")),
        take(QStringLiteral("b"), 2, QStringLiteral("(no name)"), QStringLiteral("base_image"))};
    const auto groups = group_takes_by_shot(takes);
    // ASSERT stops the test when the number of groups is wrong, before the index access below
    // could go past the end.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].shot_name, QStringLiteral("(no name)"));
    EXPECT_EQ(groups[0].shot_id, QStringLiteral("1"));
}

TEST(ReportPanelTexts, TheErrorDisplayEscapesTheErrorInTheRedSummaryOnly)
{
    // The summary is itself markup, so the brackets of the message must be escaped there or they
    // would act as tags. The report carries the message unchanged, where escaping would show up as
    // stray entities.
    const ReportTexts texts = error_report(QStringLiteral("bad <b>path</b>"));
    EXPECT_EQ(texts.summary, QStringLiteral("<span style='color: red;'>Error: bad &lt;b&gt;path&lt;/b&gt;</span>"));
    EXPECT_EQ(texts.report, QStringLiteral("Error: bad <b>path</b>"));
}

TEST(OrphanedFoldersReport, ListsShotAssetAndUnknownFoldersInFixedOrderThenDatabaseOrphans)
{
    OrphanedFolderAnalysis results;
    results.total_folders = 7;
    // These two names feed the "Asset Folders: 2" line, which is separate from the orphaned asset
    // folders, of which there is just one below.
    results.asset_folders = {QStringLiteral("characters"), QStringLiteral("other")};
    // The folder is itself named thumbnails, and its entry ends with the note about a missing
    // asset. The shot name x must not appear anywhere, since asset entries show the asset type
    // instead.
    OrphanedFolder asset = folder(QStringLiteral("thumbnails"), QStringLiteral("asset"), QStringLiteral("x"));
    asset.path = QStringLiteral("/p/media/characters/thumbnails");
    asset.asset_type = QStringLiteral("characters");
    asset.contents.file_count = 2;
    asset.contents.valid_files = 2;
    // The reason r is not printed: in this report a thumbnail line consists of path and size only.
    asset.contents.orphaned_thumbnails = {{QStringLiteral("/t/a.png"), 1048576, QStringLiteral("r")}};
    OrphanedFolder shot = folder(QStringLiteral("12"), QStringLiteral("shot"), QStringLiteral("Unknown"));
    shot.contents.file_count = 2;
    shot.contents.valid_files = 1;
    shot.contents.placeholder_files = 1;
    // The input order is asset, unknown, shot, shot, but the report prints shots first, then
    // assets, then unknown folders, keeping the input order inside a section. Folder 12 offers its
    // name as the possible shot id, giving "Unknown (12)", whereas -3 does not pass as an id and
    // gives "Unknown (Unknown)".
    results.orphaned_folders = {
        asset, folder(QStringLiteral("misc"), QStringLiteral("unknown"), QStringLiteral("N/A (not shot_id format)")),
        shot, folder(QStringLiteral("-3"), QStringLiteral("shot"), QStringLiteral("Unknown"))};
    // The id column is text because an asset has no shot id; the placeholder is printed as it
    // stands.
    results.database_orphans = {
        {QStringLiteral("Gone"), QStringLiteral("3"), QStringLiteral("folder missing")},
        {QStringLiteral("Hero"), QStringLiteral("N/A (asset)"), QStringLiteral("asset missing")}};
    const ReportTexts texts = orphaned_folders_report(results);
    EXPECT_EQ(texts.summary,
              QStringLiteral("Total Folders Found: 7\nAsset Folders: 2\nOrphaned Folders: 4\nDatabase Orphans: 2"));
    EXPECT_EQ(texts.report,
              QStringLiteral("## Orphaned Media Folders Analysis\n\nTotal Folders Found: 7\nAsset Folders: 2\n"
                             "Orphaned Folders: 4\nDatabase Orphans: 2\n\n"
                             "### 🎬 Orphaned Shot Folders\n"
                             "**📁 12** (Shot ID: Unknown (12))\n**Path:** `/p/media/12`\n**Files:** 2 total\n"
                             "**Valid Media:** 1\n**Placeholders:** 1\n\n"
                             "**📁 -3** (Shot ID: Unknown (Unknown))\n**Path:** `/p/media/-3`\n**Files:** 0 total\n"
                             "**Valid Media:** 0\n**Placeholders:** 0\n\n"
                             "### 🧩 Orphaned Asset Folders\n"
                             "**📁 thumbnails** (Asset Type: characters)\n**Path:** `/p/media/characters/thumbnails`\n"
                             "**Files:** 2 total\n**Valid Media:** 2\n**Placeholders:** 0\n"
                             "**⚠️ Orphaned Thumbnails:** 1 found\n  - `/t/a.png` (1.00 MB)\n"
                             "**⚠️ Note:** This is a thumbnails folder without a corresponding asset\n\n"
                             "### ❓ Orphaned Unknown Folders\n"
                             "**📁 misc**\n**Path:** `/p/media/misc`\n**Files:** 0 total\n**Valid Media:** 0\n"
                             "**Placeholders:** 0\n\n"
                             "### 🗄️ Database Orphans (Folders Missing)\n"
                             "- **Gone** (shot_id: 3): folder missing\n"
                             "- **Hero** (shot_id: N/A (asset)): asset missing\n"));
}

TEST(OrphanedVideoPngReport, ReportsGroupsTotalsAndErrors)
{
    OrphanedPngAnalysis results;
    results.total_scanned = 6;
    // Shot name A occurs with ids 1 and 7; the shared group is headed by the first, 1. The sizes
    // add up to 2097252 bytes, so the total reads 2.00 MB although the B file alone shows as 0.00
    // MB.
    results.orphaned_video_pngs = {
        png(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("video_01.png"), 1572864),
        png(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("video_01.png"), 100),
        png(QStringLiteral("A"), QStringLiteral("7"), QStringLiteral("video_02.png"), 524288)};
    // Replaces the reason set by the helper, which shows that the report prints the stored reason
    // and has no wording of its own for it.
    for (OrphanedVideoPng& item : results.orphaned_video_pngs) {
        item.reason = QStringLiteral("Video file missing (no corresponding video)");
    }
    results.errors = {QStringLiteral("boom")};
    const ReportTexts texts = orphaned_video_png_report(results);
    EXPECT_EQ(texts.summary, QStringLiteral("Total Video PNGs Scanned: 6\nOrphaned Video PNGs Found: 3"));
    EXPECT_EQ(
        texts.report,
        QStringLiteral("## Orphaned Video PNG Cleanup Analysis\n\n### Orphaned Video Thumbnails (video_xx.png)\n\n"
                       "These thumbnail files exist without corresponding video files:\n\n"
                       "**A** (1)\n- Orphaned thumbnails: 2\n"
                       "  - video_01.png (1.50 MB) - Video file missing (no corresponding video)\n"
                       "  - video_02.png (0.50 MB) - Video file missing (no corresponding video)\n\n"
                       "**B** (2)\n- Orphaned thumbnails: 1\n"
                       "  - video_01.png (0.00 MB) - Video file missing (no corresponding video)\n\n"
                       "**Total Storage to be Recovered:** 2.00 MB\n\n"
                       "### Errors Encountered\n\n- boom\n\n"));

    // The errors stay in the result on purpose. A report without PNGs swaps the list and the
    // storage total for a message that all is in order, yet it must still tell the user what went
    // wrong.
    results.orphaned_video_pngs.clear();
    EXPECT_EQ(orphaned_video_png_report(results).report,
              QStringLiteral("## Orphaned Video PNG Cleanup Analysis\n\n### No Orphaned Video PNGs Found\n\n"
                             "All video thumbnail files have corresponding video files.\n\n### Errors Encountered\n\n"
                             "- boom\n\n"));
}

TEST(ThumbnailReport, AProjectWithoutThumbnailsHasTheSummaryTheEmptyBreakdownAndTheRecommendation)
{
    // No location is filled, so the breakdown heading is followed directly by the recommendations,
    // without a block of zeros for each location. Recommendations are numbered from 1.
    ThumbnailAnalysis results;
    results.scan_summary.folders_scanned = 4;
    results.recommendations = {QStringLiteral("No thumbnails found in the project media structure.")};
    const ReportTexts texts = thumbnail_report(results);
    EXPECT_EQ(texts.summary,
              QStringLiteral("Total Thumbnails: 0\nTotal Size: 0.00 MB\nRegular Thumbnails: 0\nPreview Thumbnails: 0"));
    EXPECT_EQ(texts.report,
              QStringLiteral("## Thumbnail Analysis Report\n\n### Summary\n- **Total Thumbnails Found:** 0\n"
                             "- **Total Size:** 0.00 MB\n- **Folders Scanned:** 4\n- **Errors:** 0\n\n"
                             "### Breakdown by Location\n### Recommendations\n"
                             "1. No thumbnails found in the project media structure.\n"));
}

TEST(ThumbnailReport, ListsTheFirstTenFilesAndFoldersAndTheFirstFiveOfALocation)
{
    ThumbnailAnalysis results;
    // Eleven entries exceed the limit of ten by one, giving "1 more", and the limit of five for a
    // location by six, giving "6 more". Names count from 0, so s9 and hero9 are the last ones
    // listed in full.
    for (int i = 0; i < 11; ++i) {
        RegularThumbnail file;
        file.filename = QStringLiteral("s%1_thumbnail.png").arg(i);
        file.full_path = QStringLiteral("/p/media/1/") + file.filename;
        file.size_bytes = 1000;
        // The file list prints this stored value in short form, hence "0.0 MB" with one decimal,
        // while folder sizes are worked out from bytes: 2621440 become "2.50 MB".
        file.size_mb = 0.0;
        results.by_type.regular_thumbnails.files.push_back(file);
        results.by_location.shot_folders.files.push_back(file);
        PreviewFolder preview;
        preview.asset_name = QStringLiteral("hero%1").arg(i);
        preview.asset_type = QStringLiteral("characters");
        preview.full_path = QStringLiteral("/p/media/characters/hero%1/thumbnails").arg(i);
        preview.file_count = 1;
        preview.total_size = 2 * 1048576 + 524288;
        results.by_type.preview_thumbnails.folders.push_back(preview);
        results.by_location.characters.folders.push_back(preview);
    }
    // The counts are fields of their own and do not grow with the lists. The size of the location
    // is left unset, so the report shows 0.00 MB there although its folders hold 2.50 MB each.
    results.by_location.characters.count = 11;
    results.by_location.shot_folders.count = 11;
    results.orphaned_thumbnails.push_back(
        {QStringLiteral("/p/media/x/thumbnails"), QStringLiteral("/p/media/x"), QStringLiteral("media/x/thumbnails"),
         QStringLiteral("/p/media/x/thumbnails"), QStringLiteral("Not located under known asset folders")});
    const QString report = thumbnail_report(results).report;
    EXPECT_TRUE(
        report.contains(QStringLiteral("- `s9_thumbnail.png` - 0.0 MB\n  Full Path: /p/media/1/s9_thumbnail.png\n"
                                       "... and 1 more files\n\n")));
    // s10 is the eleventh file and must be absent from the list by type as well as from the
    // shorter one by location.
    EXPECT_FALSE(report.contains(QStringLiteral("- `s10_thumbnail.png`")));
    EXPECT_TRUE(report.contains(QStringLiteral("- **hero9** (characters) - 1 files, 2.50 MB\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("... and 1 more folders\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("#### Characters\n- **Thumbnails:** 11\n- **Size:** 0.00 MB\n"
                                               "- **Preview Thumbnail Folders:**\n")));
    // The characters location holds preview folders only, so the heading for regular thumbnails
    // must not appear with nothing under it.
    EXPECT_FALSE(
        report.contains(QStringLiteral("#### Characters\n- **Thumbnails:** 11\n- **Size:** 0.00 MB\n- **Regular")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("  - `hero4` - 1 files\n    Full Path: /p/media/characters/hero4/thumbnails\n"
                                       "  ... and 6 more\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("#### Shot_Folders\n")));
    EXPECT_FALSE(report.contains(QStringLiteral("#### Locations")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("### Orphaned Thumbnails\nFound 1 potentially orphaned thumbnail folders:\n"
                                       "- **/p/media/x/thumbnails**\n  Full Path: /p/media/x/thumbnails\n"
                                       "  Reason: Not located under known asset folders\n\n")));
}

TEST(ThumbnailReport, RoundedSizesReadBackInTheirShortestForm)
{
    // The text has as few digits as the value needs but at least one decimal: 0 reads 0.0 and 1.25
    // keeps both. 12.35 has no exact binary form, so printing too many digits would reveal the
    // difference.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {0.5, "0.5"}, {1.25, "1.25"}, {12.35, "12.35"}, {100.0, "100.0"}};
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(short_megabytes_text(value), QString::fromLatin1(text));
    }
    // The letter after an underscore is raised too and the underscore stays, which is how the
    // location heading "Shot_Folders" comes about.
    EXPECT_EQ(title_case(QStringLiteral("shot_folders")), QStringLiteral("Shot_Folders"));
    EXPECT_EQ(title_case(QStringLiteral("asset")), QStringLiteral("Asset"));
}
