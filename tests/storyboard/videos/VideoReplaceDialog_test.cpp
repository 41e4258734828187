/*
 * Drives the dialog that swaps a take's video and its companion PNG for two chosen files, using a
 * project folder with a database. The dialog picks its target while it is being constructed, so a
 * test puts the take and its neighbours on disk first and then builds the dialog. Files are handed
 * over with choose_file, which checks them and sets the state of the button, and
 * perform_replacement, called directly or by a click, does the copying. Outcomes are read from the
 * status label, the captured console lines, the folder contents and the takes table. The delays
 * are shortened or stretched with ScopedDelay, so that acceptance comes when a test wants it.
 */
#include "core/base/console.h"
#include "core/base/delay.h"
#include "core/base/take_id.h"
#include "core/media/video_thumbnails.h"
#include "storyboard/videos/VideoReplaceDialog.h"
#include "tests/storyboard/videos/video_takes_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/failing_writes.h"
#include "tests/support/media_files.h"
#include "tests/support/wait_until.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using storyboard::VideoReplaceDialog;
using storyboard::VideoTakeItem;
using video_takes_testing::VideoTakesProject;

namespace
{

// Records whether the file exists at the moment of the call, so the take has to be written before
// this runs. shot_name is left unset: the dialog fills it in on the same shared item, and the
// tests read it back from there.
std::shared_ptr<VideoTakeItem> item_for(const QString& full_path, std::optional<qint64> shot_id)
{
    auto item = std::make_shared<VideoTakeItem>();
    item->take_id = QStringLiteral("take-1");
    item->full_path = full_path;
    item->filename = QFileInfo(full_path).fileName();
    item->exists = QFileInfo::exists(full_path);
    item->shot_id = shot_id;
    return item;
}

// The chosen replacement files, outside the project.
struct Choices
{
    // Must stay the first member. The initializers of video and png call dir.filePath, and members
    // are initialized in the order of their declaration.
    QTemporaryDir dir;
    QString video = dir.filePath(QStringLiteral("new.webm"));
    QString png = dir.filePath(QStringLiteral("new.png"));

    // Both sources have to pass the dialog's checks. For the video an accepted extension and a few
    // bytes are enough, so plain text does; the PNG is a real 8 x 6 image because its content is
    // looked at.
    Choices()
    {
        QFile file(video);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("webm bytes");
        // Closing writes the bytes out before the time is changed below. A later flush would move
        // the modification time back to now.
        file.close();
        testing_support::write_png(png, 8, 6);
        // Neither the source's times nor its permission bits go with the copy.
        QFile::setPermissions(video, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A file time can be set only on an open file, and ReadWrite opens without truncating, so
        // the bytes written above stay. Three years back is far enough that a copied time cannot
        // pass for a fresh one.
        QFile touched(video);
        EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(QDateTime::currentDateTime().addYears(-3), QFileDevice::FileModificationTime);
    }
    void choose(VideoReplaceDialog& dialog) const
    {
        // After the second call both kinds are chosen and valid, which enables the replace button.
        dialog.choose_file(true, video);
        dialog.choose_file(false, png);
    }
};

} // namespace

// The number in the take's name decides which neighbours are candidates: video_NN.mp4 is
// preferred, then video_mask_NN.mp4, and otherwise the take's own file stays the target. For
// video03.mp4 the number is 03; video_03.mp4 is not there, so an existing video_mask_03.mp4 wins,
// and without it video03.mp4 itself is used. A name without a number, such as clip.mp4, looks for
// video_01.mp4.
TEST(VideoReplaceDialog, FindsTheTargetAndTheShotFolderOfATake)
{
    struct Case
    {
        const char* take;     // relative to the project
        QStringList siblings; // other files in its folder
        bool noted_name;      // the item carries "Noted" as its shot folder name
        const char* target;   // file name of the target in the take's folder, "" for none
        const char* shot_folder;
        bool found; // a candidate of the take's number was found (else the take's own file)
    };
    // The shot folder name comes from the item's noted name first, then from the folder under
    // media, and elsewhere from the file name up to its first underscore: take_07.mp4 gives
    // "take". VIDEO_03.MP4 falls back to its own file because the lower-case candidate does not
    // exist on a case-sensitive file system. video_7.mp4 is found as it is, so a number need not
    // have two digits.
    const Case cases[] = {
        {"media/12/video_03.mp4", {}, false, "video_03.mp4", "12", true},
        {"media/12/VIDEO_03.MP4", {}, false, "VIDEO_03.MP4", "12", false},
        {"media/12/video_7.mp4", {}, false, "video_7.mp4", "12", true},
        {"media/12/video03.mp4", {"video_mask_03.mp4"}, false, "video_mask_03.mp4", "12", true},
        {"media/12/video03.mp4", {}, false, "video03.mp4", "12", false},
        {"media/12/video_mask_03.mp4", {"video_03.mp4"}, false, "video_03.mp4", "12", true},
        {"media/12/video_swap_03.mp4", {"video_mask_03.mp4"}, false, "video_mask_03.mp4", "12", true},
        {"media/12/clip.mp4", {"video_01.mp4"}, false, "video_01.mp4", "12", true},
        {"media/12/clip.mp4", {}, true, "clip.mp4", "Noted", false},
        {"elsewhere/take_07.mp4", {}, false, "take_07.mp4", "take", false},
        {"elsewhere/clip.mp4", {}, false, "clip.mp4", "clip", false},
    };
    VideoTakesProject p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        // All cases share one project, so the folder is emptied between them. Otherwise the
        // video_mask_03.mp4 of the fourth case would still be there for the fifth, which expects
        // that no candidate is found.
        QDir(p.project.path()).removeRecursively();
        p.project.write(QLatin1String(c.take), "video");
        const QString folder = QFileInfo(p.project.file(QLatin1String(c.take))).path();
        for (const QString& sibling : c.siblings) {
            p.project.write(QFileInfo(QLatin1String(c.take)).path() + QLatin1Char('/') + sibling, "other");
        }
        // The item gets no shot id here, so the expected folder names follow from the path or from
        // the noted name.
        auto item = item_for(p.project.file(QLatin1String(c.take)), std::nullopt);
        if (c.noted_name) {
            item->shot_name = QStringLiteral("Noted");
        }
        // Has to start before the dialog is built, because the lines about the target are printed
        // during construction.
        core::ConsoleCapture cap;
        VideoReplaceDialog dialog(nullptr, item, p.project.path(), p.project.db());
        // The lines below dereference the optional, so an empty one has to end the test here.
        ASSERT_TRUE(dialog.target_mp4());
        EXPECT_EQ(QFileInfo(*dialog.target_mp4()).fileName(), QLatin1String(c.target));
        EXPECT_EQ(QFileInfo(*dialog.target_mp4()).path(), folder);
        EXPECT_EQ(item->shot_name, QLatin1String(c.shot_folder));
        // Exactly one of the two lines is expected. They tell a candidate that happens to be the
        // take's own file, like video_03.mp4, from a fallback to that file.
        EXPECT_EQ(cap.contains(QStringLiteral("Found existing target file: ")), c.found);
        EXPECT_EQ(cap.contains(QStringLiteral("Using original video path as target: ")), !c.found);
        EXPECT_TRUE(dialog.status_label()->text().isEmpty());
    }
}

// The take's file is never written, so construction ends without a target and the shot folder
// becomes "unknown", although the item carries a shot id. The button depends on the chosen files
// alone; the absent target is reported only when the replacement is tried.
TEST(VideoReplaceDialog, AMissingTakeHasNoTargetButFilesCanStillBeChosen)
{
    VideoTakesProject p;
    auto item = item_for(p.file(QStringLiteral("video_03.mp4")), p.shot);
    VideoReplaceDialog dialog(nullptr, item, p.project.path(), p.project.db());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Replace Video"));
    EXPECT_FALSE(dialog.target_mp4());
    EXPECT_EQ(item->shot_name, QStringLiteral("unknown"));
    EXPECT_EQ(dialog.status_label()->text(),
              QStringLiteral("❌ Original video not found: ") + p.file(QStringLiteral("video_03.mp4")));
    Choices choices;
    choices.choose(dialog);
    EXPECT_TRUE(dialog.replace_btn()->isEnabled());
    dialog.perform_replacement();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("❌ Target file not determined"));
}

// Each case gives a new dialog its choices in order and compares the state after the last one. A
// file counts until another of its kind is chosen, and the button needs a valid file of both kinds
// at once.
TEST(VideoReplaceDialog, ChecksTheChosenFilesTheLatestOfAKindWinning)
{
    QTemporaryDir dir;
    // The file closes when the lambda returns, so its bytes are on disk before the dialog looks at
    // its size and first bytes.
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    // The upper-case extensions, here and on the PNG below, make the "both" case show that the
    // extension checks ignore letter case.
    const QString video = file("a.MP4", "video");
    const QString png = dir.filePath(QStringLiteral("b.PNG"));
    testing_support::write_png(png);
    struct Case
    {
        const char* name;
        std::vector<std::pair<bool, QString>> choices;
        bool enabled;
        QString status;
    };
    // The files of the cases are written while this table is built, which is why each has a name
    // of its own. The PNG is checked by extension, then for being empty, then by its signature:
    // "jpeg named png" starts with the bytes of a JPEG, and "short png" has three bytes where a
    // PNG signature has eight. A lone video or two videos are no error, so those cases expect an
    // empty status.
    const Case cases[] = {
        {"only a video", {{true, video}}, false, QString()},
        {"two videos", {{true, video}, {true, video}}, false, QString()},
        {"both", {{true, video}, {false, png}}, true, QStringLiteral("✅ Files selected and validated successfully")},
        {"avi",
         {{true, file("movie.avi", "v")}, {false, png}},
         false,
         QStringLiteral("❌ Invalid video file type. Use MP4, WebM, MKV, or GIF")},
        {"empty video", {{true, file("x.mp4", "")}, {false, png}}, false, QStringLiteral("❌ Video file is empty")},
        {"not a png",
         {{true, video}, {false, file("c.jpg", "jpeg")}},
         false,
         QStringLiteral("❌ Invalid file type. Select a PNG file")},
        {"empty png", {{true, video}, {false, file("d.png", "")}}, false, QStringLiteral("❌ PNG file is empty")},
        {"jpeg named png",
         {{true, video}, {false, file("e.png", "\xff\xd8\xff\xe0 jpeg")}},
         false,
         QStringLiteral("❌ Invalid PNG file format")},
        {"short png",
         {{true, video}, {false, file("f.png", "\x89PN")}},
         false,
         QStringLiteral("❌ Invalid PNG file format")},
        // Both wrong: the PNG's message stands.
        {"both wrong",
         {{true, file("g.avi", "v")}, {false, file("h.png", "")}},
         false,
         QStringLiteral("❌ PNG file is empty")},
        // A third choice replaces the earlier file of its kind, so the button comes back.
        {"mended",
         {{true, video}, {false, file("i.png", "")}, {false, png}},
         true,
         QStringLiteral("✅ Files selected and validated successfully")},
        {"spoiled",
         {{true, video}, {false, png}, {true, file("j.avi", "v")}},
         false,
         QStringLiteral("❌ Invalid video file type. Use MP4, WebM, MKV, or GIF")},
    };
    VideoTakesProject p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoReplaceDialog dialog(nullptr, item_for(p.file(QStringLiteral("video_01.mp4")), p.shot), p.project.path(),
                                  p.project.db());
        // Drops anything the constructor may have put there, so that an empty status means that
        // choose_file wrote nothing.
        dialog.status_label()->clear();
        for (const auto& [is_video, path] : c.choices) {
            dialog.choose_file(is_video, path);
        }
        EXPECT_EQ(dialog.replace_btn()->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.status_label()->text(), c.status);
        // The label and selected_video have to agree: they show the same path, or the label is
        // blank when no video is held.
        EXPECT_EQ(dialog.video_path_label()->text(), c.choices.back().first || c.choices.size() > 1
                                                         ? dialog.selected_video().value_or(QString())
                                                         : QString());
    }
}

TEST(VideoReplaceDialog, PickersChooseAndACancelChangesNothing)
{
    VideoTakesProject p;
    VideoReplaceDialog dialog(nullptr, item_for(p.file(QStringLiteral("video_01.mp4")), p.shot), p.project.path(),
                              p.project.db());
    testing_support::DialogRecorder recorder;
    // Only one answer is queued. The first picker takes it, and the second finds none and counts
    // as cancelled.
    recorder.answer_path(QStringLiteral("/tmp/chosen.mp4"));
    dialog.video_browse_btn()->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Select Video File"));
    EXPECT_EQ(recorder.last().filter, QStringLiteral("Video Files (*.mp4 *.webm *.mkv *.gif);;All Files (*)"));
    EXPECT_EQ(dialog.video_path_label()->text(), QStringLiteral("/tmp/chosen.mp4"));
    dialog.png_browse_btn()->click(); // cancelled
    EXPECT_EQ(recorder.last().title, QStringLiteral("Select PNG Thumbnail"));
    EXPECT_EQ(dialog.png_path_label()->text(), QStringLiteral("No file selected"));
    EXPECT_FALSE(dialog.selected_png());
}

// Covers a whole successful replacement: the two files, their times and permissions, the leftover
// temporary file, the metadata cache, the thumbnails of the shot and the final acceptance.
TEST(VideoReplaceDialog, ReplacesTheVideoAndItsPngAndClearsTheShotsCachedThumbnails)
{
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t3"), QStringLiteral("video_03.mp4"), "old video");
    p.project.write(p.relative(QStringLiteral("video_03.png")), "old png");
    // Has the name of a temporary copy of this take, as if an earlier attempt had broken off. It
    // must neither block the replacement nor remain after it.
    p.project.write(p.relative(QStringLiteral("video_03.tmp_replacing.mp4")), "left over");
    p.project.write(QStringLiteral(".cache/video_03.mp4.json"), "{}");
    const QString thumbs =
        QFileInfo(core::video_thumbnail_path(p.project.path(), p.file(QStringLiteral("video_03.mp4")))).path();
    // Pins the folder to media/<shot> under the thumbnail root. The path written for the other
    // shot below relies on the same layout.
    ASSERT_EQ(thumbs, QDir(core::thumbnail_root(p.project.path())).filePath(QStringLiteral("media/%1").arg(p.shot)));
    // Only PNG files directly in the shot's folder are to go, including video_01.png, which
    // belongs to a different take. The text file and the PNG one folder deeper show where the
    // clearing ends.
    for (const char* name : {"video_03.png", "video_01.png", "keep.txt", "sub/inner.png"}) {
        p.project.write(QDir(p.project.path()).relativeFilePath(thumbs) + QLatin1Char('/') + QLatin1String(name),
                        "thumb");
    }
    p.project.write(QStringLiteral(".thumbnails/media/%1/video_01.png").arg(p.other), "other shot");
    // Read before the replacement, since the target's own permissions have to survive. The chosen
    // video has the owner's execute bit set, so copied permissions would show.
    const auto permissions = QFileInfo(p.file(QStringLiteral("video_03.mp4"))).permissions();

    Choices choices;
    auto item = item_for(p.file(QStringLiteral("video_03.mp4")), p.shot);
    VideoReplaceDialog dialog(nullptr, item, p.project.path(), p.project.db());
    choices.choose(dialog);
    core::ScopedDelay fast(storyboard::REPLACE_ACCEPT_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    // The minute of slack allows for coarse file times. The chosen video is dated three years
    // back, so a copy that kept its time fails the comparison below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    // Goes through the button rather than perform_replacement, which also tests that the two are
    // connected.
    dialog.replace_btn()->click();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("✅ Video and PNG thumbnail replaced successfully"));

    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_03.mp4"))), QByteArray("webm bytes"));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_03.png"))), QFileInfo(choices.png).exists() ? [&] {
        QFile f(choices.png);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray());
    const QFileInfo replaced(p.file(QStringLiteral("video_03.mp4")));
    EXPECT_GT(replaced.lastModified(), before);
    EXPECT_EQ(replaced.permissions(), permissions);
    EXPECT_FALSE(p.project.exists(p.relative(QStringLiteral("video_03.tmp_replacing.mp4"))));
    EXPECT_FALSE(p.project.exists(QStringLiteral(".cache/video_03.mp4.json")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Cleared metadata cache for ") + p.file(QStringLiteral("video_03.mp4"))));
    // Lists only the files directly in the folder, so the deeper PNG is checked separately on the
    // next line.
    EXPECT_EQ(QDir(thumbs).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(QFileInfo::exists(thumbs + QStringLiteral("/sub/inner.png")));
    EXPECT_TRUE(p.project.exists(QStringLiteral(".thumbnails/media/%1/video_01.png").arg(p.other)));
    // video_03.mp4 does not fit the workflow row's pattern: no row.
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not parse video filename: video_03.mp4")));
    EXPECT_EQ(p.project.count(QStringLiteral("SELECT COUNT(*) FROM takes WHERE take_type = 'video_workflow'")), 0);
    // The dialog accepts itself by a timer after showing its success message, so the event loop
    // has to run before the result changes.
    EXPECT_TRUE(testing_support::wait_until([&] { return dialog.result() == QDialog::Accepted; }));
}

// Here the name is video03.mp4, which fits the pattern for a workflow row, while video_03.mp4 in
// the test above does not. The first replacement inserts the row and the second finds it.
TEST(VideoReplaceDialog, AddsAMissingWorkflowRowOnce)
{
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t3"), QStringLiteral("video03.mp4"), "old video");
    Choices choices;
    VideoReplaceDialog dialog(nullptr, item_for(p.file(QStringLiteral("video03.mp4")), p.shot), p.project.path(),
                              p.project.db());
    choices.choose(dialog);
    // A minute keeps the acceptance from arriving between the two replacements.
    core::ScopedDelay fast(storyboard::REPLACE_ACCEPT_DELAY, std::chrono::milliseconds(60000));
    core::ConsoleCapture cap;
    dialog.perform_replacement();
    // The id is derived from the shot and the PNG's name with its dot turned into an underscore;
    // shot 12 would give the text "12_video_workflow_video03_png". The same input gives the same
    // id, and that is how the second run recognises the row.
    const QString id = core::uuid5_dns(QStringLiteral("%1_video_workflow_video03_png").arg(p.shot));
    // The four columns are joined into one text so that a single comparison covers them. The path
    // is stored relative to the project, and the new row is not starred.
    EXPECT_EQ(
        p.project.column(QStringLiteral("SELECT shot_id || ' ' || take_type || ' ' || file_path || ' ' || starred "
                                        "FROM takes WHERE take_id = '%1'")
                             .arg(id)),
        QStringList{
            QStringLiteral("%1 video_workflow %2 0").arg(p.shot).arg(p.relative(QStringLiteral("video03.png")))});
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully created video_workflow entry for: video03.png")));
    dialog.perform_replacement();
    EXPECT_TRUE(cap.contains(QStringLiteral("Workflow PNG entry already exists: ") + id));
    EXPECT_EQ(p.project.count(QStringLiteral("SELECT COUNT(*) FROM takes WHERE take_type = 'video_workflow'")), 1);
}

// Covers two ways out of the shot's folder: a take whose path lies in another shot's folder, and a
// companion PNG that is a link to a file elsewhere. Both have to be refused before anything is
// written.
TEST(VideoReplaceDialog, WritesNothingOutsideTheTakesOwnShotFolder)
{
    VideoTakesProject p;
    QTemporaryDir outside;
    const QString outside_png = outside.filePath(QStringLiteral("victim.png"));
    QFile victim(outside_png);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    victim.close();
    // A take of shot 1 whose stored path names another shot's folder; a companion that links out.
    p.project.write(p.relative(QStringLiteral("video_02.mp4"), p.other), "other shot's video");
    p.project.write(p.relative(QStringLiteral("video_04.mp4")), "video");
    // The video itself lies in the right folder, so this case is refused only if the PNG's link is
    // resolved and checked too.
    ASSERT_TRUE(QFile::link(outside_png, p.file(QStringLiteral("video_04.png"))));
    struct Case
    {
        const char* name;
        QString take;
    };
    const Case cases[] = {
        {"another shot's folder", p.project.file(p.relative(QStringLiteral("video_02.mp4"), p.other))},
        {"companion links out", p.file(QStringLiteral("video_04.mp4"))},
    };
    Choices choices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken for each case after the setup, so an equal tree afterwards also means that no
        // temporary file was left behind.
        const QStringList before = p.project.media_tree();
        VideoReplaceDialog dialog(nullptr, item_for(c.take, p.shot), p.project.path(), p.project.db());
        choices.choose(dialog);
        dialog.perform_replacement();
        EXPECT_TRUE(dialog.status_label()->text().startsWith(
            QStringLiteral("❌ Target file is not in expected shot directory: ")))
            << dialog.status_label()->text().toStdString();
        EXPECT_EQ(p.project.media_tree(), before);
    }
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_02.mp4"), p.other)), QByteArray("other shot's video"));
    // A write through the link would change this file and leave the project's own tree as it was,
    // so its content is read back.
    QFile check(outside_png);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("precious"));
}

// Runs into two kinds of failure with the same dialog: first the copies cannot be written, then
// the project is locked by another instance. Both have to leave the old video in place and end in
// the same kind of status.
TEST(VideoReplaceDialog, AFailedCopyKeepsTheOldFilesAndReportsIt)
{
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t3"), QStringLiteral("video_03.mp4"), "old video");
    p.project.write(p.relative(QStringLiteral("video_03.png")), "old png");
    Choices choices;
    VideoReplaceDialog dialog(nullptr, item_for(p.file(QStringLiteral("video_03.mp4")), p.shot), p.project.path(),
                              p.project.db());
    choices.choose(dialog);
    // With no pause, repeated attempts at the copy do not slow the test down.
    core::ScopedDelay no_pause(storyboard::REPLACE_RETRY_PAUSE, std::chrono::milliseconds(0));
    QStringList lines;
    {
        // Writes fail only while this object lives. Its captured lines are copied out before the
        // block ends, and the checks below run with writes working again.
        FailingWrites full_disk; // a full disk: no copy gets past its first bytes
        dialog.perform_replacement();
        lines = full_disk.lines;
    }
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Replacement failed: ")));
    // The failure is logged once for the whole replacement, not once for each attempt.
    EXPECT_TRUE(lines.filter(QStringLiteral("Replacement error: ❌ Replacement failed: ")).size() == 1);
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_03.mp4"))), QByteArray("old video"));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_03.png"))), QByteArray("old png"));
    // An exact listing: a half-written temporary copy beside the two old files would show up here.
    EXPECT_EQ(QDir(QFileInfo(p.file(QStringLiteral("video_03.mp4"))).path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("video_03.mp4"), QStringLiteral("video_03.png")}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A project held by another instance: nothing is written.
    p.project.lock_elsewhere();
    // Writes work again and the chosen files are still selected, so the lock is what stops this
    // attempt.
    dialog.perform_replacement();
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Replacement failed: ")));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_03.mp4"))), QByteArray("old video"));
}

// The shot's thumbnail folder is a link to a folder outside the cache, holding a PNG named like
// the replaced take. Clearing by path alone would follow the link and delete it.
TEST(VideoReplaceDialog, ClearsNoThumbnailsThroughAShotFolderThatLinksOutOfTheCache)
{
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t3"), QStringLiteral("video_03.mp4"), "old video");
    QTemporaryDir outside;
    const QString kept = outside.filePath(QStringLiteral("video_03.png"));
    testing_support::write_png(kept);
    // Only the parent folder is created. The shot's entry has to be free, because QFile::link does
    // not replace an existing one.
    p.project.mkdir(QStringLiteral(".thumbnails/media"));
    ASSERT_TRUE(QFile::link(outside.path(), p.project.file(QStringLiteral(".thumbnails/media/%1").arg(p.shot))));
    Choices choices;
    VideoReplaceDialog dialog(nullptr, item_for(p.file(QStringLiteral("video_03.mp4")), p.shot), p.project.path(),
                              p.project.db());
    choices.choose(dialog);
    core::ScopedDelay fast(storyboard::REPLACE_ACCEPT_DELAY, std::chrono::milliseconds(60000));
    core::ConsoleCapture cap;
    dialog.perform_replacement();
    // The replacement still counts as a success: the refusal to clear the cache goes to the
    // console and not to the status.
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("✅ Video and PNG thumbnail replaced successfully"));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error clearing caches: ")));
}
