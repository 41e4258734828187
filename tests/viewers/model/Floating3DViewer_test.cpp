/*
 * Drives the floating 3D model window from outside: view_model starts a read in a child process,
 * the window shows a loading page meanwhile, and then either the model's page or an error page.
 * The tests wait on is_loading and compare the information line, title, button, web page, console
 * and dialogs. There is one window at a time; a close forgets it at once but deletes it only with
 * the posted deferred deletions, so tests that follow the object hold a QPointer and send those
 * events. Others replace the reader or its limits for a scope, measure times against a floor taken
 * on the same machine, or check thumbnails and the window settings in config.json.
 */
#include "core/base/console.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/stderr_capture.h"
#include "tests/viewers/model/viewer_fixture.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/model/model_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolTip>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

using testing_support::DialogRecorder;
using testing_support::wait_until;
using viewers::Floating3DViewer;

namespace
{

using Floating3DViewerTest = ViewerTest;

core::Json read_json(const QString& path)
{
    QFile file(path);
    // A function that returns a value cannot use ASSERT, so a file that does not open is noted as
    // a failure and the parse goes on with empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return core::Json::parse(file.readAll().toStdString());
}

void write_text(const QString& path, const QByteArray& text)
{
    // ASSERT leaves just this helper when the write fails; the calling test records the failure
    // and continues.
    ASSERT_TRUE(mesh_files::write_bytes(path, text));
}

// The order of the members matters: they are filled by position below and taken apart by position
// in the test that uses them.
struct UnreadableModels
{
    QString lines;   // points and lines only
    QString usd;     // of a format the build does not read
    QString corrupt; // cut off
    QString hostile; // declares more than it holds
    QString aborts;  // a PLY file named .glb whose face has no corner: the mesh library aborts
};

UnreadableModels write_unreadable_models(const testing_support::TempProject& project)
{
    UnreadableModels models{project.file("media/other/Lines/lines.obj"), project.file("media/other/Stage/stage.usd"),
                            project.file("media/other/Broken/broken.fbx"), project.file("media/other/Huge/huge.ply"),
                            project.file("media/characters/Hero/hero_01.glb")};
    EXPECT_TRUE(mesh_files::write_points_and_lines_obj(models.lines));
    write_text(models.usd, "#usda 1.0\n");
    write_text(models.corrupt, "Kaydara FBX Binary  \0<b>cut off</b>");
    // The header announces 400 million vertices and one line of data follows, so a reader that
    // trusted the count would reserve memory for all of them.
    write_text(models.hostile, "ply\nformat ascii 1.0\nelement vertex 400000000\nproperty float x\nend_header\n0\n");
    EXPECT_TRUE(mesh_files::write_cornerless_face_ply(models.aborts));
    return models;
}

} // namespace

TEST_F(Floating3DViewerTest, OneWindowIsMadeOnlyForAProjectAndThenReused)
{
    // Without a project path there is nothing to make a window for: the lookup gives null, and
    // view_model gives false even for a model that exists.
    EXPECT_EQ(Floating3DViewer::get_instance(), nullptr);
    EXPECT_FALSE(Floating3DViewer::view_model(hero_model()));
    EXPECT_FALSE(Floating3DViewer::is_open());

    core::ConsoleCapture console;
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(console.lines().count("Floating 3D viewer initialized"), 1);
    EXPECT_TRUE(Floating3DViewer::is_open());
    EXPECT_EQ(viewer->windowTitle(), "ZEPRA - Floating 3D Model Viewer");
    EXPECT_EQ(viewer->info_label()->text(), "No 3D model loaded");
    EXPECT_EQ(viewer->info_label()->objectName(), "info_label");
    EXPECT_FALSE(viewer->save_thumbnail_button()->isEnabled());
    EXPECT_EQ(viewer->save_thumbnail_button()->text(), "💾 Save Thumbnail");
    // The mask leaves out the other flags Qt may set, and the comparison needs both flags, not
    // just one of them.
    EXPECT_EQ(viewer->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->minimumSize(), QSize(400, 300));
    EXPECT_EQ(viewer->web_view()->minimumSize(), QSize(400, 300));
    EXPECT_EQ(viewer->scroll_area()->widget(), viewer->web_view());
    EXPECT_TRUE(viewer->testAttribute(Qt::WA_DeleteOnClose));

    testing_support::TempProject other;
    // An open window keeps the project it was made for. The path of the second project is ignored.
    EXPECT_EQ(Floating3DViewer::get_instance(other.path()), viewer);
    EXPECT_EQ(viewer->project_path(), project.path());
}

TEST_F(Floating3DViewerTest, ClosingSavesBlanksRemovesThePageFileAndForgetsTheWindow)
{
    ASSERT_TRUE(view_and_wait(hero_model(), project.path()));
    // The window deletes itself after closing, so a plain pointer would dangle. The QPointer
    // becomes null with the deletion, which is checked below.
    QPointer<Floating3DViewer> viewer = Floating3DViewer::get_instance();
    // Taken before the close, since the window can no longer be asked for the path afterwards.
    const std::optional<QString> page = viewer->temp_html_file();
    ASSERT_TRUE(page);
    EXPECT_TRUE(QFileInfo::exists(*page));
    EXPECT_TRUE(page->endsWith(".html"));
    QSignalSpy closed(viewer.data(), &Floating3DViewer::viewer_closed);

    core::ConsoleCapture console;
    Floating3DViewer::close_viewer();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(console.contains("Floating 3D viewer closed"));
    EXPECT_FALSE(QFileInfo::exists(*page));
    EXPECT_FALSE(Floating3DViewer::is_open());
    EXPECT_EQ(Floating3DViewer::get_instance(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(core::app_config_path()));
    // The close has already forgotten the window, but the object lives until its deferred deletion
    // is delivered. Sending those events here makes the deletion happen now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    Floating3DViewer::close_viewer(); // nothing open: nothing happens
    // The spy keeps its count after its sender is gone, so it can still show that the second close
    // told nothing.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(Floating3DViewerTest, RefusedFilesAreToldInAWarningAndChangeNothing)
{
    project.write("media/other/Empty/empty.glb", "");
    project.write("media/other/Scene/scene.gltf", "{}");
    project.write("media/other/Scene/noext", "x");
    // A named pipe exists but is no file to read: opening it would wait for a writer.
    const QString pipe = project.file("media/other/Scene/pipe.glb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The window exists before the refusals, so that the checks can show its information line and
    // loading state unchanged by them.
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // Only the path where nothing exists is called not found. An empty file, a .gltf file, a name
    // without extension and a pipe exist and are refused as unsupported.
    const struct
    {
        QString path;
        const char* title;
        const char* text;
    } cases[] = {
        {project.file("media/other/None/none.glb"), "Model Not Found", "3D model file not found:\n"},
        {project.file("media/other/Empty/empty.glb"), "Invalid 3D Model", "File is not a supported 3D format:\n"},
        {project.file("media/other/Scene/scene.gltf"), "Invalid 3D Model", "File is not a supported 3D format:\n"},
        {project.file("media/other/Scene/noext"), "Invalid 3D Model", "File is not a supported 3D format:\n"},
        {pipe, "Invalid 3D Model", "File is not a supported 3D format:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A new recorder for each case makes the count of one belong to this refusal alone.
        DialogRecorder dialogs;
        EXPECT_FALSE(Floating3DViewer::view_model(c.path, project.path()));
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.last().title, c.title);
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.text) + c.path);
        EXPECT_FALSE(viewer->is_loading());
    }
    EXPECT_EQ(viewer->info_label()->text(), "No 3D model loaded");
}

TEST_F(Floating3DViewerTest, ALoadedModelNamesItsFileItsCountsAndItsAssetInTheTitle)
{
    const QString model = hero_model();
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    QSignalSpy loaded(viewer, &Floating3DViewer::model_loaded);
    core::ConsoleCapture console;
    ASSERT_TRUE(view_and_wait(model, project.path()));
    // The counts are those of a cube: 8 corners, and 6 sides of two triangles each.
    EXPECT_EQ(viewer->info_label()->text(), "hero.obj - 8 vertices, 12 faces");
    // Hero is the folder of the model under media/characters, put before the file name.
    EXPECT_EQ(viewer->windowTitle(), "ZEPRA - Floating 3D Viewer - Hero - hero.obj");
    EXPECT_TRUE(viewer->save_thumbnail_button()->isEnabled());
    EXPECT_TRUE(console.contains("3D model loaded: " + model));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), model);
    // The page is shown from its temporary file, which holds the model and the local script.
    const std::optional<QString> first = viewer->temp_html_file();
    ASSERT_TRUE(first);
    // The view's address follows its navigations as they are committed: the loading page's may be
    // told after the model page was asked for.
    EXPECT_TRUE(
        wait_until([viewer, &first] { return viewer->web_view()->url() == QUrl::fromLocalFile(*first); }, 20000))
        << viewer->web_view()->url().toString().toStdString();
    QFile page(*first);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // The first four characters encode glT. The last two hold F and the upper half of the next
    // byte, which is zero because the version number 2 follows.
    EXPECT_TRUE(html.contains("data:model/gltf-binary;base64,Z2xURg")); // "glTF"
    EXPECT_TRUE(html.contains("lib/model-viewer-umd.min.js\"></script>"));
    // The script is a classic one loaded from a local path and the page names no https address, so
    // it needs no network.
    EXPECT_FALSE(html.contains("type=\"module\""));
    EXPECT_FALSE(html.contains("https://"));
    page.close();

    // Loading it again replaces the page file and tells the load once more.
    ASSERT_TRUE(view_and_wait(model, project.path()));
    EXPECT_EQ(loaded.count(), 2);
    // The path kept from the first load is checked: that file has to disappear, while the window
    // names a new one that exists.
    EXPECT_FALSE(QFileInfo::exists(*first));
    ASSERT_TRUE(viewer->temp_html_file());
    EXPECT_TRUE(QFileInfo::exists(*viewer->temp_html_file()));

    // A model outside the media folder is titled by its file name.
    testing_support::TempProject elsewhere;
    const QString outside = elsewhere.file("loose.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(outside));
    ASSERT_TRUE(view_and_wait(outside, project.path()));
    EXPECT_EQ(viewer->windowTitle(), "ZEPRA - Floating 3D Viewer - loose.obj");
}

TEST_F(Floating3DViewerTest, AModelThatCannotBeReadIsPrintedAndShownInTheViewAndTheInformationLine)
{
    const QString model = hero_model();
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // Taken apart in the order of the struct's members.
    const auto [lines, usd, corrupt, hostile, aborts] = write_unreadable_models(project);
    const struct
    {
        QString path;
        QString error; // how the reason begins; empty: the library's own message
    } cases[] = {
        {lines, "No valid mesh found in scene"},
        {usd, "USD models are not supported in this build"},
        {corrupt, ""},
        {hostile, "The model file declares 400000000 vertices, more than its "},
        {aborts, "The model reader crashed (Aborted)"},
    };
    QSignalSpy loaded(viewer, &Floating3DViewer::model_loaded);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Every case begins with a model on display, so the checks below can show that the failed
        // read took it away.
        ASSERT_TRUE(view_and_wait(model, project.path()));
        core::ConsoleCapture console;
        DialogRecorder dialogs;
        // True means that the read was started, not that it succeeded. The failure arrives later,
        // without a dialog.
        EXPECT_TRUE(Floating3DViewer::view_model(c.path, project.path()));
        ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }));
        const QString prefix = QStringLiteral("Error loading 3D model %1: ").arg(c.path);
        const QStringList printed = console.lines();
        // Other lines may be printed as well, so the error is searched for by its beginning. The
        // ASSERT before the iterator is used guards against a search that found nothing.
        const auto line =
            std::find_if(printed.begin(), printed.end(), [&prefix](const QString& l) { return l.startsWith(prefix); });
        ASSERT_NE(line, printed.end()) << printed.join('\n').toStdString();
        const QString error = line->mid(prefix.size());
        // Needed beside the next check, since every text starts with the empty string given for
        // the cut-off file.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(dialogs.count(), 0u);
        // The information line names the file alone, while the console line above names the whole
        // path.
        EXPECT_EQ(viewer->info_label()->text(),
                  QStringLiteral("Error loading 3D model %1: %2").arg(QFileInfo(c.path).fileName(), error));
        // The earlier model is no longer shown, nor is a thumbnail taken of the error page.
        EXPECT_FALSE(viewer->save_thumbnail_button()->isEnabled());
        EXPECT_TRUE(viewer->current_model_path().isEmpty());
        EXPECT_EQ(viewer->windowTitle(), "ZEPRA - Floating 3D Model Viewer");
        EXPECT_FALSE(viewer->temp_html_file());
        QString html;
        ASSERT_TRUE(page_html_until(
            *viewer->web_view()->page(),
            [&error](const QString& text) {
                // The page holds the reason as escaped HTML, so the comparison escapes it too; a
                // quote or an angle bracket would not match otherwise.
                return text.contains("Error loading 3D model") && text.contains(error.toHtmlEscaped());
            },
            20000, &html))
            << html.toStdString();
    }
    // One for the good model loaded at the start of each case, and none for the failures.
    EXPECT_EQ(loaded.count(), int(std::size(cases)));
    // The program goes on reading models.
    EXPECT_TRUE(view_and_wait(model, project.path()));
}

// The pages the view is given one right after the other: the model's page still loading, the
// loading page, and the error at once after it (the reader missing, which fails before any child
// starts). Whatever becomes of the navigations before it, the last page given is the one shown.
TEST_F(Floating3DViewerTest, AnErrorThatArrivesWhileThePagesBeforeItStillLoadIsTheOneShown)
{
    const QString model = hero_model();
    const QString other = project.file("media/characters/Hero/other.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(other));
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    const QString missing = QStringLiteral("The model reader could not be started");
    // How far the earlier pages have come when the error arrives differs from run to run, so the
    // sequence is repeated to meet several timings.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(view_and_wait(model, project.path()));
        // The override has to cover just the call of view_model, which starts the reader at once.
        // It is put back straight after, because the next round loads a good model first.
        viewers::set_model_reader_override(project.file("nowhere/zepra-model-reader"));
        ASSERT_TRUE(Floating3DViewer::view_model(other, project.path()));
        viewers::set_model_reader_override(QStringLiteral(ZEPRA_MODEL_READER_PATH));
        ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }));
        QString html;
        ASSERT_TRUE(page_html_until(
            *viewer->web_view()->page(),
            [&missing](const QString& text) {
                return text.contains("Error loading 3D model") && text.contains(missing);
            },
            20000, &html))
            << html.toStdString();
    }
}

TEST_F(Floating3DViewerTest, WhileAModelIsReadTheViewSaysSoAndTheSameRequestAgainLetsTheReadGoOn)
{
    const QString model = hero_model();
    ASSERT_TRUE(view_and_wait(model, project.path()));
    Floating3DViewer* viewer = Floating3DViewer::get_instance();
    // Readers started from here to the end of the test do not finish, which keeps the window in
    // its loading state for as long as the checks need.
    const model_reader_setup::ScopedReaderBehaviour hang("hang");
    ASSERT_TRUE(Floating3DViewer::view_model(model, project.path()));
    // Waits until the process really runs the reader, so that the id kept below belongs to it.
    ASSERT_TRUE(wait_until([viewer] { return model_reader_setup::runs_reader(viewer->model_read()->process_id()); }));
    const qint64 reader = viewer->model_read()->process_id();
    EXPECT_TRUE(viewer->is_loading());
    EXPECT_EQ(viewer->info_label()->text().toStdString(), "Loading 3D model hero.obj...");
    // The model shown before is gone from the view: no thumbnail of the loading page.
    EXPECT_FALSE(viewer->save_thumbnail_button()->isEnabled());
    EXPECT_EQ(viewer->windowTitle(), "ZEPRA - Floating 3D Model Viewer");
    QString html;
    EXPECT_TRUE(page_html_until(
        *viewer->web_view()->page(),
        [](const QString& text) { return text.contains("Loading 3D Model...") && !text.contains("model-viewer"); },
        20000, &html))
        << html.toStdString();

    // A second double-click on the same file, by another spelling of its path.
    const QString again = QDir(project.file("media/characters")).filePath("Hero/../Hero/hero.obj");
    EXPECT_TRUE(Floating3DViewer::view_model(again, project.path()));
    // The same process id means that the read was neither stopped nor started again, although the
    // path is spelled with a step through the parent folder.
    EXPECT_EQ(viewer->model_read()->process_id(), reader);
    EXPECT_TRUE(model_reader_setup::process_exists(reader));
    EXPECT_TRUE(viewer->is_loading());

    // Another file ends that read and starts its own.
    const QString other = project.file("media/characters/Hero/other.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(other));
    EXPECT_TRUE(Floating3DViewer::view_model(other, project.path()));
    EXPECT_NE(viewer->model_read()->process_id(), reader);
    // Checked without waiting: the earlier reader has to be gone by the time view_model returns.
    EXPECT_FALSE(model_reader_setup::process_exists(reader));
    EXPECT_EQ(viewer->info_label()->text().toStdString(), "Loading 3D model other.obj...");
}

TEST_F(Floating3DViewerTest, TheReasonOfACrashedReadHoldsTheLibrarysOwnWordsAndNothingPrecedesIt)
{
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // A PLY file named .glb whose face has no corner: the mesh library asserts and aborts.
    const QString aborts = project.file("media/characters/Hero/hero_01.glb");
    ASSERT_TRUE(mesh_files::write_cornerless_face_ply(aborts));
    QString error_output;
    core::ConsoleCapture console;
    {
        // Collects what reaches standard error while the model is read. The text has to be taken
        // before the block ends, because the capture ends with it.
        const testing_support::StandardErrorCapture standard_error;
        ASSERT_TRUE(Floating3DViewer::view_model(aborts, project.path()));
        ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }, 30000));
        error_output = standard_error.text();
    }
    // The library's assertion is in the error line, and nowhere before it.
    const QString line =
        "Error loading 3D model " + aborts + ": The model reader crashed (Aborted): ai_assert failure in ";
    const QStringList printed = console.lines();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.last().startsWith(line)) << printed.join('\n').toStdString();
    // The library's words may not reach the program's own standard error. They belong in the
    // reason, and the count below finds them in one console line.
    EXPECT_FALSE(error_output.contains("ai_assert")) << error_output.toStdString();
    EXPECT_EQ(printed.filter("ai_assert").size(), 1);
    // Cuts off the fixed beginning, the path and the two characters of the colon and blank after
    // it. What remains is the reason, which the information line has to repeat word for word.
    const QString reason = printed.last().mid(QStringLiteral("Error loading 3D model ").size() + aborts.size() + 2);
    EXPECT_EQ(viewer->info_label()->text(), "Error loading 3D model hero_01.glb: " + reason);
}

TEST_F(Floating3DViewerTest, ALongErrorIsCutShortInTheInformationLineAndShownWholeAsItsToolTip)
{
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // A long file name and a refusal of its header: a line far wider than the window.
    const QString hostile = project.file("media/other/Huge/" + QString(120, 'w') + ".ply");
    write_text(hostile, "ply\nformat ascii 1.0\nelement vertex 400000000\nproperty float x\nend_header\n0\n");
    ASSERT_TRUE(Floating3DViewer::view_model(hostile, project.path()));
    ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }, 30000));
    viewers::ElidedLabel* info = viewer->info_label();
    EXPECT_TRUE(info->text().startsWith("Error loading 3D model " + QFileInfo(hostile).fileName() +
                                        ": The model file declares 400000000 vertices"))
        << info->text().toStdString();
    // Lets the layout run, as the widths and the shortened text are settled by it.
    QCoreApplication::processEvents();
    // Cut short to the room beside the buttons; the window keeps its width.
    EXPECT_EQ(viewer->width(), Floating3DViewer::DEFAULT_WIDTH);
    // The label ends before the button begins, and the next check keeps it from being squeezed to
    // almost nothing: at least a third of the window's width stays.
    EXPECT_LE(info->geometry().right(), viewer->save_thumbnail_button()->geometry().left());
    EXPECT_GE(info->width(), viewer->width() / 3);
    EXPECT_TRUE(info->is_elided());
    // 0x2026 is the ellipsis character. The width of the shortened text including it is then
    // measured against the room inside the label.
    EXPECT_TRUE(info->shown_text().endsWith(QChar(0x2026))) << info->shown_text().toStdString();
    EXPECT_LE(info->fontMetrics().horizontalAdvance(info->shown_text()), info->contentsRect().width());
    // And shown whole as its tool tip.
    QHelpEvent help(QEvent::ToolTip, info->rect().center(), info->mapToGlobal(info->rect().center()));
    // Sent directly to the label, so the tool tip appears without a real pointer resting on it.
    QCoreApplication::sendEvent(info, &help);
    EXPECT_EQ(QToolTip::text(), info->text());
    // The tool tip is shared by the whole program and would otherwise stay up for what follows.
    QToolTip::hideText();

    // A short line is drawn whole.
    ASSERT_TRUE(view_and_wait(hero_model(), project.path()));
    EXPECT_FALSE(info->is_elided());
    EXPECT_EQ(info->shown_text(), "hero.obj - 8 vertices, 12 faces");
}

TEST_F(Floating3DViewerTest, AReadPastItsTimeOrMemoryLimitIsKilledAndReported)
{
    const QString model = hero_model();
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // Applies to both rows. The reader that hangs is expected to stay below it, so that row ends
    // by time and not by memory.
    const model_reader_setup::ScopedReaderMemoryLimit memory_limit(256 * 1024 * 1024);
    // Each row checks one limit and keeps the other far away: the memory row runs under the
    // default time limit, which a reader that fills 256 MiB never comes near, however busy the
    // machine.
    const struct
    {
        const char* behaviour;
        int time_limit_ms;
        const char* error;
    } cases[] = {
        {"hang", 1500, "Reading the model took longer than 1500 ms"},
        {"allocate", viewers::MODEL_READ_TIME_LIMIT.default_ms(),
         "Reading the model needed more than 256 MiB of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Behaviour and time limit are put back at the end of each turn, so a row does not inherit
        // those of the row before.
        const model_reader_setup::ScopedReaderBehaviour behaviour(c.behaviour);
        const core::ScopedDelay time_limit(viewers::MODEL_READ_TIME_LIMIT, std::chrono::milliseconds(c.time_limit_ms));
        core::ConsoleCapture console;
        ASSERT_TRUE(Floating3DViewer::view_model(model, project.path()));
        // Started at once: its process is known before the load can end.
        const qint64 reader = viewer->model_read()->process_id();
        ASSERT_GT(reader, 0);
        // The wait is longer than the limit of the first row by far, so that the viewer's own
        // limit ends the read and not the test's patience.
        ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }, 50000));
        EXPECT_TRUE(console.contains(QStringLiteral("Error loading 3D model %1: %2").arg(model, c.error)))
            << console.lines().join('\n').toStdString();
        EXPECT_EQ(viewer->info_label()->text(), QStringLiteral("Error loading 3D model hero.obj: ") + c.error);
        // Reporting the limit is not enough: the reader's process has to be gone as well once the
        // load has ended.
        EXPECT_FALSE(model_reader_setup::process_exists(reader));
    }
}

TEST_F(Floating3DViewerTest, ClosingDuringAReadKillsTheReaderAndWaitsForNothing)
{
    // The floor: closing a window that reads nothing, and killing a reader.
    ASSERT_TRUE(view_and_wait(hero_model(), project.path()));
    // Times the close of an idle window together with its deletion, the same two steps as in the
    // measured close below. Adding the time to kill a process gives a floor that fits the machine
    // and its load.
    QElapsedTimer close_clock;
    close_clock.start();
    Floating3DViewer::close_viewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 floor_ms = close_clock.elapsed() + model_reader_setup::kill_floor_ms();

    // Set after the floor was taken, because the model shown for it needs a reader that finishes.
    const model_reader_setup::ScopedReaderBehaviour hang("hang");
    ASSERT_TRUE(Floating3DViewer::view_model(hero_model(), project.path()));
    QPointer<Floating3DViewer> viewer = Floating3DViewer::get_instance();
    // The reader has to be running before the clock starts, otherwise the close would have no
    // process to kill.
    ASSERT_TRUE(wait_until([&viewer] { return model_reader_setup::runs_reader(viewer->model_read()->process_id()); }));
    const qint64 reader = viewer->model_read()->process_id();
    EXPECT_TRUE(viewer->is_loading());
    QElapsedTimer clock;
    clock.start();
    Floating3DViewer::close_viewer();
    // The deletion is part of the measured time, so a destructor that waited for the reader would
    // show up as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(model_reader_setup::at_once(elapsed, floor_ms))
        << elapsed << " ms, against " << floor_ms << " ms to close an idle window and kill a reader";
    EXPECT_TRUE(viewer.isNull());
    EXPECT_FALSE(model_reader_setup::process_exists(reader));
    // Nothing is left for the program's end to wait for.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

TEST_F(Floating3DViewerTest, WithoutATemporaryPageFileASmallPageIsGivenDirectlyAndALargeOneIsAnError)
{
    const QString small = hero_model();
    const QString large = project.file("media/other/Scatter/scatter.ply");
    // Large enough that its page cannot be handed to the view directly, unlike the small page of
    // the cube.
    ASSERT_TRUE(mesh_files::write_loose_triangles_ply(large, 30000));
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // Kept so that the variable can be put back at the end; the tests that follow share the
    // environment of this process.
    const QByteArray temp = qgetenv("TMPDIR");
    // The temporary folder is a file: no page file can be made in it.
    project.write("not_a_folder", "x");
    qputenv("TMPDIR", project.file("not_a_folder").toUtf8());
    {
        core::ConsoleCapture console;
        ASSERT_TRUE(view_and_wait(small, project.path()));
        // The failure to make the file is printed, but the small page goes to the view as text and
        // the load counts as a success.
        EXPECT_TRUE(console.contains("Error creating temporary HTML file: "));
        EXPECT_FALSE(viewer->temp_html_file());
        EXPECT_EQ(viewer->info_label()->text(), "hero.obj - 8 vertices, 12 faces");
    }
    {
        DialogRecorder dialogs;
        ASSERT_TRUE(Floating3DViewer::view_model(large, project.path()));
        ASSERT_TRUE(wait_until([viewer] { return !viewer->is_loading(); }, 60000));
        // Here the model was read without trouble and it is the page that cannot be shown. This is
        // told in a dialog, unlike a model that cannot be read.
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.last().title, "Error Loading 3D Model");
        EXPECT_TRUE(dialogs.last().text.contains("too large to be shown")) << dialogs.last().text.toStdString();
    }
    qputenv("TMPDIR", temp);
    // qgetenv gives an empty result both for a variable that is not set and for an empty one.
    // Removing it keeps later code from finding a TMPDIR that is set but empty.
    if (temp.isEmpty()) {
        qunsetenv("TMPDIR");
    }
}

TEST_F(Floating3DViewerTest, AClosedWindowShowsNoLateModel)
{
    ASSERT_TRUE(Floating3DViewer::view_model(hero_model(), project.path()));
    QPointer<Floating3DViewer> viewer = Floating3DViewer::get_instance();
    QSignalSpy loaded(viewer.data(), &Floating3DViewer::model_loaded);
    Floating3DViewer::close_viewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    // The wait is meant to run out: within 300 ms the read that was under way may not bring a
    // window back.
    EXPECT_FALSE(wait_until([] { return Floating3DViewer::get_instance() != nullptr; }, 300));
}

// Run in a process of its own by the test below: loads the model named by ZEPRA_VIEWER_QUIT_MODEL
// and returns, as the program ends, either once the model is shown (ZEPRA_VIEWER_QUIT_SHOWN) or at
// once while it loads.
TEST_F(Floating3DViewerTest, QuitHelperProcess)
{
    const QString model = qEnvironmentVariable("ZEPRA_VIEWER_QUIT_MODEL");
    // In an ordinary run the variable is not set and the test is skipped; quit_helper_end_ms sets
    // it for the child it starts.
    if (model.isEmpty()) {
        GTEST_SKIP() << "run by Floating3DViewerTest.TheProgramEndsAtOnceWhileAModelLoads";
    }
    if (qEnvironmentVariableIsSet("ZEPRA_VIEWER_QUIT_SHOWN")) {
        ASSERT_TRUE(view_and_wait(model, project.path()));
    } else {
        ASSERT_TRUE(Floating3DViewer::view_model(model, project.path()));
    }
    // The parent starts its clock at this line. Standard output into a pipe is buffered, so
    // without the flush the line would arrive only as the process ends and the measured time would
    // be almost nothing.
    std::printf("loading\n");
    std::fflush(stdout);
}

namespace
{

// How long the helper process takes to end after it says "loading": -1 when it did not say it.
qint64 quit_helper_end_ms(const QString& model, bool shown)
{
    QProcess helper;
    // Starts from the whole environment of this process, so the child runs under the same display
    // and library settings, with the variables for the helper added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZEPRA_VIEWER_QUIT_MODEL", model);
    if (shown) {
        environment.insert("ZEPRA_VIEWER_QUIT_SHOWN", "1");
    }
    helper.setProcessEnvironment(environment);
    // Starts this same test program again, with the filter narrowed to the helper test.
    helper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Floating3DViewerTest.QuitHelperProcess"});
    EXPECT_TRUE(helper.waitForStarted());
    QElapsedTimer clock;
    wait_until(
        [&] {
            // The clock starts at the first sight of the line and not again. The output is read
            // before the state is looked at, so a helper that prints and ends between two looks is
            // still counted.
            if (!clock.isValid() && helper.readAllStandardOutput().contains("loading\n")) {
                clock.start();
            }
            // Also stops when the helper has ended without the line; the clock is then not valid
            // and the result is -1.
            return clock.isValid() || helper.state() == QProcess::NotRunning;
        },
        60000);
    // The clock goes on during this wait, so the time returned covers the end of the process.
    EXPECT_TRUE(helper.waitForFinished(120000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    return clock.isValid() ? clock.elapsed() : -1;
}

} // namespace

TEST_F(Floating3DViewerTest, TheProgramEndsAtOnceWhileAModelLoads)
{
    // Two million faces: seconds to read and reduce.
    const QString model = project.file("media/other/Field/field.ply");
    // The read must take more than twice the floor for the comparison below to tell a waiting end
    // from one that does not wait, which is why the model is this large.
    ASSERT_TRUE(mesh_files::write_grid_ply(model, 2000000));
    // The floor: the same program ending with a model shown and nothing left to wait for.
    const qint64 floor_ms = quit_helper_end_ms(hero_model(), true);
    ASSERT_GE(floor_ms, 0) << "the helper did not load the cube";
    // Its read alone, for scale: far longer than an end that does not wait for it.
    QElapsedTimer read_clock;
    read_clock.start();
    viewers::ModelRead read;
    std::optional<viewers::MeshResult> read_result;
    read.start(model, [&read_result](viewers::MeshResult result) { read_result = std::move(result); });
    // The result is delivered through the event loop that wait_until runs. It is waited for
    // whatever it holds, since just the time is of interest.
    ASSERT_TRUE(wait_until([&read_result] { return read_result.has_value(); }, 120000));
    const qint64 read_ms = read_clock.elapsed();

    const qint64 end_ms = quit_helper_end_ms(model, false);
    ASSERT_GE(end_ms, 0) << "the helper did not start the load";
    // Recorded in the report of the test run, so the three times can be looked up even when the
    // test passes.
    RecordProperty("end_ms", int(end_ms));
    RecordProperty("floor_ms", int(floor_ms));
    RecordProperty("read_ms", int(read_ms));
    // Within a generous factor of the floor, and short of the read it would otherwise wait for.
    EXPECT_LT(end_ms, 2 * floor_ms + read_ms / 2)
        << "the program's end waited for the load: " << end_ms << " ms, against " << floor_ms
        << " ms with nothing to wait for and " << read_ms << " ms for the read";
}

TEST_F(Floating3DViewerTest, SaveThumbnailStoresTheViewAsA280By180PictureBesideTheModel)
{
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    {
        DialogRecorder dialogs;
        // With no model on display the request ends in a dialog before anything is drawn or
        // stored.
        viewer->save_current_view_as_thumbnail();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().title, "No Model");
        EXPECT_EQ(dialogs.last().text, "No 3D model is currently loaded.");
    }
    const QString model = hero_model();
    ASSERT_TRUE(view_and_wait(model, project.path()));
    // The name is made from the model's file name without its extension, in a folder thumbnails
    // beside the model.
    const QString thumbnail = project.file("media/characters/Hero/thumbnails/hero_thumbnail.png");
    // The second round saves over the picture of the first. The count after the loop shows that
    // one file is left, not a second with another name.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        DialogRecorder dialogs;
        core::ConsoleCapture console;
        viewer->save_thumbnail_button()->click();
        // Checked straight after the click: the picture is stored and the dialog told before
        // click() returns.
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.last().title, "Thumbnail Saved");
        EXPECT_EQ(dialogs.last().text, "Thumbnail saved successfully!");
        EXPECT_TRUE(console.contains("Thumbnail saved to: " + thumbnail));
        const QImage picture(thumbnail);
        EXPECT_EQ(picture.size(), QSize(280, 180));
        EXPECT_FALSE(picture.hasAlphaChannel());
        EXPECT_EQ(viewer->save_thumbnail_button()->text(), "💾 Save Thumbnail");
        EXPECT_TRUE(viewer->save_thumbnail_button()->isEnabled());
    }
    EXPECT_EQ(QDir(project.file("media/characters/Hero/thumbnails")).entryList(QDir::Files).size(), 1);
    // Looks for a leftover picture in the working folder, since the thumbnail may leave nothing
    // outside the model's folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(core::working_dir()).filePath("temp_thumbnail.png")));
}

TEST_F(Floating3DViewerTest, AThumbnailThatCannotBeStoredIsReportedAndTheButtonComesBack)
{
    // Clicks and expects a single error dialog with the given reason. The button's text and state
    // are checked as well, because a button left disabled would keep the user from trying again.
    const auto expect_refused = [](Floating3DViewer* viewer, const QString& reason) {
        DialogRecorder dialogs;
        viewer->save_thumbnail_button()->click();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.last().title, "Save Error");
        EXPECT_TRUE(dialogs.last().text.startsWith("Failed to process thumbnail: "));
        EXPECT_TRUE(dialogs.last().text.contains(reason)) << dialogs.last().text.toStdString();
        EXPECT_EQ(viewer->save_thumbnail_button()->text(), "💾 Save Thumbnail");
        EXPECT_TRUE(viewer->save_thumbnail_button()->isEnabled());
    };
    // The model's folder is gone.
    const QString model = hero_model();
    ASSERT_TRUE(view_and_wait(model, project.path()));
    Floating3DViewer* viewer = Floating3DViewer::get_instance();
    // The folder goes after the model was loaded, so the view still shows it and the button is
    // still enabled. The refusal has to come from the look at the disk.
    ASSERT_TRUE(QDir(project.file("media/characters/Hero")).removeRecursively());
    expect_refused(viewer, "The model's folder no longer exists");

    // Another instance holds the project.
    const QString again = hero_model();
    ASSERT_TRUE(view_and_wait(again, project.path()));
    testing_support::lock_by_other_instance(project.path());
    // The dialog names the holder of the lock, and the check after it shows that not even the
    // folder for thumbnails was made.
    expect_refused(viewer, "someone@elsewhere-host-x");
    EXPECT_FALSE(QFileInfo::exists(project.file("media/characters/Hero/thumbnails")));
    // Removes the lock, otherwise the next case would be refused for it and not for the place of
    // its model.
    QFile::remove(project.file(".zepra_lock"));

    // A model outside the project gets no thumbnail beside it.
    testing_support::TempProject elsewhere;
    const QString outside = elsewhere.file("loose.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(outside));
    ASSERT_TRUE(view_and_wait(outside, project.path()));
    expect_refused(viewer, "The model lies outside the project folder");
    EXPECT_FALSE(QFileInfo::exists(elsewhere.file("thumbnails")));
}

// ---- window settings ----

TEST_F(Floating3DViewerTest, TheConfiguredSizeOpensTheWindowWithHalfOfItAsMinimum)
{
    // 801 x 601 halves to 400 x 300 by integer division, and 900.7 is cut to 900 before it is
    // halved. A height of 200 opens at 300, while the minimum still follows the configured value:
    // 200 / 2 = 100.
    const struct
    {
        const char* section;
        QSize size;
        QSize minimum;
    } cases[] = {
        {R"({"window_width": 1000, "window_height": 700})", {1000, 700}, {500, 350}},
        {R"({"window_width": 801, "window_height": 601})", {801, 601}, {400, 300}},
        {R"({"window_width": 600, "window_height": 200})", {600, 300}, {300, 100}},
        {R"({"window_width": 900.7, "window_height": 640})", {900, 640}, {450, 320}},
        {R"({})", {800, 600}, {400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        write_text(core::app_config_path(),
                   QByteArray(R"({"project_path": "x", "assets_page_viewer": )") + c.section + "}");
        Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
        EXPECT_EQ(viewer->size(), c.size);
        EXPECT_EQ(viewer->minimumSize(), c.minimum);
        // The window is deleted directly on the next line, so its deletion by closing is switched
        // off first.
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        delete viewer; // no close: nothing is stored for the next case
    }
}

TEST_F(Floating3DViewerTest, AStoredGeometryDecidesThePlaceWhileTheConfigurationKeepsTheMinimum)
{
    write_text(core::app_config_path(), R"({"assets_page_viewer": {"window_width": 1000, "window_height": 700}})");
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    // The close below stores this size twice: as numbers in the section and as the geometry in the
    // window's own settings.
    viewer->resize(1200, 900);
    Floating3DViewer::close_viewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const core::Json section = read_json(core::app_config_path())["assets_page_viewer"];
    // dump() writes the members in their order without blanks, so the comparison covers order and
    // values together.
    EXPECT_EQ(section.dump(),
              R"({"window_width":1200,"window_height":900,"remember_window_position":true,"always_on_top":true})");

    // Sets the numbers back while the stored geometry stays at 1200 x 900. The two now disagree,
    // which shows that the size follows the geometry and the minimum the configuration.
    write_text(core::app_config_path(), R"({"assets_page_viewer": {"window_width": 1000, "window_height": 700}})");
    viewer = Floating3DViewer::get_instance(project.path());
    EXPECT_EQ(viewer->size(), QSize(1200, 900));
    EXPECT_EQ(viewer->minimumSize(), QSize(500, 350));
}

TEST_F(Floating3DViewerTest, ClosingRewritesOnlyItsSectionAndStaysOnTopWhateverIsStored)
{
    // Puts a foreign member on either side of the section, a false always_on_top and an unknown
    // entry in it, to see what survives the close.
    write_text(core::app_config_path(),
               R"({"project_path": "/p", "assets_page_viewer": {"always_on_top": false, "extra": 1}, "zz": [1, 2]})");
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    viewer->resize(850, 640);
    Floating3DViewer::close_viewer();
    // The file object lives just inside this function, so config.json is closed again as soon as
    // its bytes are read.
    const QByteArray written = [] {
        QFile file(core::app_config_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Compares bytes and not values: four blanks of indent, the members in their old order, no
    // line break at the end. The entry extra is gone and always_on_top is true, as the section is
    // replaced whole.
    EXPECT_EQ(written,
              "{\n    \"project_path\": \"/p\",\n    \"assets_page_viewer\": {\n        \"window_width\": 850,\n"
              "        \"window_height\": 640,\n        \"remember_window_position\": true,\n"
              "        \"always_on_top\": true\n    },\n    \"zz\": [\n        1,\n        2\n    ]\n}");
}

TEST_F(Floating3DViewerTest, TheProjectsConfigJsonIsUsedWhenItExists)
{
    // Both files exist, and just the one in the project has the section. The close has to write
    // where the settings were read and leave the other file as it was.
    write_text(project.file("config.json"), R"({"assets_page_viewer": {"window_width": 1000, "window_height": 700}})");
    write_text(core::app_config_path(), R"({"project_path": "/p"})");
    Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
    EXPECT_EQ(viewer->size(), QSize(1000, 700));
    Floating3DViewer::close_viewer();
    EXPECT_EQ(read_json(project.file("config.json"))["assets_page_viewer"]["window_width"], 1000);
    EXPECT_EQ(read_json(core::app_config_path()).dump(), R"({"project_path":"/p"})");

    // Without any config.json one is made beside the program, holding only the section.
    QFile::remove(project.file("config.json"));
    QFile::remove(core::app_config_path());
    // The close above has forgotten its window, so this call makes a new one even though the
    // deferred deletion of the old one has not been sent.
    Floating3DViewer::get_instance(project.path());
    Floating3DViewer::close_viewer();
    const core::Json made = read_json(core::app_config_path());
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(made.contains("assets_page_viewer"));
}

TEST_F(Floating3DViewerTest, AConfigurationThatCannotBeUsedIsPrintedAndLeftAsItIs)
{
    // A text that is no JSON, or whose top level is not an object, is kept byte for byte. A valid
    // object with a wrong section or value keeps its place for the section, so the close replaces
    // it with the sizes in use.
    const struct
    {
        QByteArray file;
        const char* loading;
        bool rewritten;
    } cases[] = {
        {"{ not json", "Error loading config settings: ", false},
        {"[1, 2]", "Error loading config settings: ", false},
        {R"({"assets_page_viewer": null})", "Error loading config settings: assets_page_viewer is not an object", true},
        {R"({"assets_page_viewer": {"window_width": "wide"}})", "Error loading config settings: window_width", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        write_text(core::app_config_path(), c.file);
        // Stays in place over the opening and the close, as the message about loading and the one
        // about saving are looked for in the same capture.
        core::ConsoleCapture console;
        Floating3DViewer* viewer = Floating3DViewer::get_instance(project.path());
        EXPECT_TRUE(console.contains(c.loading)) << console.lines().join('\n').toStdString();
        EXPECT_EQ(viewer->size(), QSize(800, 600));
        Floating3DViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile file(core::app_config_path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        if (c.rewritten) {
            // The default width of 800 stands where null or the text was before.
            EXPECT_EQ(core::Json::parse(now.toStdString())["assets_page_viewer"]["window_width"], 800);
        } else {
            EXPECT_EQ(now, c.file);
            EXPECT_TRUE(console.contains("Error saving config settings: "));
        }
    }
}
