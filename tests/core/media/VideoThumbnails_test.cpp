/*
 * Checks how a video gets its still picture: a usable image beside the video comes first, then a
 * PNG cached under the project's .thumbnails folder, and last the first frame read out of the
 * video. The tests build a temporary project, put real clips or deliberately bad bytes into it,
 * call the core and look at the returned path, the picture on disk and the files left behind.
 * Where the source of a picture matters, its size tells it, because the clips are 64x48 by default
 * and planted pictures differ. The frame readers are also called directly, since the cache lookup
 * hides which of them answered. Two tests touch the process's working folder, which the others
 * share, and put it back before they end.
 */
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "core/media/image_files.h"
#include "core/media/video_frames.h"
#include "core/media/video_thumbnails.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/png_files.h"
#include "tests/support/program_search.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using testing_support::make_test_video;

namespace
{

// A project folder with its layout; no database is needed here.
class Project
{
public:
    Project() { m_dir.make_layout(); }
    // The temporary folder has one owner, so a project is passed by reference and never copied.
    Q_DISABLE_COPY_MOVE(Project)

    const testing_support::TempProject& dir() const { return m_dir; }
    // May itself run through a symlink. Companion images come back under this spelling, while
    // cache paths come back resolved, which is why some expectations below start from
    // canonicalFilePath and others from file().
    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const { return m_dir.file(rel); }
    void write_png(const QString& rel, int w = 40, int h = 30) const
    {
        testing_support::write_png(m_dir.file(rel), w, h);
    }

private:
    testing_support::TempProject m_dir;
};

} // namespace

// The extension decides what is checked: a name ending in .png has to start with the PNG
// signature, while the other names here pass whatever their bytes are.
TEST(ImageFiles, ValidityChecksOnlyThePngSignature)
{
    testing_support::TempProject dir;
    dir.write("good.png", png_testing::png_signature() + "rest");
    // The same bytes as fake.png under an upper-case extension. If the extension were compared
    // with regard to case, this file would pass unread as notes.txt does.
    dir.write("upper.PNG", "\xff\xd8\xff\xe0 jpeg bytes");
    dir.write("fake.png", "\xff\xd8\xff\xe0 jpeg bytes");
    // Five of the signature's eight bytes: a matching beginning is not enough, and a short read
    // has to count as a failure.
    dir.write("short.png", png_testing::png_signature().left(5));
    dir.write("empty.png", "");
    dir.write("notes.txt", "text");
    dir.write("noext", "bytes");
    dir.write("photo.jpg", "not really a jpeg");
    // The last entry, missing.png, is not written above, so it covers a file that cannot be
    // opened.
    const std::pair<const char*, bool> cases[] = {
        {"good.png", true},  {"upper.PNG", false}, {"fake.png", false}, {"short.png", false},   {"empty.png", false},
        {"notes.txt", true}, {"noext", true},      {"photo.jpg", true}, {"missing.png", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(core::is_valid_image_file(dir.file(QString::fromLatin1(name))), expected);
    }
}

TEST(VideoThumbnails, ThumbnailPathStaysUnderTheCacheAndIgnoresSymlinkedProjectPaths)
{
    Project project;
    // The cache path is built from the resolved project folder, so the expected value has to be
    // resolved too; otherwise the test would fail wherever the temporary folder lies behind a
    // link.
    const QString root = QFileInfo(project.path()).canonicalFilePath();
    project.dir().write("media/3/video_01.mp4", "x");
    EXPECT_EQ(core::video_thumbnail_path(project.path(), project.file("media/3/video_01.mp4")),
              root + "/.thumbnails/media/3/video_01.png");

    // A video outside the project has no relative path to mirror, so its folder is dropped and the
    // name goes under _external. Only the last suffix is replaced: clip.final.mov becomes
    // clip.final.png.
    testing_support::TempProject outside;
    outside.write("clip.final.mov", "x");
    EXPECT_EQ(core::video_thumbnail_path(project.path(), outside.file("clip.final.mov")),
              root + "/.thumbnails/_external/clip.final.png");
    // This path begins with the project's path as text but leaves it through "..", so comparing
    // raw prefixes would wrongly take it for a file inside. It also shows that the video need not
    // exist for its path to be worked out.
    EXPECT_EQ(core::video_thumbnail_path(project.path(), project.path() + "/../elsewhere/a.mp4"),
              root + "/.thumbnails/_external/a.png");

    // The project reached through a link, the video through its real path: one thumbnail.
    const QString link = outside.file("project_link");
    ASSERT_TRUE(QFile::link(project.path(), link));
    EXPECT_EQ(core::video_thumbnail_path(link, project.file("media/3/video_01.mp4")),
              root + "/.thumbnails/media/3/video_01.png");
    // Here both arguments go through the link; the answer still has to be the one under the real
    // folder, or the same video would be cached twice.
    EXPECT_EQ(core::video_thumbnail_path(link, link + "/media/3/video_01.mp4"),
              root + "/.thumbnails/media/3/video_01.png");
    EXPECT_EQ(core::thumbnail_root(link), root + "/.thumbnails");
}

TEST(VideoThumbnails, SidecarImagesComeFirstAndCreateNothing)
{
    Project project;
    // These bytes hold no frame, so a path returned below can only come from a companion image.
    project.dir().write("media/1/video_01.mp4", "not empty");
    project.write_png("media/1/video_01.png");
    const QString video = project.file("media/1/video_01.mp4");
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), project.file("media/1/video_01.png"));
    // The cache folder is made when a frame has to be extracted, not on lookup, so a companion
    // image leaves the project as it was.
    EXPECT_FALSE(QFileInfo::exists(project.file(".thumbnails")));

    // An empty or signature-less .png is skipped; a non-empty .jpg is taken unread.
    project.dir().write("media/1/video_01.png", "");
    project.dir().write("media/1/video_01.jpg", "anything");
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), project.file("media/1/video_01.jpg"));
    project.dir().write("media/1/video_01.png", "\xff\xd8 jpeg under png name");
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), project.file("media/1/video_01.jpg"));
    EXPECT_FALSE(QFileInfo::exists(project.file(".thumbnails")));

    // Missing or empty videos give nothing and create no folder.
    project.dir().write("media/1/empty.mp4", "");
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), project.file("media/1/empty.mp4")));
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), project.file("media/1/none.mp4")));
    // An empty path must count as no video, not as the project or working folder.
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), QString()));
    EXPECT_FALSE(QFileInfo::exists(project.file(".thumbnails")));
}

TEST(VideoThumbnails, ACompanionOrCacheFileCutOffInsideAChunkGivesWayToTheFirstFrame)
{
    // A picture the image library would refuse stands for nothing: the video's own frame does.
    Project project;
    project.dir().mkdir("media/2");
    const QString video = project.file("media/2/video_01.mp4");
    ASSERT_TRUE(make_test_video(video));
    const QString thumb = core::video_thumbnail_path(project.path(), video);
    // 320x200 differs from the clip's 64x48, so a result taken from this picture could not be
    // mistaken for the extracted frame.
    testing_support::write_png(project.file("whole.png"), 320, 200);
    const QByteArray whole = project.dir().read("whole.png");
    const QByteArray cut = png_testing::cut_inside(whole, "IDAT", 10);
    // An empty result would be turned away by the signature check already, and the cases below
    // would pass without testing a cut-off picture.
    ASSERT_FALSE(cut.isEmpty());

    // The same damaged bytes are placed first as the companion, then as the cache file, because
    // the two are looked up in separate steps and either could let them through.
    const struct
    {
        const char* name;
        QString file; // where the cut-off picture lies
    } cases[] = {
        {"the companion image", project.file("media/2/video_01.png")},
        {"the cached frame", thumb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are reset for each round: without the cached frame of the round before, and
        // with an empty companion, which is skipped. The damaged file is then written over one of
        // them.
        QFile::remove(thumb);
        project.dir().write("media/2/video_01.png", "");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.file).path()));
        QFile out(c.file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(cut);
        // Closing flushes the bytes; the checks that follow open the file anew by its path.
        out.close();
        ASSERT_TRUE(core::is_valid_image_file(c.file)); // its signature is whole
        // Together with the line above this fixes the case meant here: the signature check accepts
        // the file while the reader refuses it, so a lookup relying on the signature alone would
        // return it.
        ASSERT_FALSE(core::image_reader_may_open(c.file));

        EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), thumb);
        EXPECT_EQ(QImage(thumb).size(), QSize(64, 48));
        const core::VideoPreview preview =
            core::load_video_preview(project.path(), video, QSize(280, 170), Qt::KeepAspectRatioByExpanding);
        EXPECT_EQ(preview.image_path, thumb);
        // Covering takes the larger factor: 280/64 is 4.375 and 170/48 about 3.54, so the frame
        // grows to 280x210 and 40 rows are cut away.
        EXPECT_EQ(preview.image.size(), QSize(280, 170)); // the frame covers the box, cropped to it
    }

    // Once the companion is whole again, it is the picture again.
    project.dir().write("media/2/video_01.png", whole);
    // The cached frame from the last round is still there and valid, so this also shows that the
    // companion goes before the cache.
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), project.file("media/2/video_01.png"));
}

TEST(VideoThumbnails, ExtractsTheFirstFrameOnceAndReusesTheCache)
{
    Project project;
    project.dir().mkdir("media/2");
    const QString video = project.file("media/2/video_01.mp4");
    ASSERT_TRUE(make_test_video(video));
    // Spelled out by hand, not asked of video_thumbnail_path, so that an error there cannot hide
    // in both sides of the comparison.
    const QString thumb = QFileInfo(project.path()).canonicalFilePath() + "/.thumbnails/media/2/video_01.png";

    const std::optional<QString> first = core::video_sidecar_or_thumbnail(project.path(), video);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, thumb);
    const QImage frame(thumb);
    EXPECT_EQ(frame.size(), QSize(64, 48));

    // A valid cache file is used as it is, without a freshness test.
    project.write_png(".thumbnails/media/2/video_01.png", 7, 5);
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), thumb);
    // The clip cannot yield 7x5, so this size proves that the planted file was neither extracted
    // again nor overwritten.
    EXPECT_EQ(QImage(thumb).size(), QSize(7, 5));

    // A cache file without the PNG signature is replaced by a fresh extraction.
    QFile::remove(thumb);
    project.dir().write(".thumbnails/media/2/video_01.png", "garbage");
    EXPECT_EQ(core::video_sidecar_or_thumbnail(project.path(), video), thumb);
    EXPECT_EQ(QImage(thumb).size(), QSize(64, 48));

    // The off-thread preview gives the scaled picture.
    const core::VideoPreview preview = core::load_video_preview(project.path(), video, QSize(400, 300));
    // 64x48 and 400x300 are both 4:3, so the factor is 6.25 either way and the size is exact
    // whatever the aspect ratio mode.
    EXPECT_EQ(preview.image.size(), QSize(400, 300));
}

TEST(VideoFrames, EachReaderWritesTheFirstFrameOnItsOwn)
{
    // The OpenCV reader lives in a module loaded on first use; the thumbnail cache would hide its
    // absence behind the second reader, so each is tried alone here.
    Project project;
    const QString video = project.file("media/v.mp4");
    ASSERT_TRUE(make_test_video(video));
    const QString by_opencv = project.file("opencv.png");
    ASSERT_TRUE(core::extract_first_frame_with_opencv(video, by_opencv));
    EXPECT_EQ(QImage(by_opencv).size(), QSize(64, 48));
    const QString by_ffmpeg = project.file("ffmpeg.png");
    QString error;
    // The reader's own error text is printed on failure, which tells a missing program from a clip
    // it could not read.
    ASSERT_TRUE(core::extract_first_frame_with_ffmpeg(video, by_ffmpeg, &error)) << error.toStdString();
    EXPECT_EQ(QImage(by_ffmpeg).size(), QSize(64, 48));

    project.dir().write("media/not_a_video.mp4", "no frames here");
    EXPECT_FALSE(core::extract_first_frame_with_opencv(project.file("media/not_a_video.mp4"), project.file("x.png")));
    // A failed read must leave no file, since a later lookup could take a leftover for a finished
    // picture.
    EXPECT_FALSE(QFileInfo::exists(project.file("x.png")));
}

TEST(VideoFrames, TheFrameReadersRunBelowTheGuiThreadThatAsksThem)
{
    const int gui = testing_support::main_thread_nice();
    // A higher nice value means a lower priority. At the lowest one there is no room left below
    // this thread, so the comparison would show nothing.
    if (gui >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    Project project;
    const QString video = project.file("media/v.mp4");
    ASSERT_TRUE(make_test_video(video));
    // One read is made first so that the reader threads have been started; they are then looked up
    // by name.
    ASSERT_TRUE(core::extract_first_frame_with_opencv(video, project.file("opencv.png")));
    const auto readers = testing_support::threads_named(QStringLiteral("frame readers"));
    // Each() holds for an empty list, so without this check the test would pass when no thread
    // bore the name.
    ASSERT_FALSE(readers.empty());
    EXPECT_THAT(testing_support::nices_of(readers), ::testing::Each(core::background_nice()));
    // The priority is lowered for the readers alone; the thread that asked has to keep its own.
    EXPECT_EQ(testing_support::main_thread_nice(), gui);
}

// Both readers store their frame through the same atomic writer: the second reader's frame gets
// the permissions a new file gets, as the first reader's does (not the owner-only ones of a
// temporary file), and nothing else is left beside the two frames.
TEST(VideoFrames, TheSecondReadersFrameIsStoredAsTheFirstReadersIs)
{
    Project project;
    const QString video = project.file("media/v.mp4");
    ASSERT_TRUE(make_test_video(video));
    // A folder of its own, so that the listing at the end holds nothing but what the two readers
    // put there.
    ASSERT_TRUE(QDir().mkpath(project.file("frames")));
    ASSERT_TRUE(core::extract_first_frame_with_opencv(video, project.file("frames/opencv.png")));
    QString error;
    ASSERT_TRUE(core::extract_first_frame_with_ffmpeg(video, project.file("frames/ffmpeg.png"), &error))
        << error.toStdString();
    EXPECT_EQ(QImage(project.file("frames/ffmpeg.png")).size(), QSize(64, 48));
    // The two are compared with each other and not with a fixed mode, because the permissions of a
    // new file depend on the umask the tests run under.
    EXPECT_EQ(QFileInfo(project.file("frames/ffmpeg.png")).permissions(),
              QFileInfo(project.file("frames/opencv.png")).permissions());
    // Hidden files are listed too, as a temporary file may start with a dot. entryList sorts by
    // name, which gives the order expected here.
    EXPECT_EQ(QDir(project.file("frames")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("ffmpeg.png"), QStringLiteral("opencv.png")}));
}

TEST(VideoFrames, OpenCvReadsAskedForFromManyThreadsAtOnceAllArrive)
{
    // The reads are handed to the frame reader's own thread; every caller gets its own frame back,
    // and a library error reaches its own caller.
    Project project;
    const QString video = project.file("media/v.mp4");
    // 96x64 instead of the default size, so the frames checked below are known to come from this
    // clip.
    ASSERT_TRUE(make_test_video(video, QSize(96, 64)));
    project.dir().write("media/not_a_video.mp4", "no frames here");
    constexpr int CALLERS = 6;
    // Starts at -1 to tell a caller that stored nothing from a failure (0) or a success (1). The
    // elements are int because vector<bool> packs its bits, and threads writing neighbouring ones
    // would race.
    std::vector<int> outcomes(CALLERS, -1);
    std::vector<std::thread> callers;
    for (int i = 0; i < CALLERS; ++i) {
        // The index is captured by value, since the loop changes it while the threads run. The
        // rest is captured by reference and outlives them because they are joined below.
        callers.emplace_back([&, i] {
            // The last caller, number 5 of 0 to 5, asks for a file without frames in the middle of
            // the others' good reads.
            const QString source = i == CALLERS - 1 ? project.file("media/not_a_video.mp4") : video;
            outcomes[size_t(i)] =
                core::extract_first_frame_with_opencv(source, project.file(QString("f%1.png").arg(i)));
        });
    }
    // All are joined before the first outcome is read; the join is what makes their writes visible
    // to this thread.
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (int i = 0; i < CALLERS - 1; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[size_t(i)], 1);
        EXPECT_EQ(QImage(project.file(QString("f%1.png").arg(i))).size(), QSize(96, 64));
    }
    EXPECT_EQ(outcomes.back(), 0);
    EXPECT_FALSE(QFileInfo::exists(project.file(QString("f%1.png").arg(CALLERS - 1))));
}

TEST(VideoThumbnails, NamesWithPercentSignsAreReadAsPlainFiles)
{
    Project project;
    project.dir().mkdir("media/4");
    // "%03d" is the pattern that FFmpeg's image readers take for a numbered sequence, so a name
    // passed on as a pattern would be looked for as take000 and the like.
    const QString video = project.file("media/4/take%03d 100%.mp4");
    // Rendered under a plain name and then renamed, so the tool that makes the clip does not have
    // to cope with the percent signs itself.
    ASSERT_TRUE(make_test_video(project.file("media/4/plain.mp4")));
    ASSERT_TRUE(QFile::rename(project.file("media/4/plain.mp4"), video));
    const std::optional<QString> thumb = core::video_sidecar_or_thumbnail(project.path(), video);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->endsWith("/.thumbnails/media/4/take%03d 100%.png"));
    EXPECT_EQ(QImage(*thumb).size(), QSize(64, 48));
}

TEST(VideoThumbnails, UnreadableVideoGivesNothingWithTheFrameReaderLine)
{
    Project project;
    project.dir().write("media/5/broken.mp4", "this is not a video at all");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), project.file("media/5/broken.mp4")));
    EXPECT_TRUE(
        cap.contains("Thumbnail extract via frame reader failed for " + project.file("media/5/broken.mp4") + ": "));
    // The folder is made before the frame is read, so it remains after a failure; what must not
    // remain is a file in it, finished or temporary.
    EXPECT_TRUE(QFileInfo(project.file(".thumbnails/media/5")).isDir());
    EXPECT_FALSE(QFileInfo::exists(project.file(".thumbnails/media/5/broken.png")));
    EXPECT_TRUE(QDir(project.file(".thumbnails/media/5")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(VideoThumbnails, FfmpegIsNeverTakenFromTheWorkingFolder)
{
    testing_support::TempProject empty_bin;
    // A "ffmpeg" in the working folder, reachable only through a relative PATH entry.
    const QString planted = QDir::current().filePath("ffmpeg");
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    // Made executable so that the search has to refuse it for where it lies and not for lacking
    // permission.
    QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Two relative entries, one of them reaching the planted script, and one absolute folder that
    // is empty: a search that skips relative entries finds nothing.
    const testing_support::ProgramSearchPath search_path(".:bin:" + empty_bin.path());
    EXPECT_TRUE(core::find_program("ffmpeg").isEmpty());

    Project project;
    // Not a video, so the first reader fails and the lookup has to go on to ffmpeg, whose absence
    // then shows in the message.
    project.dir().write("media/6/broken.mp4", "not a video");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), project.file("media/6/broken.mp4")));
    EXPECT_TRUE(cap.contains("Thumbnail extract via frame reader failed for " + project.file("media/6/broken.mp4") +
                             ": ffmpeg not found"));
    // The working folder outlives this test, so the script must not stay for later ones to find.
    QFile::remove(planted);
}

TEST(VideoThumbnails, RelativeNamesThatLookLikeProtocolsAreReadAsFiles)
{
    Project project;
    project.dir().mkdir("media/7");
    // "concat:clip.mp4" read as a protocol would give the frame of clip.mp4, which is smaller.
    ASSERT_TRUE(make_test_video(project.file("media/7/big.mp4")));
    // The 64x48 clip gets the misleading name, and the 32x16 one made next lies beside it as
    // clip.mp4, so the size of the frame tells which file was opened.
    ASSERT_TRUE(QFile::rename(project.file("media/7/big.mp4"), project.file("media/7/concat:clip.mp4")));
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc=duration=1:size=32x16:rate=10", project.file("media/7/clip.mp4")});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    }
    const QString old_dir = QDir::currentPath();
    // The name is passed without a folder and resolves against the working folder; an absolute
    // path would start with a slash and could not look like a protocol.
    ASSERT_TRUE(QDir::setCurrent(project.file("media/7")));
    const std::optional<QString> thumb =
        core::video_sidecar_or_thumbnail(project.path(), QStringLiteral("concat:clip.mp4"));
    // Restored before the first assertion on the result, because a failing ASSERT returns at once
    // and would leave later tests in a folder that is about to be removed.
    QDir::setCurrent(old_dir);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->endsWith("/.thumbnails/media/7/concat:clip.png"));
    EXPECT_EQ(QImage(*thumb).size(), QSize(64, 48));
}

TEST(VideoThumbnails, NoThumbnailIsWrittenThroughACacheFolderThatLinksOutOfTheProject)
{
    Project project;
    project.dir().mkdir("media/8");
    const QString video = project.file("media/8/video_01.mp4");
    ASSERT_TRUE(make_test_video(video));
    testing_support::TempProject outside;
    // The cache root is a real folder and the link sits one level below it, so checking the root
    // alone would not notice that the path leads out.
    project.dir().mkdir(".thumbnails");
    ASSERT_TRUE(QFile::link(outside.path(), project.file(".thumbnails/media")));

    core::ConsoleCapture cap;
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(project.path(), video));
    EXPECT_TRUE(cap.contains("_video_sidecar_or_thumbnail error: Thumbnail path is outside the project: "));
    // Folders are listed as well: not even the "8" subfolder may be created on the far side of the
    // link.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A project reached through a link of its own still gets its thumbnail inside the real folder.
    QFile::remove(project.file(".thumbnails/media"));
    const QString link = outside.file("project_link");
    ASSERT_TRUE(QFile::link(project.path(), link));
    // Both arguments go through the link, yet the returned path is the resolved one. A link above
    // the project is allowed, unlike a link inside its cache.
    const std::optional<QString> thumb = core::video_sidecar_or_thumbnail(link, link + "/media/8/video_01.mp4");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(*thumb, QFileInfo(project.path()).canonicalFilePath() + "/.thumbnails/media/8/video_01.png");

    // A project folder that is not there gets no cache folder either.
    const QString gone = outside.file("no_project");
    // The video exists and is readable, so the missing project folder is the reason for the empty
    // answer.
    EXPECT_FALSE(core::video_sidecar_or_thumbnail(gone, video));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST(VideoThumbnails, TheAsyncPreviewIsScaledByTheCallersModeAndReachesOnlyALiveContext)
{
    Project project;
    project.dir().mkdir("media/9");
    const QString video = project.file("media/9/video_01.mp4");
    ASSERT_TRUE(make_test_video(video));

    // A card's box: the 64x48 frame covers 280x170 and is cropped to it, centred.
    QObject card;
    std::optional<core::VideoPreview> shown;
    core::load_video_preview_async(&card, project.path(), video, QSize(280, 170), Qt::KeepAspectRatioByExpanding,
                                   [&shown](core::VideoPreview preview) { shown = std::move(preview); });
    // The preview is made in the background, so the test waits for it, for at most 30 seconds.
    ASSERT_TRUE(testing_support::wait_until([&] { return shown.has_value(); }, 30000));
    ASSERT_TRUE(shown->image_path);
    EXPECT_TRUE(shown->image_path->endsWith("/.thumbnails/media/9/video_01.png"));
    EXPECT_EQ(shown->image.size(), QSize(280, 170));

    // A card that goes before its preview is made gets nothing.
    auto gone = std::make_unique<QObject>();
    bool delivered = false;
    const core::BackgroundTask task = core::load_video_preview_async(
        gone.get(), project.path(), video, QSize(300, 180), Qt::KeepAspectRatioByExpanding,
        [&delivered](const core::VideoPreview&) { delivered = true; });
    // The context goes while the request is still open and before this test lets any events run.
    gone.reset();
    task.wait_for_finished();
    // A delivery posted to this thread would wait for its event loop, so the events are run before
    // the flag is read; otherwise false might just mean "not yet".
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// A video whose companion picture is long and thin (16384 x 2 pixels, 187 bytes as a PNG; 2 x 16384;
// a JPEG of the same) gives a preview no larger than the card's box or the video window's: covering
// the box it is cropped to it, into the box it keeps its proportions. Each decode stays under a
// bound lowered to 8 MiB: the preview covering a card was 1,392,640 x 170 pixels (903 MiB) before.
TEST(VideoThumbnails, ALongThinCompanionPictureGivesAPreviewNoLargerThanItsBox)
{
    Project project;
    const QString video = project.file("media/3/video_01.mp4");
    project.dir().mkdir("media/3");
    ASSERT_TRUE(make_test_video(video));
    // Lives to the end of the test, so it bounds every decode in the loops and can be asked for
    // the peak afterwards.
    const core::ScopedImageDecodeBudget budget(8);
    // Both directions, so that width and height each get to be the side that explodes. For 16384x2
    // covering 280x170 the factor is 170/2 = 85, and 16384 x 85 gives the 1,392,640 columns named
    // above.
    for (const QSize size : {QSize(16384, 2), QSize(2, 16384)}) {
        for (const char* format : {"PNG", "JPEG"}) {
            // Both names are cleared each round: a .png left from the round before would be chosen
            // ahead of the new .jpg.
            QFile::remove(project.file("media/3/video_01.png"));
            QFile::remove(project.file("media/3/video_01.jpg"));
            const QString sidecar = project.file(QString("media/3/video_01.") + (format[0] == 'P' ? "png" : "jpg"));
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(sidecar, format));
            for (const QSize box : {QSize(280, 170), QSize(300, 180)}) {
                for (const Qt::AspectRatioMode mode : {Qt::KeepAspectRatioByExpanding, Qt::KeepAspectRatio}) {
                    SCOPED_TRACE(testing::Message()
                                 << format << " of " << size.width() << " x " << size.height() << " in " << box.width()
                                 << " x " << box.height() << ", mode " << mode);
                    const core::VideoPreview preview = core::load_video_preview(project.path(), video, box, mode);
                    EXPECT_EQ(preview.image_path, sidecar);
                    // Kept in proportion, 16384x2 in a 280x170 box comes to 280 by 280 x 2 /
                    // 16384, which is 0 in whole pixels. A picture without rows would be null, so
                    // the thin side is held at 1 and 280x1 is expected.
                    EXPECT_EQ(preview.image.size(),
                              mode == Qt::KeepAspectRatio ? size.scaled(box, mode).expandedTo(QSize(1, 1)) : box);
                }
            }
        }
    }
    // The final sizes do not show what was held on the way, so the peak over all the decodes is
    // checked as well.
    EXPECT_LE(budget.most_held_mib(), 8);
}
