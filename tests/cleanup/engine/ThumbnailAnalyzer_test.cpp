/*
 * Builds small project folders on disk and checks what a thumbnail analysis reports about them.
 * Apart from the construction test, each test lays out folders and files under a temporary
 * directory, runs analyze_thumbnail_files() on an analyzer made for that project, and compares the
 * returned record with figures worked out by hand. The record splits the same thumbnails by type
 * and by location, so several tests check that both views add up to the same totals. Problems met
 * during a scan are looked for in the record's error list, in logs/project_log.log, or in both,
 * because the two do not receive the same messages.
 */
#include "cleanup/engine/ThumbnailAnalyzer.h"

#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using cleanup::ThumbnailAnalysis;
using cleanup::ThumbnailAnalyzer;
using testing_support::TempProject;

namespace
{

// Expected paths go through here because the analyzer returns its path fields with the platform's
// own separators, while the tests spell relative paths with '/'.
QString native(const TempProject& project, const QString& relative)
{
    return QDir::toNativeSeparators(project.file(relative));
}

QStringList filenames(const std::vector<cleanup::RegularThumbnail>& files)
{
    QStringList names;
    for (const auto& file : files) {
        names << file.filename;
    }
    // Sorting keeps the comparison independent of the order in which the file system lists a
    // folder. QString orders by character code, so "_thumbnail.png" comes before "a_thumbnail.png"
    // in the expected list.
    names.sort();
    return names;
}

QStringList log_lines(const TempProject& project)
{
    // Skipping empty parts drops the piece after the last newline, so the size of the list is the
    // number of lines written.
    return QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(ThumbnailAnalyzer, ConstructionNeedsTheProjectFolderAndCreatesTheLog)
{
    TempProject project;
    EXPECT_THROW(ThumbnailAnalyzer(project.file(QStringLiteral("missing"))), std::runtime_error);
    const ThumbnailAnalyzer analyzer(project.path());
    EXPECT_TRUE(project.exists(QStringLiteral("logs/project_log.log")));
    // The media folder has not been created at this point: construction demands the project folder
    // and merely derives the media path from it.
    EXPECT_EQ(analyzer.media_path(), native(project, QStringLiteral("media")));
}

TEST(ThumbnailAnalyzer, WithoutMediaReportsTheMissingFolderAndNoThumbnails)
{
    TempProject project;
    const ThumbnailAnalysis results = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    // A missing media folder is a finding of the scan, not a failed analysis: it goes into
    // scan_summary.errors, error stays unset, and the recommendations are still produced.
    EXPECT_FALSE(results.error.has_value());
    EXPECT_EQ(results.total_thumbnails, 0);
    EXPECT_EQ(results.scan_summary.folders_scanned, 0);
    EXPECT_EQ(results.scan_summary.errors,
              QStringList{QStringLiteral("Media path does not exist: ") + native(project, QStringLiteral("media"))});
    EXPECT_EQ(results.recommendations,
              QStringList{QStringLiteral("No thumbnails found in the project media structure.")});
    EXPECT_TRUE(results.orphaned_thumbnails.empty());

    // A file named media passes the existence test and adds nothing at all.
    project.write(QStringLiteral("media"), "not a folder");
    const ThumbnailAnalysis on_file = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    EXPECT_TRUE(on_file.scan_summary.errors.isEmpty());
    EXPECT_EQ(on_file.scan_summary.folders_scanned, 0);
}

TEST(ThumbnailAnalyzer, RegularScanFindsThumbnailFilesByExactNameOutsideThumbnailsFolders)
{
    TempProject project;
    // The next two names differ only in case, as do "Characters" and "characters" below, so this
    // layout needs a case-sensitive file system. On another one the second write would replace the
    // first file and the counts would change.
    project.write(QStringLiteral("media/12/a_thumbnail.png"), QByteArray(100, 'a'));
    project.write(QStringLiteral("media/12/A_THUMBNAIL.PNG"), QByteArray(10, 'a'));
    project.write(QStringLiteral("media/12/b_thumbnail.png.bak"), QByteArray(10, 'a'));
    // Nothing in front of the suffix and no content: the file still matches, adding 1 to the count
    // and 0 to the bytes.
    project.write(QStringLiteral("media/12/_thumbnail.png"), QByteArray());
    project.mkdir(QStringLiteral("media/12/dir_thumbnail.png"));
    // The capital T matters. Only a folder named exactly "thumbnails" keeps its files out of the
    // regular scan, so c_thumbnail.png is counted as a regular file.
    project.write(QStringLiteral("media/12/Thumbnails/c_thumbnail.png"), QByteArray(30, 'a'));
    project.write(QStringLiteral("media/top_thumbnail.png"), QByteArray(20, 'a'));
    project.write(QStringLiteral("media/Characters/x_thumbnail.png"), QByteArray(15, 'a'));
    project.write(QStringLiteral("media/characters/Anna/thumbnails/p_thumbnail.png"), QByteArray(40, 'a'));
    // The direct parent "sub" decides here, not the "thumbnails" folder above it, so this file is
    // regular while p_thumbnail.png next to "sub" is a preview.
    project.write(QStringLiteral("media/characters/Anna/thumbnails/sub/q_thumbnail.png"), QByteArray(50, 'a'));

    const ThumbnailAnalysis results = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    ASSERT_FALSE(results.error.has_value());
    EXPECT_TRUE(results.scan_summary.errors.isEmpty());
    // media, 12, dir_thumbnail.png, Thumbnails, Characters, characters, Anna, thumbnails, sub
    EXPECT_EQ(results.scan_summary.folders_scanned, 9);
    const cleanup::RegularThumbnails& regular = results.by_type.regular_thumbnails;
    EXPECT_EQ(filenames(regular.files),
              (QStringList{QStringLiteral("_thumbnail.png"), QStringLiteral("a_thumbnail.png"),
                           QStringLiteral("c_thumbnail.png"), QStringLiteral("q_thumbnail.png"),
                           QStringLiteral("top_thumbnail.png"), QStringLiteral("x_thumbnail.png")}));
    EXPECT_EQ(regular.count, 6);
    // 100 + 0 + 30 + 20 + 15 + 50 bytes, for a, the bare suffix, c, top, x and q.
    EXPECT_EQ(regular.size_bytes, 215);
    // The one preview folder holds p_thumbnail.png (its subfolder is no file of it).
    EXPECT_EQ(results.by_type.preview_thumbnails.count, 1);
    EXPECT_EQ(results.total_thumbnails, 7);
    // The 215 regular bytes plus the 40 of p_thumbnail.png. No file is counted under both types.
    EXPECT_EQ(results.total_size_bytes, 255);

    for (const auto& file : regular.files) {
        if (file.filename == QLatin1String("a_thumbnail.png")) {
            EXPECT_EQ(file.path, native(project, QStringLiteral("media/12/a_thumbnail.png")));
            EXPECT_EQ(file.full_path, file.path);
            EXPECT_EQ(file.relative_path, QDir::toNativeSeparators(QStringLiteral("media/12/a_thumbnail.png")));
            EXPECT_EQ(file.size_bytes, 100);
        }
    }
    // "Characters" groups under characters; a file directly in media/ and shot folders under shot_folders.
    EXPECT_EQ(results.by_location.characters.count, 3);
    // x (15) and q (50) are listed as files and p (40) comes in through Anna's preview folder. The
    // count therefore covers three thumbnails, although files has two entries and folders has one.
    EXPECT_EQ(results.by_location.characters.size_bytes, 105);
    EXPECT_EQ(results.by_location.characters.files.size(), 2u);
    EXPECT_EQ(results.by_location.characters.folders.size(), 1u);
    EXPECT_EQ(results.by_location.shot_folders.count, 4);
    // a (100), the empty one (0), c (30) and top (20). With the 105 bytes under characters this
    // gives the total of 255 again.
    EXPECT_EQ(results.by_location.shot_folders.size_bytes, 150);
    EXPECT_EQ(results.by_location.locations.count, 0);
}

TEST(ThumbnailAnalyzer, RegularScanRecordsAFileWhoseSizeCannotBeReadAndGoesOn)
{
    TempProject project;
    project.mkdir(QStringLiteral("media/3"));
    // The link points to gone.png, which is never created. Its name matches the suffix, but there
    // is no target whose size could be read.
    ASSERT_TRUE(QFile::link(project.file(QStringLiteral("media/3/gone.png")),
                            project.file(QStringLiteral("media/3/broken_thumbnail.png"))));
    project.write(QStringLiteral("media/3/fine_thumbnail.png"), QByteArray(5, 'a'));
    const ThumbnailAnalysis results = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    ASSERT_EQ(results.scan_summary.errors.size(), 1);
    const QString prefix = QStringLiteral("Error processing file ") +
                           native(project, QStringLiteral("media/3/broken_thumbnail.png")) + QStringLiteral(": ");
    // Only the start is compared, since the reason after the colon is worded by the system.
    EXPECT_TRUE(results.scan_summary.errors.first().startsWith(prefix));
    // The unreadable file is left out of the count, and fine_thumbnail.png is still found
    // whichever of the two is listed first.
    EXPECT_EQ(results.by_type.regular_thumbnails.count, 1);
    EXPECT_TRUE(log_lines(project)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral(" - ThumbnailAnalyzer - ERROR - ") + prefix));
}

TEST(ThumbnailAnalyzer, PreviewScanMeasuresEveryFileOfTheAssetsThumbnailsFolders)
{
    TempProject project;
    // 131072 bytes are exactly 0.125 MB, a tie between 0.12 and 0.13 that shows how size_mb is
    // rounded.
    for (int i = 0; i < 2; ++i) {
        project.write(QStringLiteral("media/characters/Anna/thumbnails/view_%1.png").arg(i), QByteArray(131072, 'a'));
    }
    // A thumbnails folder without direct files yields no entry, which is why two folders are
    // expected below and not three.
    project.mkdir(QStringLiteral("media/characters/Bob/thumbnails/only_a_subfolder"));
    project.write(QStringLiteral("media/characters/Cleo/thumbnails/a.png"), QByteArray(393216, 'a'));
    project.write(QStringLiteral("media/characters/Cleo/thumbnails/b.png"), QByteArray(393216, 'a'));
    project.write(QStringLiteral("media/characters/Cleo/thumbnails/notes.txt"), QByteArray(3, 'a'));
    project.write(QStringLiteral("media/characters/Cleo/thumbnails/empty.png"), QByteArray());
    project.write(QStringLiteral("media/characters/Cleo/thumbnails/c.png"), QByteArray(1048576, 'a'));
    project.write(QStringLiteral("media/characters/loose_file.png"), QByteArray(9, 'a'));
    project.write(QStringLiteral("media/locations/Harbour/thumbnails"), QByteArray(4, 'a')); // a file, not a folder
    project.mkdir(QStringLiteral("media/other/NoThumbs"));

    const ThumbnailAnalysis results = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    EXPECT_TRUE(results.scan_summary.errors.isEmpty());
    const cleanup::PreviewThumbnails& preview = results.by_type.preview_thumbnails;
    ASSERT_EQ(preview.folders.size(), 2u);
    // Two files of Anna and five of Cleo. The preview scan does not filter by name, so notes.txt
    // and the empty file count too, while loose_file.png lies outside any thumbnails folder and is
    // ignored.
    EXPECT_EQ(preview.count, 7);
    EXPECT_EQ(results.total_thumbnails, 7);
    EXPECT_EQ(results.by_location.characters.count, 7);
    EXPECT_EQ(results.by_location.characters.folders.size(), 2u);
    EXPECT_TRUE(results.by_location.characters.files.empty());
    for (const cleanup::PreviewFolder& folder : preview.folders) {
        EXPECT_EQ(folder.asset_type, QStringLiteral("characters"));
        EXPECT_EQ(folder.full_path, folder.folder_path);
        EXPECT_EQ(folder.folder_path,
                  native(project, QStringLiteral("media/characters/%1/thumbnails").arg(folder.asset_name)));
        if (folder.asset_name == QLatin1String("Cleo")) {
            EXPECT_EQ(folder.file_count, 5);
            EXPECT_EQ(folder.total_size, 393216 * 2 + 3 + 1048576);
            ASSERT_TRUE(folder.largest_file.has_value());
            EXPECT_EQ(folder.largest_file->filename, QStringLiteral("c.png"));
            EXPECT_DOUBLE_EQ(folder.largest_file->size_mb, 1.0);
            for (const cleanup::PreviewFile& file : folder.files) {
                // Sizes are rounded to two decimals with ties going to the even digit: 393216
                // bytes are 0.375 MB and become 0.38, while Anna's 0.125 becomes 0.12. Rounding
                // halves up would give 0.13 there. The 3 bytes of notes.txt end as 0.0.
                const double expected = file.size_bytes == 393216 ? 0.38 : file.size_bytes == 1048576 ? 1.0 : 0.0;
                EXPECT_DOUBLE_EQ(file.size_mb, expected) << file.filename.toStdString();
            }
        } else {
            EXPECT_EQ(folder.asset_name, QStringLiteral("Anna"));
            EXPECT_EQ(folder.file_count, 2);
            EXPECT_DOUBLE_EQ(folder.files.front().size_mb, 0.12);
        }
    }
    // The thumbnails file of Harbour is only a log line.
    const QString log = QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log")));
    // The same problem left scan_summary.errors empty above, so the log is the place where it can
    // be noticed.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR - Error analyzing thumbnails folder ") +
                             native(project, QStringLiteral("media/locations/Harbour/thumbnails"))));
}

TEST(ThumbnailAnalyzer, PreviewFolderKeepsTheFirstListedOfEqualLargestFiles)
{
    TempProject project;
    project.write(QStringLiteral("media/other/Prop/thumbnails/one.png"), QByteArray(7, 'a'));
    project.write(QStringLiteral("media/other/Prop/thumbnails/two.png"), QByteArray(7, 'a'));
    const ThumbnailAnalysis results = ThumbnailAnalyzer(project.path()).analyze_thumbnail_files();
    ASSERT_EQ(results.by_type.preview_thumbnails.folders.size(), 1u);
    const cleanup::PreviewFolder& folder = results.by_type.preview_thumbnails.folders.front();
    ASSERT_EQ(folder.files.size(), 2u);
    // Compared with the front entry and not with a fixed name, because the listing order of
    // one.png and two.png is up to the file system. A later file must be strictly larger to take
    // over.
    EXPECT_EQ(folder.largest_file->filename, folder.files.front().filename);
    EXPECT_EQ(results.by_location.other.count, 2);
}

TEST(ThumbnailAnalyzer, ReportsThumbnailsFoldersOutsideTheAssetFolders)
{
    TempProject outer;
    // The project folder's own name holds "other": it no longer hides every folder inside it.
    const QString root = outer.file(QStringLiteral("mother"));
    QDir().mkpath(root + QStringLiteral("/media/12/thumbnails/thumbnails"));
    QDir().mkpath(root + QStringLiteral("/media/thumbnails"));
    QDir().mkpath(root + QStringLiteral("/media/characters/thumbnails"));
    QDir().mkpath(root + QStringLiteral("/media/characters/Anna/thumbnails"));
    QDir().mkpath(root + QStringLiteral("/media/another_scene/thumbnails"));
    QDir().mkpath(root + QStringLiteral("/media/13"));
    // A plain file named thumbnails. It is expected among the reported entries, so the search goes
    // by name and does not ask for a folder.
    QFile file(root + QStringLiteral("/media/13/thumbnails"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const ThumbnailAnalysis results = ThumbnailAnalyzer(root).analyze_thumbnail_files();
    QStringList reported;
    for (const cleanup::OrphanedThumbnailsFolder& entry : results.orphaned_thumbnails) {
        reported << entry.relative_path;
        EXPECT_EQ(entry.full_path, entry.folder_path);
        EXPECT_EQ(entry.reason, QStringLiteral("Not located under known asset folders (characters/locations/other)"));
        EXPECT_EQ(entry.folder_path, QDir::toNativeSeparators(root + QLatin1Char('/') + entry.relative_path));
        EXPECT_EQ(entry.parent_folder + QStringLiteral("/thumbnails"), entry.folder_path);
    }
    const QString outer_first = QStringLiteral("media/12/thumbnails");
    const QString nested = QStringLiteral("media/12/thumbnails/thumbnails");
    // media/12/thumbnails, the one nested in it, media/thumbnails and media/13/thumbnails. The two
    // under media/characters are passed over, even the one that belongs to no asset.
    EXPECT_EQ(reported.size(), 4) << reported.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(reported.contains(QStringLiteral("media/thumbnails")));
    EXPECT_TRUE(reported.contains(QStringLiteral("media/13/thumbnails")));
    // indexOf() gives -1 for a missing entry, so this comparison alone would also hold if the
    // outer folder were absent. The check for 0 or more after it rules that out.
    EXPECT_LT(reported.indexOf(outer_first), reported.indexOf(nested));
    EXPECT_GE(reported.indexOf(outer_first), 0);
    // "another_scene" holds "other": a text search over the path inside the project passes it over.
    EXPECT_FALSE(reported.contains(QStringLiteral("media/another_scene/thumbnails")));
    // With no thumbnail files the recommendations stop at this one text, so the four folders found
    // are not mentioned there.
    EXPECT_EQ(results.recommendations,
              QStringList{QStringLiteral("No thumbnails found in the project media structure.")});
}

TEST(ThumbnailAnalyzer, EveryAnalysisLogsItsStartAndEndOnce)
{
    TempProject project;
    project.write(QStringLiteral("media/1/a_thumbnail.png"), QByteArray(4, 'a'));
    const ThumbnailAnalyzer first(project.path());
    // A second analyzer for the same project must not make messages appear twice. Two lines in
    // total also show that construction itself logs nothing, even though it creates the file.
    const ThumbnailAnalyzer second(project.path());
    first.analyze_thumbnail_files();
    const QStringList lines = log_lines(project);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(" - ThumbnailAnalyzer - INFO - Starting thumbnail analysis...")));
    EXPECT_TRUE(lines.at(1).endsWith(
        QStringLiteral(" - ThumbnailAnalyzer - INFO - Thumbnail analysis complete: 1 thumbnails found")));
}
