/*
 * Opens the video metadata dialog on small projects and checks the report it shows, the text it
 * copies or saves, and what a close does to a running lookup. The report arrives after
 * construction, so the tests wait through shown_report() or gui_stall::open_report() before they
 * read the text. Many cases plant a record in the metadata cache with cached_video(), so the
 * report does not depend on a tool reading the file; one test makes a real video, and the last
 * runs a fake ffprobe. The workflow part of the report comes from the PNG that shares the video's
 * base name.
 */
#include "core/base/console.h"
#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoMetadataDialog.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/images/workflow_texts.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

#include <sys/types.h>

using storyboard::VideoMetadataDialog;
using testing_support::TempProject;

namespace
{

// Begins the report of any video that exists; a missing file gets an error text without it.
const QString HEADER =
    QStringLiteral("Video Metadata for video_01.mp4\n") + QString(50, QLatin1Char('=')) + QStringLiteral("\n\n");
const QString NO_WORKFLOW =
    QStringLiteral("Workflow/Prompt Data:\n  No workflow or prompt data found in associated PNG file.\n");

// A file of `size` bytes that the video lookup answers from its cache with `record`.
void cached_video(const TempProject& project, const QString& relative, qint64 size, const core::Json& record)
{
    // The file has to exist first, because the cache key below is made from its path and its
    // stamp. Writing it again afterwards can change the stamp, and the lookup would then miss the
    // record.
    project.write(relative, QByteArray(int(size), 'v'));
    const QString path = project.file(relative);
    storyboard::save_to_cache(storyboard::video_metadata_cache_file(project.path()),
                              storyboard::video_metadata_cache_key(path, core::stat_file(path)),
                              storyboard::MediaMetadata(record));
}

// Waits for the report and returns its text. gtest's ASSERT macros need a function returning void,
// so a timeout is recorded as a failure here and the caller gets the text as it stands.
QString shown_report(VideoMetadataDialog& dialog)
{
    EXPECT_TRUE(testing_support::wait_until([&] { return dialog.report_shown(); }));
    return dialog.metadata_text()->toPlainText();
}

} // namespace

TEST(VideoMetadataDialog, ReportsARealVideoWithThePromptOfItsCompanionImage)
{
    TempProject project;
    project.make_layout();
    project.mkdir(QStringLiteral("media/1"));
    const QString video = project.file(QStringLiteral("media/1/video_01.mp4"));
    if (!testing_support::make_test_video(video)) {
        GTEST_SKIP() << "ffmpeg cannot make a test video here";
    }
    // The first key holding "prompt" or "workflow" (any case) wins; JSON is pretty-printed with
    // non-ASCII characters (tEXt is Latin-1) escaped.
    images_testing::write_png_with_text(
        project.file(QStringLiteral("media/1/video_01.png")),
        {{"Title", "x"}, {"My_PROMPT", "{\"text\":\"caf\xe9\",\"n\":[1]}"}, {"workflow", "{}"}});
    VideoMetadataDialog dialog(video, project.path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Video Metadata - video_01.mp4"));
    EXPECT_EQ(dialog.size(), QSize(800, 600));
    const QString report = shown_report(dialog);
    // Only the start and the end are compared, because the file size between them depends on the
    // encoder.
    EXPECT_TRUE(report.startsWith(
        HEADER + QStringLiteral("Basic Information:\n  Format: Unknown\n  Codec: h264\n"
                                "  Width: 64px | Height: 48px\n  Resolution: 64x48\n"
                                "  Aspect Ratio: Unknown\n  Frame Rate: 10.00 fps\n  Duration: 0:00:01\n"
                                "  Bit Rate: Unknown\n  File Size: ")))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith(
        QStringLiteral(" bytes\n\nWorkflow/Prompt Data:\n{\n  \"text\": \"caf\\u00e9\",\n  \"n\": [\n    1\n  ]\n}\n")))
        << report.toStdString();
}

TEST(VideoMetadataDialog, ReportsPlaceholdersMissingFilesAndCompanionsOfEveryKind)
{
    TempProject project;
    project.make_layout();
    // Has no codec, format or bit rate, which the report gives as Unknown. A frame rate of 0 is a
    // value and prints as 0.00 fps.
    const core::Json zero = {
        {"width", 1920}, {"height", 1080}, {"fps", 0}, {"duration", 0}, {"duration_formatted", "00:00:00"}};
    const QString basic =
        QStringLiteral("Basic Information:\n  Format: Unknown\n  Codec: Unknown\n  Width: 1920px | Height: 1080px\n"
                       "  Resolution: 1920x1080\n  Aspect Ratio: Unknown\n  Frame Rate: 0.00 fps\n"
                       "  Duration: 00:00:00\n  Bit Rate: Unknown\n  File Size: 2000 bytes\n\n");
    struct Case
    {
        const char* name;
        // Called in the loop once the folder is cleared, not when the table is built. It captures
        // by reference, so project, dir and zero must outlive the table.
        std::function<void()> make; // writes media/1/video_01.* under the project
        QString report;
        // Text that the console must contain; when empty, no error about the companion may be
        // printed.
        QString console;
    };
    const QString dir = QStringLiteral("media/1/");
    // The files of 0 and 500 bytes get only their size and no lookup result, while 2000 bytes are
    // enough for the cached record to be used.
    const Case cases[] = {
        {"empty placeholder",
         [&] { project.write(dir + "video_01.mp4", ""); },
         HEADER + QStringLiteral("Basic Information:\n  File Size: 0 bytes\n\nWorkflow/Prompt Data:\n  No metadata "
                                 "available for this video file.\n"),
         {}},
        {"small placeholder",
         [&] { project.write(dir + "video_01.mp4", QByteArray(500, 'x')); },
         HEADER + QStringLiteral("Basic Information:\n  File Size: 500 bytes\n\nWorkflow/Prompt Data:\n  No metadata "
                                 "available for this video file.\n"),
         {}},
        {"missing",
         [] {},
         QStringLiteral("Error loading metadata:\nNo such file or directory: '") + project.file(dir + "video_01.mp4") +
             "'",
         {}},
        {"no companion",
         [&] { cached_video(project, dir + "video_01.mp4", 2000, zero); },
         HEADER + basic + NO_WORKFLOW,
         {}},
        {"empty companion",
         [&] {
             cached_video(project, dir + "video_01.mp4", 2000, zero);
             // An unreadable companion does not spoil the report: it reads as if there were no
             // prompt, and the error goes to the console alone.
             project.write(dir + "video_01.png", "");
         },
         HEADER + basic + NO_WORKFLOW, QStringLiteral("Error reading workflow PNG: ")},
        {"text that is not JSON",
         [&] {
             cached_video(project, dir + "video_01.mp4", 2000, zero);
             // Text that does not parse as JSON is shown unchanged, not dropped.
             images_testing::write_png_with_text(project.file(dir + "video_01.png"), {{"workflow", "not {json"}});
         },
         HEADER + basic + QStringLiteral("Workflow/Prompt Data:\nnot {json\n"),
         {}},
        // Cut off inside the workflow chunk: the prompt before the cut, and the line on the cut.
        {"companion cut off inside a chunk",
         [&] {
             cached_video(project, dir + "video_01.mp4", 2000, zero);
             const QString png = project.file(dir + "video_01.png");
             images_testing::write_png_with_text(png, {{"prompt", "a fox at dusk"}, {"workflow", "{\"w\": 2}"}});
             const QByteArray bytes = project.read(dir + "video_01.png");
             // Adding 8 keeps "tEXtwork", so the file ends four letters into the keyword. The
             // prompt chunk before it is complete and can still be read.
             project.write(dir + "video_01.png", bytes.left(bytes.indexOf("tEXtworkflow") + 8));
         },
         HEADER + basic + QStringLiteral("Workflow/Prompt Data:\na fox at dusk\n"),
         QStringLiteral("Error reading workflow PNG: cannot read image file '") + project.file(dir + "video_01.png") +
             QStringLiteral("': the file ends after ")},
        // An EXIF UserComment, read after its character-set header, goes before the text chunks.
        {"user comment",
         [&] {
             cached_video(project, dir + "video_01.mp4", 2000, zero);
             const QString png = project.file(dir + "video_01.png");
             images_testing::write_png_with_text(png, {{"workflow", "chunk"}});
             QFile file(png);
             // A failure here leaves only this lambda; the loop goes on, and the comparison of the
             // report then fails too.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QByteArray bytes = file.readAll();
             // The comment's value begins with an 8-byte character-set header. Its length is given
             // explicitly so that the three zero bytes are kept.
             const QByteArray exif = images_testing::png_chunk(
                 "eXIf", images_testing::tiff_block({{37510, 7, QByteArray("ASCII\0\0\0", 8) + "comment text"}}));
             // readAll() left the position at the end, so without the seek the new bytes would be
             // appended. They are longer than the old ones and cover them completely.
             file.seek(0);
             // The first 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk (4
             // length, 4 type, 13 data, 4 checksum). IHDR must stay first, so the eXIf chunk goes
             // right behind it.
             file.write(bytes.left(33) + exif + bytes.mid(33));
         },
         HEADER + basic + QStringLiteral("Workflow/Prompt Data:\ncomment text\n"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one project. Without this, the missing case would find the 500-byte
        // video of the case before it, and companions would leak into later cases.
        QDir(project.file(dir)).removeRecursively();
        c.make();
        // Has to exist before the dialog, whose lookup prints the lines that are checked.
        core::ConsoleCapture cap;
        VideoMetadataDialog dialog(project.file(dir + "video_01.mp4"), project.path());
        EXPECT_EQ(shown_report(dialog), c.report);
        if (!c.console.isEmpty()) {
            EXPECT_TRUE(cap.contains(c.console));
        } else {
            EXPECT_FALSE(cap.contains(QStringLiteral("Error reading workflow PNG")));
        }
    }
}

TEST(VideoMetadataDialog, CopiesAndSavesTheTextShown)
{
    TempProject project;
    project.make_layout();
    project.write(QStringLiteral("media/1/video_01.mp4"), "");
    VideoMetadataDialog dialog(project.file(QStringLiteral("media/1/video_01.mp4")), project.path());
    const QString report = shown_report(dialog);

    // Answers the message boxes and file dialogs that the clicks open, so it must be in place
    // before the first click.
    testing_support::DialogRecorder recorder;
    dialog.copy_button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Copied"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Metadata copied to clipboard."));

    dialog.save_button()->click(); // cancelled: no file, no box
    // With no path set the file dialog counts as cancelled. It is still the last one recorded,
    // which shows that no message box followed.
    EXPECT_EQ(recorder.last().title, QStringLiteral("Save Metadata"));
    // The suggested name is the video's base name plus _metadata.txt, in the video's own folder.
    EXPECT_EQ(recorder.last().dir, project.file(QStringLiteral("media/1/video_01_metadata.txt")));
    EXPECT_FALSE(project.exists(QStringLiteral("media/1/video_01_metadata.txt")));

    const QString target = project.file(QStringLiteral("report.txt"));
    recorder.answer_path(target);
    dialog.save_button()->click();
    EXPECT_EQ(QString::fromUtf8(project.read(QStringLiteral("report.txt"))), report);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Saved"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Metadata saved to:\n") + target);

    // report.txt was just saved as a file, so no path can lie inside it. The write fails whatever
    // the user's permissions are.
    recorder.answer_path(project.file(QStringLiteral("report.txt/inside.txt"))); // a file in place of the folder
    dialog.save_button()->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Save Error"));
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Failed to save metadata: ")));
}

TEST(VideoMetadataDialog, AHugeOrDeepWorkflowOpensWithoutStallingShownBoundedAndCopiedWhole)
{
    const core::Json record = {
        {"width", 64}, {"height", 48}, {"fps", 10}, {"duration", 1}, {"duration_formatted", "0:00:01"}};
    // The floor, opened just before each case on this machine as it is now: a video whose
    // companion holds a generator's workflow that the display shows to its last line, near its
    // bound of lines.
    TempProject floor_project;
    floor_project.make_layout();
    cached_video(floor_project, QStringLiteral("media/1/video_01.mp4"), 2000, record);
    images_testing::write_png_with_chunks(
        floor_project.file(QStringLiteral("media/1/video_01.png")),
        workflow_texts::workflow_chunk(workflow_texts::generator_workflow(200 * 1000)));
    const QString floor_video = floor_project.file(QStringLiteral("media/1/video_01.mp4"));
    int case_number = 0;
    for (const workflow_texts::WorkflowCase& c : workflow_texts::hostile_workflows()) {
        SCOPED_TRACE(c.name);
        TempProject project;
        project.make_layout();
        cached_video(project, QStringLiteral("media/1/video_01.mp4"), 2000, record);
        images_testing::write_png_with_chunks(project.file(QStringLiteral("media/1/video_01.png")), c.chunk);
        const QString video = project.file(QStringLiteral("media/1/video_01.mp4"));

        // Measured afresh for each case, so a busy machine slows the floor and the case alike and
        // the limit moves with it.
        std::unique_ptr<VideoMetadataDialog> floor_dialog;
        const gui_stall::Measure floor = gui_stall::open_report(floor_dialog, floor_video, floor_project.path());
        ASSERT_GE(floor.done_ms, 0);
        ASSERT_TRUE(floor_dialog->metadata_text()->toPlainText().contains(QStringLiteral("Workflow/Prompt Data:\n{")));
        // The floor must be a report shown in full; a shortened one would not measure what
        // displaying a whole workflow costs.
        EXPECT_FALSE(floor_dialog->metadata_text()->toPlainText().contains(QStringLiteral("more lines not shown")));
        // Gone before the next measurement, so that its widgets add nothing to it.
        floor_dialog.reset();
        std::unique_ptr<VideoMetadataDialog> dialog;
        const gui_stall::Measure opened = gui_stall::open_report(dialog, video, project.path());
        ASSERT_GE(opened.done_ms, 0);
        // A relative limit: with a floor of 20 ms, the longest stall must stay below STALL_FACTOR
        // times 20 ms.
        EXPECT_LT(opened.longest_stall_ms, gui_stall::STALL_FACTOR * floor.longest_stall_ms)
            << "floor " << floor.longest_stall_ms << " ms";
        gui_stall::record(++case_number, floor, opened);

        const QString shown = dialog->metadata_text()->toPlainText();
        EXPECT_TRUE(shown.startsWith(HEADER + QStringLiteral("Basic Information:\n  Format: Unknown\n")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Workflow/Prompt Data:\n[\n  ")));
        // The sum leaves room for a last line that runs past the report's limit, as long as that
        // line keeps to its own.
        EXPECT_LT(shown.size(), storyboard::SHOWN_REPORT_MAX + storyboard::SHOWN_LINE_MAX);
        // Each level indents by two spaces, and the indent stops growing at PRETTY_INDENT_DEPTH.
        // Were the depth 10, a run of 20 spaces would be allowed and one of 21 would not.
        EXPECT_FALSE(shown.contains(QString(2 * storyboard::PRETTY_INDENT_DEPTH + 1, QLatin1Char(' '))));
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" more lines not shown; Copy to Clipboard and Save Metadata give "
                                                  "the whole report]\n")));

        // Copy gives the whole report: every line of the workflow, which reads back as the workflow.
        testing_support::DialogRecorder recorder;
        dialog->copy_button()->click();
        const QString copied = QGuiApplication::clipboard()->text();
        // Everything before the workflow heading must be the same in the copy as on the screen;
        // only the workflow part is shortened for display.
        ASSERT_TRUE(copied.startsWith(shown.section(QStringLiteral("Workflow/Prompt Data:\n"), 0, 0)));
        // Takes all that follows the first heading, even if the same words occur again inside the
        // workflow.
        QString workflow = copied.section(QStringLiteral("Workflow/Prompt Data:\n"), 1);
        // Indented at every level, however deep.
        EXPECT_TRUE(workflow ==
                    QString::fromStdString(core::dump_json(core::parse_json_bytes(c.text).value, 2)) + "\n");
        // Removing the spaces and line breaks undoes the pretty-printing, which works because the
        // source texts contain neither.
        workflow.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        // A plain comparison inside EXPECT_TRUE, so that a mismatch does not print both huge texts
        // as EXPECT_EQ would.
        EXPECT_TRUE(workflow == QString::fromLatin1(c.text));
    }
}

TEST(VideoMetadataDialog, ClosingItStopsTheVideoToolAtOnce)
{
    // The tool would run for an hour: only the close can end it within the test's wait.
    const core::ScopedDelay long_tool(storyboard::VIDEO_TOOL_TIMEOUT, std::chrono::hours(1));
    // Both ways of ending are tried: a close() that leaves the object alive, and destruction
    // without a close() before it.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        TempProject project;
        project.make_layout();
        const QString video = project.file(QStringLiteral("media/1/video_01.mp4"));
        // 5000 bytes are too many for the short report that small placeholders get, and no record
        // is cached, so the dialog has to start the tool.
        storyboard_testing::write_filler(video, 5000);
        storyboard_testing::FakeTools tools;
        const QString pid_file = project.file(QStringLiteral("ffprobe.pid"));
        // The shell writes its own process id, and exec then turns that same process into sleep.
        // Without exec, sleep would be a child with another id, and the checks below would watch
        // the wrong process.
        tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo $$ > '%1'\nexec sleep 3600").arg(pid_file));

        auto dialog = std::make_unique<VideoMetadataDialog>(video, project.path());
        dialog->show();
        pid_t pid = 0;
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                // toInt() gives 0 for text that is not a number, so an empty file just keeps the
                // wait going.
                pid = pid_t(QString::fromLatin1(project.read(QStringLiteral("ffprobe.pid"))).trimmed().toInt());
                return pid > 0;
            },
            60000));
        // Signal 0 delivers nothing and only asks whether the process exists. The id must be above
        // 0, since 0 would address the test's own process group. A process that has ended but was
        // not yet reaped still answers, so the wait below also covers the reaping.
        const auto running = [pid] { return ::kill(pid, 0) == 0; };
        // Makes sure the tool was alive before the close, so that its end can be put down to the
        // close.
        ASSERT_TRUE(running());

        if (destroyed) {
            dialog.reset();
        } else {
            dialog->close();
        }
        // The limit of one minute is far below the hour that both the script and the tool's
        // timeout allow, so neither can end the process in time.
        EXPECT_TRUE(testing_support::wait_until([&] { return !running(); }, 60000));
        if (dialog) {
            // The lookup that was cut short must not put a report into a dialog that is closed but
            // still alive.
            EXPECT_FALSE(dialog->report_shown());
        }
        if (running()) {
            ::kill(pid, SIGKILL); // so that no lookup waits out the hour
        }
    }
}
