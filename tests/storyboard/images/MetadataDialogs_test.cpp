/*
 * Opens the image metadata dialogs on pictures written into temporary projects and checks what
 * they show, copy, save and cache. A report arrives some time after a dialog opens, so the tests
 * wait for report_shown(), or for a value label to change, before they read its text.
 * DialogRecorder stands in for the user at file and message boxes: an answer is queued first, then
 * the button or method that asks is run, and the last request is inspected. The later tests turn
 * to the building itself: its thread, its priority, and how long a large or deeply nested workflow
 * holds up the window.
 */
#include "core/base/app_paths.h"
#include "core/base/json_file.h"
#include "storyboard/images/ImageMetadataDialog.h"
#include "storyboard/images/MetadataDialog.h"
#include "storyboard/images/ReportDialog.h"
#include "storyboard/images/image_report.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/images/workflow_texts.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <unistd.h>

using storyboard::ImageMetadataDialog;
using storyboard::MetadataDialog;
using testing_support::DialogRecorder;
using testing_support::TempProject;

TEST(MetadataDialog, ShowsTheReportAndCopiesOrSavesExactlyWhatIsShown)
{
    TempProject dir;
    images_testing::write_png_with_text(dir.file("shot_01.png"), {{"prompt", "a fox"}});
    MetadataDialog dialog(dir.file("shot_01.png"));
    // The report is filled in later, so this must hold before any text is read; an ASSERT stops
    // the test instead of comparing placeholder text.
    ASSERT_TRUE(testing_support::wait_until([&] { return dialog.report_shown(); }));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Metadata - shot_01.png"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("header_label"))->text(),
              QStringLiteral("Metadata for shot_01.png"));
    // Captured once as the yardstick: the clipboard and the saved file are both compared with this
    // string. The report here is short enough to be shown uncut, so shown and whole text agree.
    const QString shown = dialog.metadata_text()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Image Metadata for shot_01.png\n")));

    DialogRecorder recorder;
    dialog.copy_button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Copied"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Metadata copied to clipboard."));

    // An empty path is what a cancelled save box returns. It has to be queued before the click,
    // because the click asks for the path at once.
    recorder.answer_path(QString());
    dialog.save_button()->click();
    EXPECT_EQ(recorder.last().kind, testing_support::DialogRequest::Kind::SaveFile);
    // The suggested name is the image's base name plus _metadata.txt, in the image's own
    // directory: shot_01.png gives shot_01_metadata.txt. The check after it makes sure that
    // cancelling leaves no such file behind.
    EXPECT_EQ(recorder.last().dir, dir.file("shot_01_metadata.txt"));
    EXPECT_EQ(recorder.last().filter, QStringLiteral("Text Files (*.txt);;All Files (*)"));
    EXPECT_FALSE(dir.exists(QStringLiteral("shot_01_metadata.txt")));
    recorder.answer_path(dir.file("out/report.txt"));
    dialog.save_button()->click();
    EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("out/report.txt"))), shown);
    EXPECT_EQ(recorder.last().text, QStringLiteral("Metadata saved to:\n") + dir.file("out/report.txt"));

    // A file that can't be read also ends in report_shown(), with the error text in place of the
    // report, so a waiting caller isn't left hanging.
    MetadataDialog error(dir.file("missing.png"));
    ASSERT_TRUE(testing_support::wait_until([&] { return error.report_shown(); }));
    EXPECT_TRUE(error.metadata_text()->toPlainText().startsWith(QStringLiteral("Error loading metadata:\n")));
}

TEST(ImageMetadataDialog, RefreshShowsTheCachedSizeTheFileFactsAndTheSummary)
{
    TempProject dir;
    // Each entry is tag, type and value. The summary expected below shows where they land: 271
    // becomes Make, 272 Model, and 36867, from the second list, Date Taken.
    images_testing::write_jpeg_with_exif(
        dir.file("photo.jpg"),
        images_testing::tiff_block({{271, 2, images_testing::ascii("Canon")}, {272, 2, images_testing::ascii("R5")}},
                                   {{36867, 2, images_testing::ascii("2024:01:02 03:04:05")}}),
        64, 48);
    ImageMetadataDialog dialog;
    DialogRecorder recorder;
    dialog.refresh_metadata(); // no image yet: nothing at all
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(dialog.width_value()->text(), QStringLiteral("-"));

    // Attached before the browse so that the single count expected below covers everything the
    // browse sets off.
    QSignalSpy updated(&dialog, &ImageMetadataDialog::metadata_updated);
    recorder.answer_path(dir.file("photo.jpg"));
    dialog.browse_image();
    EXPECT_EQ(dialog.file_path_edit()->text(), dir.file("photo.jpg"));
    // Width and height are checked without a wait: they must be in place when browse_image()
    // returns, while format, mode and file size come later.
    EXPECT_EQ(dialog.width_value()->text(), QStringLiteral("64"));
    EXPECT_EQ(dialog.height_value()->text(), QStringLiteral("48"));
    // The dash is the placeholder for an unknown value, so its going away marks the arrival of the
    // slower part.
    ASSERT_TRUE(testing_support::wait_until([&] { return dialog.format_value()->text() != QStringLiteral("-"); }));
    EXPECT_EQ(dialog.format_value()->text(), QStringLiteral("JPEG"));
    EXPECT_EQ(dialog.mode_value()->text(), QStringLiteral("RGB"));
    EXPECT_TRUE(dialog.size_value()->text().endsWith(QStringLiteral(" B")) ||
                dialog.size_value()->text().endsWith(QStringLiteral(" KB")));
    // Compared as one exact string, which also pins the order of the keys and the indent of two
    // spaces.
    EXPECT_EQ(dialog.advanced_text()->toPlainText(),
              QStringLiteral("{\n  \"Format\": \"JPEG\",\n  \"Mode\": \"RGB\",\n  \"Size\": \"64 x 48\",\n  \"Has "
                             "Transparency\": \"No\",\n  \"EXIF Available\": \"Yes\",\n  \"Make\": \"Canon\",\n  "
                             "\"Model\": \"R5\",\n  \"Date Taken\": \"2024:01:02 03:04:05\"\n}"));
    // An ASSERT, because at(0) on an empty spy would read out of range.
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).toMap().value(QStringLiteral("width")).toInt(), 64);

    // With the file gone, a refresh must report the failure before it returns and put the dash
    // back, so 64 x 48 from the earlier read doesn't linger beside an error.
    QFile::remove(dir.file("photo.jpg"));
    dialog.refresh_metadata();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Failed to extract image metadata"));
    EXPECT_EQ(dialog.width_value()->text(), QStringLiteral("-"));
}

TEST(ImageMetadataDialog, ATagTooLongForTheSummaryBoxIsCutThere)
{
    TempProject dir;
    const QByteArray make(60000, 'M'); // near the most a JPEG's EXIF segment holds
    // The added NUL ends the EXIF string and isn't part of its value, which is why the cut message
    // below counts 60000 characters and not 60001.
    images_testing::write_jpeg_with_exif(dir.file("photo.jpg"), images_testing::tiff_block({{271, 2, make + '\0'}}));
    ImageMetadataDialog dialog;
    dialog.set_current_image_path(dir.file("photo.jpg"));
    dialog.refresh_metadata();
    ASSERT_TRUE(testing_support::wait_until([&] { return dialog.format_value()->text() == QStringLiteral("JPEG"); }));
    // The cut note stands inside the JSON quotes, after exactly 3000 characters of the value.
    EXPECT_TRUE(dialog.advanced_text()->toPlainText().contains(
        QStringLiteral("\"Make\": \"") + QString(3000, QLatin1Char('M')) +
        QStringLiteral(" [... cut for display after 3000 of its 60000 characters]\"")));
}

TEST(ImageMetadataDialog, FileSizesAndTheCacheFileThatApplies)
{
    // The unit is picked from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to 1024.0. MB is the largest unit, so 5368709120 /
    // 1048576 reads 5120.0 MB; that count also needs more than 32 bits.
    const std::pair<qint64, const char*> sizes[] = {
        {512, "512 B"},         {1023, "1023 B"},    {1024, "1.0 KB"},           {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5368709120LL, "5120.0 MB"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(ImageMetadataDialog::format_file_size(bytes), QString::fromLatin1(text));
    }

    TempProject project;
    project.write(QStringLiteral("config.json"), QByteArray("{}"));
    // The image lies two directories below config.json, so get_project_path() has to climb from
    // media/1 to find the project.
    storyboard_testing::write_image(project.file("media/1/base_01.png"));
    ImageMetadataDialog dialog;
    const QString global = QDir(core::application_dir()).filePath(QStringLiteral("image_metadata_cache.json"));
    // Choosing the project cache isn't enough by itself: without an image there is no project to
    // derive it from, and the global file applies.
    dialog.cache_combo()->setCurrentText(QStringLiteral("Project-specific"));
    EXPECT_EQ(dialog.get_cache_file(), global); // no image yet
    dialog.set_current_image_path(project.file("media/1/base_01.png"));
    EXPECT_EQ(dialog.get_project_path(), project.path());
    EXPECT_EQ(dialog.get_cache_file(), QDir(project.path()).filePath(QStringLiteral("data/image_metadata_cache.json")));
    dialog.cache_combo()->setCurrentText(QStringLiteral("Auto-detect"));
    EXPECT_EQ(dialog.get_cache_file(), global);

    // Chosen again so that the refresh writes its cache inside the temporary project, giving
    // clear_cache() a file to remove there.
    dialog.cache_combo()->setCurrentText(QStringLiteral("Project-specific"));
    dialog.refresh_metadata();
    ASSERT_TRUE(project.exists(QStringLiteral("data/image_metadata_cache.json")));
    DialogRecorder recorder;
    // Answering No must leave the file alone; only the Yes that follows deletes it. A further
    // clear then finds nothing and says so under Info instead of claiming success.
    recorder.answer_button(QMessageBox::No);
    dialog.clear_cache();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Clear Cache"));
    EXPECT_TRUE(project.exists(QStringLiteral("data/image_metadata_cache.json")));
    recorder.answer_button(QMessageBox::Yes);
    dialog.clear_cache();
    EXPECT_EQ(recorder.last().text, QStringLiteral("Metadata cache cleared successfully"));
    EXPECT_FALSE(project.exists(QStringLiteral("data/image_metadata_cache.json")));
    recorder.answer_button(QMessageBox::Yes);
    dialog.clear_cache();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Info"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("No cache file found to clear"));
}

// The report the user opened and waits on is built at the window's priority: the thread that builds
// it (and so the video tools it starts) runs at the GUI thread's nice value, not lowered.
TEST(MetadataDialog, TheReportIsBuiltAtTheWindowsPriority)
{
    // Hands load_report() a builder of the test's own, so the thread that runs it can be observed.
    // The path only names the window; the builder doesn't read it.
    struct ProbeDialog final : storyboard::ReportDialog
    {
        ProbeDialog() : ReportDialog(QStringLiteral("Image Metadata - "), QStringLiteral("/probe.png"), nullptr) {}
        void load(std::function<storyboard::MetadataReport(const core::CancelCheck&)> build)
        {
            load_report(std::move(build));
        }
    };
    // Linux nice values run from -20 to 19, so -100 can't equal the main thread's and a builder
    // that never ran, or a failed reading, fails the test. It is atomic because another thread may
    // write it, and declared before the dialog so that it outlives it.
    std::atomic<int> nice{-100};
    ProbeDialog dialog;
    dialog.load([&nice](const core::CancelCheck&) {
        // Linux keeps nice values per thread, so the builder must ask about its own thread id from
        // within.
        nice = testing_support::thread_nice_in_proc(::gettid()).value_or(-100);
        return storyboard::MetadataReport{QStringLiteral("whole"), QStringLiteral("shown")};
    });
    ASSERT_TRUE(testing_support::wait_until([&] { return dialog.report_shown(); }));
    EXPECT_EQ(nice.load(), testing_support::main_thread_nice());
    // The two texts differ on purpose: the display takes the shown part, not the whole.
    EXPECT_EQ(dialog.metadata_text()->toPlainText(), QStringLiteral("shown"));
}

// The chunk's length of 10 is given explicitly to keep both NULs after the eight letters of the
// keyword: its terminator and the compression method byte. Without it the array would stop at the
// first NUL.
TEST(MetadataDialog, ShowsWhileTheReportIsBuiltOffTheWindowsThread)
{
    TempProject dir;
    // A workflow that inflates far past its bound: read on a worker, shown as one line.
    images_testing::write_png_with_chunks(
        dir.file("gen.png"), images_testing::png_chunk("zTXt", QByteArray("workflow\0\0", 10) +
                                                                   images_testing::deflated_run(100LL * 1000 * 1000)));
    MetadataDialog dialog(dir.file("gen.png"));
    dialog.show();
    // These checks come before the first wait, so they see the dialog open and usable while it
    // still holds the placeholder.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.report_shown());
    EXPECT_EQ(dialog.metadata_text()->toPlainText(), QStringLiteral("Loading metadata..."));
    ASSERT_TRUE(testing_support::wait_until([&] { return dialog.report_shown(); }));
    EXPECT_TRUE(dialog.metadata_text()->toPlainText().contains(QStringLiteral("  workflow: [Binary data]\n")));

    // The viewer dialog's summary comes the same way.
    ImageMetadataDialog viewer;
    viewer.set_current_image_path(dir.file("gen.png"));
    // The refresh returns with the placeholder in the summary box; the format label changing to
    // PNG tells that the summary has come.
    viewer.refresh_metadata();
    EXPECT_EQ(viewer.advanced_text()->toPlainText(), QStringLiteral("Loading metadata..."));
    ASSERT_TRUE(testing_support::wait_until([&] { return viewer.format_value()->text() == QStringLiteral("PNG"); }));
    EXPECT_TRUE(viewer.advanced_text()->toPlainText().contains(QStringLiteral("\"Has Transparency\": \"No\"")));
}

// Each case is timed against an ordinary report opened moments earlier, then checked twice: the
// display must be bounded, while the clipboard and the saved file must hold everything.
TEST(MetadataDialog, AHugeOrDeepWorkflowOpensWithoutStallingShownBoundedAndCopiedWhole)
{
    const QByteArray graph = workflow_texts::generator_workflow(300 * 1000);
    std::vector<workflow_texts::WorkflowCase> cases{
        {"a generator's graph of 300 KB on one line", graph, workflow_texts::workflow_chunk(graph)}};
    for (workflow_texts::WorkflowCase& hostile : workflow_texts::hostile_workflows()) {
        cases.push_back(std::move(hostile));
    }
    // The floor, opened just before each case on this machine as it is now: a generator's picture
    // whose report the display shows to its last line, near its bound of lines.
    TempProject floor_dir;
    const QString floor_path = floor_dir.file("floor.png");
    images_testing::write_png_with_chunks(
        floor_path, workflow_texts::workflow_chunk(workflow_texts::generator_workflow(200 * 1000)));
    // If the floor's own display were cut, it would no longer measure a report shown to its last
    // line.
    ASSERT_FALSE(storyboard::image_metadata_report(floor_path).shown.contains(QStringLiteral("more lines not shown")));
    int case_number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject dir;
        const QString path = dir.file("gen.png");
        images_testing::write_png_with_chunks(path, c.chunk);
        // Keeps every case small on disk: 310 * 1024 is 317440 bytes, just above the 300000 asked
        // of the generator's graph.
        ASSERT_LT(QFileInfo(path).size(), 310 * 1024);
        std::unique_ptr<MetadataDialog> floor_dialog;
        const gui_stall::Measure floor = gui_stall::open_report(floor_dialog, floor_path);
        ASSERT_GE(floor.done_ms, 0);
        // Closed before the measured dialog opens, so the two don't compete for the window's
        // thread.
        floor_dialog.reset();
        std::unique_ptr<MetadataDialog> dialog;
        const gui_stall::Measure opened = gui_stall::open_report(dialog, path);
        ASSERT_GE(opened.done_ms, 0);
        // The limit is relative, so a slow or busy machine raises both sides instead of failing
        // the test.
        EXPECT_LT(opened.longest_stall_ms, gui_stall::STALL_FACTOR * floor.longest_stall_ms)
            << "floor " << floor.longest_stall_ms << " ms";
        gui_stall::record(++case_number, floor, opened);

        // Shown: the raw chunk up to its bound, the workflow indented at most 32 levels, and the
        // line where the display stops.
        const QString shown = dialog->metadata_text()->toPlainText();
        // The text may run past SHOWN_REPORT_MAX, but by less than one line's maximum.
        EXPECT_LT(shown.size(), storyboard::SHOWN_REPORT_MAX + storyboard::SHOWN_LINE_MAX);
        // The arg() call binds to the last literal alone, so a percent sign inside the workflow
        // text can't be taken for a placeholder.
        EXPECT_TRUE(shown.contains(QStringLiteral("  workflow: ") + QString::fromLatin1(c.text.left(3000)) +
                                   QStringLiteral("\n[... cut for display after 3000 of its %1 characters; Copy to "
                                                  "Clipboard and Save Metadata give all of it]\n")
                                       .arg(c.text.size())));
        // At two spaces a level, 32 levels give 64 spaces, so a run of 65 would mean a deeper
        // indent got through.
        EXPECT_FALSE(shown.contains(QString(2 * storyboard::PRETTY_INDENT_DEPTH + 1, QLatin1Char(' '))));
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" more lines not shown; Copy to Clipboard and Save Metadata give "
                                                  "the whole report]\n")))
            << shown.right(300).toStdString();

        // Copied and saved: the whole report, the chunk and the workflow uncut.
        const QString whole = storyboard::build_image_metadata_report(path);
        EXPECT_TRUE(whole.contains(QStringLiteral("  workflow: ") + QString::fromLatin1(c.text) + QLatin1Char('\n')));
        // The workflow indented at every level, however deep.
        EXPECT_TRUE(whole.endsWith(QStringLiteral("Workflow/Prompt Data:\n") +
                                   QString::fromStdString(core::dump_json(core::parse_json_bytes(c.text).value, 2)) +
                                   QLatin1Char('\n')));
        DialogRecorder recorder;
        dialog->copy_button()->click();
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two texts of hundreds of
        // kilobytes.
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == whole);
        recorder.answer_path(dir.file("report.txt"));
        dialog->save_button()->click();
        EXPECT_TRUE(dir.read(QStringLiteral("report.txt")) == whole.toUtf8());
    }
}
