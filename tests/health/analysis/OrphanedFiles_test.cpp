/*
 * Pins down which files under media RoutingAnalyzer reports as orphaned, which companion images it
 * lets pass, and how it names the kind of a file. A test that walks folders first builds a Project
 * and changes its files or rows, then hands p.path() to an analyzer and reads the returned list
 * through field_texts or entry_where. The set-up has to be finished before the call, except in the
 * test that deletes a file halfway through a run. The name rules are also tested alone, on paths
 * that need not exist.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::DiagnosticCapture;
using health_testing::entry_where;
using health_testing::field_texts;
using health_testing::Project;

TEST(OrphanedFiles, ListsUnreferencedFilesOutsideThumbnailsFoldersAndExcusesCompanionImages)
{
    Project p(1); // media/1 with base_01.png, video_01.mp4 and video_01.png, all referenced
    // The last component counts as well: media/5/thumbnails is a plain file whose whole name is
    // the folder name. Letter case makes no difference, as Hero/Thumbnails shows.
    const QStringList never_listed{
        "media/4/thumbnails/shot.png",    "media/characters/Hero/Thumbnails/front.png", "media/5/thumbnails",
        "media/5/video_02.png",           // excused by media/9/video_02.mp4, referenced or not
        "media/1/video_01.png",           // referenced
        "media/characters/Hero/hero.png", // referenced by an asset row
    };
    for (const QString& file : never_listed) {
        p.write(file);
    }
    // The video lies in another folder than its image, so the pair is matched by file name across
    // media. The video has no row itself and stays in the expected list.
    p.write(QStringLiteral("media/9/video_02.mp4"), 4);
    p.add_asset(QStringLiteral("asset_0001"), QStringLiteral("Hero"), QStringLiteral("character"),
                QStringLiteral("media/characters/Hero/hero.png"));
    // A name that merely contains the word thumbnail excuses nothing. The size of 7 is read back
    // below.
    p.write(QStringLiteral("media/characters/Hero/model_thumbnail.png"), 7);
    p.write(QStringLiteral("media/6/video_03.png")); // only video_03.MP4 and video_03.mov exist
    // Neither name equals video_03.mp4, the only name derived from video_03.png, so the image gets
    // the status for a missing video instead of plain orphaned.
    p.write(QStringLiteral("media/6/video_03.MP4"));
    p.write(QStringLiteral("media/6/video_03.mov"));
    // Needs a file system that tells letter case apart; otherwise this file and the next would be
    // one and the expected list would be too long.
    p.write(QStringLiteral("media/7/Video_04.png"));
    p.write(QStringLiteral("media/7/video_04.PNG"));
    p.write(QStringLiteral("media/7/video_04.mp4")); // a video is never excused; it excuses video_04.png only
    // System files and unknown extensions are listed like the rest, and the walk has to include
    // hidden files to find .DS_Store.
    for (const char* name : {"Thumbs.db", "desktop.ini", ".DS_Store", "model.glb", "model.fbx"}) {
        p.write(QStringLiteral("media/8/") + QLatin1String(name));
    }
    // A stored path that differs only in letter case, or that is rooted, references nothing.
    p.write(QStringLiteral("media/10/base_01.png"));
    p.write(QStringLiteral("media/11/base_01.png"));
    p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                         "('t10', 10, 'base_image', 'media/10/Base_01.png'), "
                         "('t11', 11, 'base_image', '/media/11/base_01.png')"));

    DiagnosticCapture diagnostics;
    // One minute of slack, so that a file time that is coarser than the clock or slightly behind
    // it still passes the comparison with created.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - 60000;
    const health::List orphans = RoutingAnalyzer(p.path()).find_orphaned_files();
    const Value list(orphans);
    QStringList listed = field_texts(list, QStringLiteral("file_path"));
    // The order of the walk is not tested, so both sides are sorted as text: media/10 comes before
    // media/6 because 1 sorts before 6.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"media/10/base_01.png", "media/11/base_01.png", "media/6/video_03.MP4",
                                   "media/6/video_03.mov", "media/6/video_03.png", "media/7/Video_04.png",
                                   "media/7/video_04.PNG", "media/7/video_04.mp4", "media/8/.DS_Store",
                                   "media/8/Thumbs.db", "media/8/desktop.ini", "media/8/model.fbx", "media/8/model.glb",
                                   "media/9/video_02.mp4", "media/characters/Hero/model_thumbnail.png"}));
    const struct
    {
        const char* file;
        const char* kind;
        const char* status;
    } cases[] = {
        {"media/characters/Hero/model_thumbnail.png", "image", "orphaned"},
        {"media/6/video_03.png", "image", "orphaned_video_png_missing_video"},
        {"media/6/video_03.MP4", "video", "orphaned"},
        {"media/7/Video_04.png", "image", "orphaned"},
        {"media/7/video_04.PNG", "image", "orphaned"},
        {"media/7/video_04.mp4", "video", "orphaned"},
        {"media/8/Thumbs.db", "other", "orphaned"},
        {"media/8/model.glb", "other", "orphaned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Record entry = entry_where(list, QStringLiteral("file_path"), c.file);
        // The keys are compared in order, so a field that is added, dropped or moved fails here.
        EXPECT_EQ(entry.keys(), (QStringList{"file_path", "full_path", "file_type", "size", "created", "status"}));
        EXPECT_EQ(entry.at(QStringLiteral("full_path")), Value(QDir(p.path()).filePath(QLatin1String(c.file))));
        EXPECT_EQ(entry.at(QStringLiteral("file_type")), Value(c.kind));
        EXPECT_EQ(entry.at(QStringLiteral("status")), Value(c.status));
        EXPECT_GT(entry.at(QStringLiteral("created")).date_time().toMSecsSinceEpoch(), before);
    }
    EXPECT_EQ(entry_where(list, QStringLiteral("file_path"), "media/characters/Hero/model_thumbnail.png")
                  .at(QStringLiteral("size")),
              Value(7));
    // Written without a size, the file is empty. An empty file is still listed, with size 0.
    EXPECT_EQ(entry_where(list, QStringLiteral("file_path"), "media/8/desktop.ini").at(QStringLiteral("size")),
              Value(0));
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join('\n').toStdString();
}

TEST(OrphanedFiles, WithoutADatabaseNothingIsReferencedAndWithoutMediaNothingIsListed)
{
    Project p(1);
    p.write(QStringLiteral("media/1/thumbnails/t.png"));
    // With the database gone no path is referenced, so base_01.png and video_01.mp4, which the
    // rows named until now, become orphans.
    QFile::remove(p.db());
    QStringList listed =
        field_texts(Value(RoutingAnalyzer(p.path()).find_orphaned_files()), QStringLiteral("file_path"));
    listed.sort();
    // The companion image is excused by its video even when nothing is referenced.
    EXPECT_EQ(listed, (QStringList{"media/1/base_01.png", "media/1/video_01.mp4"}));
    p.remove(QStringLiteral("media"));
    // The capture starts after the first call, whose messages do not count. The database is still
    // gone here, and with media gone too the result is empty and silent.
    DiagnosticCapture diagnostics;
    EXPECT_TRUE(RoutingAnalyzer(p.path()).find_orphaned_files().empty());
    EXPECT_TRUE(diagnostics.lines().isEmpty());
}

TEST(OrphanedFiles, ALinkThatLeadsNowhereIsNoFileAndALinkedFileIsJudgedByItsTarget)
{
    Project p(1);
    // ASSERT and not EXPECT: if a link could not be created, the empty list at the end would prove
    // nothing. media/gone.png is never written, so this link dangles from the start.
    ASSERT_TRUE(QFile::link(p.file(QStringLiteral("media/gone.png")), p.file(QStringLiteral("media/1/dangling.png"))));
    // A link to a referenced file is that file.
    ASSERT_TRUE(
        QFile::link(p.file(QStringLiteral("media/1/base_01.png")), p.file(QStringLiteral("media/1/alias.png"))));
    EXPECT_TRUE(RoutingAnalyzer(p.path()).find_orphaned_files().empty());
}

TEST(FileKinds, TheKindFollowsTheLowerCasedExtensionOfTheLastComponent)
{
    // Only the text after the last dot counts, so archive.tar.gz is judged by gz. A name that is
    // nothing but .png has no extension, and neither has clip, because the dot in 12.png belongs
    // to a folder.
    const struct
    {
        const char* path;
        const char* kind;
    } cases[] = {
        {"clip.MP4", "video"},       {"scan.tif", "other"},
        {".png", "other"},           {"photo.JPEG", "image"},
        {"name.", "other"},          {"name", "other"},
        {"archive.tar.gz", "other"}, {"media\\12\\voice.WAV", "audio"},
        {"notes.docx", "document"},  {"media/12.png/clip", "other"},
        {"a.webp", "image"},         {"b.mkv", "video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RoutingAnalyzer::get_file_type(QLatin1String(c.path)), QLatin1String(c.kind));
    }
    EXPECT_EQ(RoutingAnalyzer::_get_corresponding_video_name(QStringLiteral("video_03.png")),
              QStringLiteral("video_03.mp4"));
    // The digits are kept as they are: video_7 is not padded to video_07.
    EXPECT_EQ(RoutingAnalyzer::_get_corresponding_video_name(QStringLiteral("video_7.png")),
              QStringLiteral("video_7.mp4"));
    // One broken condition each: wrong extension, no digits, capital V, upper-case extension, text
    // before video_. There is no value then, and _is_video_png_file has to agree.
    for (const char* name : {"video_01.jpg", "video_.png", "Video_01.png", "video_01.PNG", "xvideo_01.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RoutingAnalyzer::_get_corresponding_video_name(QLatin1String(name)));
        EXPECT_FALSE(RoutingAnalyzer::_is_video_png_file(QLatin1String(name)));
    }
    const RoutingAnalyzer analyzer(QStringLiteral("/p/Project"));
    EXPECT_TRUE(analyzer._is_in_thumbnails_directory(QStringLiteral("/p/Project/media/4/THUMBNAILS/a.png")));
    EXPECT_TRUE(analyzer._is_in_thumbnails_directory(QStringLiteral("/p/Project/media/4/thumbnails")));
    EXPECT_FALSE(analyzer._is_in_thumbnails_directory(QStringLiteral("/p/Project/media/4/my_thumbnails/a.png")));
    // Outside the project another rule applies: this path is accepted although no component equals
    // thumbnails, while thumbnails.png directly below elsewhere is not.
    EXPECT_TRUE(analyzer._is_in_thumbnails_directory(QStringLiteral("/elsewhere/thumbnails_cache/a_thumbnail.png")));
    EXPECT_FALSE(analyzer._is_in_thumbnails_directory(QStringLiteral("/elsewhere/thumbnails.png")));
}

TEST(OrphanedFiles, AFileThatVanishesDuringTheRunIsSkippedAndTheCheckGoesOn)
{
    Project p(2);
    p.write(QStringLiteral("media/1/stray.png"));
    p.write(QStringLiteral("media/2/other_stray.png"));
    // The shot folder check lists media/1 with stray.png (the run keeps that listing); the file goes
    // at the next check for cancellation, before the orphaned file check reads its status.
    int calls = 0;
    // The cancel check serves as a hook into the middle of the run. It returns false each time, so
    // nothing is cancelled. The 3 depends on how often the run asks before the orphaned file
    // check; a change there moves the moment of deletion.
    const auto vanish = [&] {
        if (++calls == 3) {
            p.remove(QStringLiteral("media/1/stray.png"));
        }
        return false;
    };
    DiagnosticCapture diagnostics;
    const Value result = RoutingAnalyzer(p.path()).analyze_routing({}, vanish);
    ASSERT_TRUE(result.is_record());
    // Makes sure that the hook reached its third call; without it the rest would test an ordinary
    // run.
    EXPECT_FALSE(p.exists(QStringLiteral("media/1/stray.png")));
    // The run saw the file: its shot holds a file no take refers to.
    EXPECT_EQ(entry_where(health_testing::record_of(result, QStringLiteral("shots")).at(QStringLiteral("connections")),
                          QStringLiteral("shot_id"), 1)
                  .at(QStringLiteral("status")),
              Value("orphaned_files"));
    EXPECT_EQ(field_texts(result.as_record().at(QStringLiteral("orphaned_files")), QStringLiteral("file_path")),
              QStringList{"media/2/other_stray.png"});
    // Other messages are allowed. This one would mean that the vanished file had ended the whole
    // check.
    for (const QString& line : diagnostics.lines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Error finding orphaned files"))) << line.toStdString();
    }
}

TEST(OrphanedFiles, TheThumbnailsTestOfTheWalkAgreesWithThePathTestForEveryName)
{
    Project p(0);
    // No name here fits the video_ pattern, so only the thumbnails rule can keep a file out of the
    // list. A backslash is an ordinary character in a Unix file name but a separator in some
    // paths, which is where the two tests could part.
    const QStringList files{
        "media/2/thumbnails/a.png",
        "media/2/THUMBNAILS/sub/b.png",
        "media/2/my_thumbnails/c.png",
        "media/2/thumbnails_old/d.png",
        "media/2/x/thumbnails",
        "media/2/x/Thumbnails.png",
        "media/2/a\\thumbnails\\b/e.png",
        "media/2/f\\thumbnails",
        "media/2/g\\Thumbnails\\h.png",
        "media/2/plain/i.png",
        "media/other/Prop/thumbnails/j.png",
        "media/thumbnails",
    };
    for (const QString& file : files) {
        p.write(file);
    }
    const RoutingAnalyzer analyzer(p.path());
    const QStringList listed = field_texts(Value(analyzer.find_orphaned_files()), QStringLiteral("file_path"));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Listed has to be the exact opposite of what the path test says.
        EXPECT_EQ(listed.contains(file), !analyzer._is_in_thumbnails_directory(p.file(file)));
    }
    // One fixed answer of each sort, so that the agreement above cannot come from two tests that
    // are wrong in the same way.
    EXPECT_TRUE(listed.contains(QStringLiteral("media/2/plain/i.png")));
    EXPECT_FALSE(listed.contains(QStringLiteral("media/2/THUMBNAILS/sub/b.png")));
}
