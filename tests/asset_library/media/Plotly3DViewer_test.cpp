/*
 * Tests a web view that shows a mesh file as a plotted page: the text of the page, the temporary
 * file it loads from, the failures, and a clean-up at different stages of a load. A load finishes
 * asynchronously, so a test builds a view, attaches signal spies or a console listener, and then
 * waits with the event loop running. The plotting script beside the test program is shared state
 * on disk that outlives a test, so tests that need it install it first and one test removes it on
 * purpose. The last test needs a real display, because it looks at the pixels drawn.
 */
#include "asset_library/media/Plotly3DViewer.h"

#include "asset_library/media/mesh_plot_page.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/file_copy.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "viewers/model/local_web_page.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using asset_library::Plotly3DViewer;
using testing_support::wait_until;

namespace
{

// The plotting script as the build copies it beside the program, placed beside the test program;
// false when it is not installed (scripts/setup.sh fills node_modules/).
bool install_plotting_script()
{
    // The build's copy decides the result: without it the answer is false, even if an earlier run
    // left a script beside the test program.
    const QString installed = QStringLiteral(ZEPRA_APP_LIB_DIR "/") + asset_library::PLOTLY_SCRIPT;
    if (!QFileInfo::exists(installed)) {
        return false;
    }
    const QString lib = QDir(core::application_dir()).filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    const QString script = QDir(lib).filePath(QString::fromLatin1(asset_library::PLOTLY_SCRIPT));
    // Copies only when nothing is there yet, so later calls from other tests cost just the
    // existence checks.
    return QFileInfo::exists(script) || core::copy_file_atomic(installed, script, core::CopiedMetadata::None);
}

void remove_plotting_script()
{
    // The deletion outlasts the calling test, so a test that needs the script cannot count on an
    // earlier install. A script that is already absent leaves the same state, so the result of the
    // removal does not matter.
    QFile::remove(QDir(core::application_dir()).filePath(QStringLiteral("lib/") + asset_library::PLOTLY_SCRIPT));
}

// Pixels that differ from the page's background: what the script drew.
int drawn_pixels(const QImage& image, QRgb background)
{
    int count = 0;
    // Samples every fourth column of every fourth row and counts samples, not all pixels: a 400 x
    // 300 image gives 100 x 75 = 7500 of them.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            // One channel that is more than 12 away is enough. Against a background red of 32, a
            // red of 44 still passes as background and 45 counts as drawn.
            if (qAbs(qRed(pixel) - qRed(background)) > 12 || qAbs(qGreen(pixel) - qGreen(background)) > 12 ||
                qAbs(qBlue(pixel) - qBlue(background)) > 12) {
                ++count;
            }
        }
    }
    return count;
}

// gtest builds a new fixture for each test, so each one starts with a zero load delay and its own
// project folder. A test that needs a longer delay sets another ScopedDelay in an inner block.
class MeshViewTest : public ::testing::Test
{
protected:
    core::ScopedDelay quick_load{asset_library::LOAD_DELAY, std::chrono::milliseconds(0)};
    testing_support::TempProject dir;
};

} // namespace

TEST(MeshPlotPage, TheFigureCarriesTheMeshItsLookAndTheLocalScript)
{
    viewers::TriangleMesh mesh;
    // Four corners as x, y, z triples: (0,0,0), (1,0,0), (0,1.5,0) and (0,0,2). The page lists
    // them by axis instead, so x reads 0,1,0,0. The triangles 0,1,2 and 0,2,3 are split by corner
    // in the same way: i is 0,0, j is 1,2 and k is 2,3.
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1.5f, 0, 0, 0, 2};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    const QString html =
        asset_library::mesh_plot_html(mesh, QUrl::fromLocalFile("/opt/zepra/lib/plotly.min.js"), QColor("#202122"));
    // The parts are matched literally, spaces and quotes included, so a change in the page's
    // formatting fails here even if the plot would look the same.
    for (const char* part :
         {"<script src=\"file:///opt/zepra/lib/plotly.min.js\"></script>", "type: 'mesh3d'", "x: [0,1,0,0]",
          "y: [0,0,1.5,0]", "z: [0,0,0,2]", "i: [0,0]", "j: [1,2]", "k: [2,3]", "color: 'lightblue'", "opacity: 0.9",
          "flatshading: true", "aspectmode: 'data'", "bgcolor: '#202122'", "paper_bgcolor: '#202122'",
          "margin: {l: 0, r: 0, b: 0, t: 0}", "showlegend: false", "visible: false", "displayModeBar: false"}) {
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part;
    }
    EXPECT_FALSE(html.contains("cdn")) << "nothing is fetched from the network";

    const QString error = asset_library::mesh_error_html(QColor("#101010"), QColor("#eeeeee"));
    EXPECT_TRUE(error.contains("<p>Error loading 3D model</p>"));
    EXPECT_TRUE(error.contains("background-color: #101010; color: #eeeeee;"));
}

TEST_F(MeshViewTest, AModelIsShownFromATemporaryPageThatGoesWithTheCleanUp)
{
    if (!install_plotting_script()) {
        GTEST_SKIP() << "the plotting script is not installed: run scripts/setup.sh";
    }
    ASSERT_TRUE(mesh_files::write_cube_obj(dir.file("cube.obj")));
    Plotly3DViewer view(dir.file("cube.obj"));
    EXPECT_EQ(view.minimumSize(), QSize(150, 150));
    // The spy comes after the constructor and would miss a signal sent from inside it; the test
    // relies on the load reporting its end later, from the event loop.
    QSignalSpy shown(&view, &Plotly3DViewer::model_shown);
    ASSERT_TRUE(wait_until([&shown] { return shown.count() > 0; }, 30000));
    // The next line dereferences the result, so an empty one has to end the test here.
    ASSERT_TRUE(view.temp_html_file());
    const QString page = *view.temp_html_file();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("i: [")) << "the cube's faces are in the page";
    EXPECT_EQ(view.url(), QUrl::fromLocalFile(page));

    view.cleanup();
    EXPECT_TRUE(view.is_cleaned_up());
    EXPECT_FALSE(QFileInfo::exists(page));
    view.cleanup(); // a second call does nothing
    view.load_model();
    // The one signal counted belongs to the first load; the call after the clean-up has added
    // none.
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(MeshViewTest, AModelThatCannotBeShownGivesTheErrorPageAndItsReasonOnTheConsole)
{
    if (!install_plotting_script()) {
        GTEST_SKIP() << "the plotting script is not installed: run scripts/setup.sh";
    }
    ASSERT_TRUE(mesh_files::write_points_and_lines_obj(dir.file("points.obj")));
    ASSERT_TRUE(mesh_files::write_bytes(dir.file("empty.obj"), "# nothing\n"));
    // A PLY file named .glb whose face has no corner: the mesh library asserts and aborts.
    ASSERT_TRUE(mesh_files::write_cornerless_face_ply(dir.file("hero_01.glb")));
    struct Case
    {
        const char* file;
        const char* line;
    };
    // The expected lines name the file without its folder. The last case also shows that an abort
    // while reading arrives as an ordinary failure, with the test program still running.
    for (const Case& c :
         {Case{"points.obj", "Error loading 3D model points.obj: No valid mesh found in scene"},
          Case{"missing.glb", "Error loading 3D model missing.glb: "},
          Case{"hero_01.glb", "Error loading 3D model hero_01.glb: The model reader crashed (Aborted)"}}) {
        SCOPED_TRACE(c.file);
        // Each case gets a new capture, started before its view, so a line from an earlier case
        // cannot pass for this one's.
        core::ConsoleCapture console;
        Plotly3DViewer view(dir.file(c.file));
        QSignalSpy failed(&view, &Plotly3DViewer::model_failed);
        ASSERT_TRUE(wait_until([&failed] { return failed.count() > 0; }, 30000));
        EXPECT_TRUE(console.contains(c.line)) << console.lines().join('\n').toStdString();
        EXPECT_FALSE(view.temp_html_file());
    }
}

TEST_F(MeshViewTest, WithoutThePlottingScriptTheLoadFailsAtOnce)
{
    // An earlier test may have left the script in place. The cube itself is a valid model, so the
    // script is the only thing the load lacks.
    remove_plotting_script();
    ASSERT_TRUE(mesh_files::write_cube_obj(dir.file("cube.obj")));
    core::ConsoleCapture console;
    Plotly3DViewer view(dir.file("cube.obj"));
    QSignalSpy failed(&view, &Plotly3DViewer::model_failed);
    ASSERT_TRUE(wait_until([&failed] { return failed.count() > 0; }));
    EXPECT_TRUE(console.contains("Error loading 3D model cube.obj: the plotting script is missing beside the program"));
}

TEST_F(MeshViewTest, ACleanUpBeforeTheLoadOrDuringItKeepsTheViewBlankForGood)
{
    if (!install_plotting_script()) {
        GTEST_SKIP() << "the plotting script is not installed: run scripts/setup.sh";
    }
    // The second block below must catch the load while it is still running, which needs a mesh
    // that takes a while to read.
    ASSERT_TRUE(mesh_files::write_grid_ply(dir.file("grid.ply"), 200000));
    {
        // Replaces the fixture's zero delay within this block. The clean-up comes before the 20 ms
        // are over, and the 60 ms wait then passes the moment at which the load would have begun.
        core::ScopedDelay later(asset_library::LOAD_DELAY, std::chrono::milliseconds(20));
        Plotly3DViewer view(dir.file("grid.ply"));
        QSignalSpy shown(&view, &Plotly3DViewer::model_shown);
        QSignalSpy failed(&view, &Plotly3DViewer::model_failed);
        view.cleanup();
        QTest::qWait(60);
        EXPECT_EQ(shown.count() + failed.count(), 0);
    }
    {
        Plotly3DViewer view(dir.file("grid.ply"));
        QSignalSpy shown(&view, &Plotly3DViewer::model_shown);
        ASSERT_TRUE(wait_until([&view] { return view.is_loading(); }));
        view.cleanup();
        // Once the pool is idle the worker can send nothing more, and processEvents() then
        // delivers what it had queued. A late result would therefore be counted before the checks
        // below.
        ASSERT_TRUE(wait_until([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count(), 0);
        EXPECT_FALSE(view.temp_html_file());
    }
    QPointer<Plotly3DViewer> later = new Plotly3DViewer(dir.file("grid.ply"));
    later->deleteLater();
    // Asking for the deletion must already clean up: this is checked before the object is
    // destroyed, which happens only when the deferred delete is sent below.
    EXPECT_TRUE(later->is_cleaned_up());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(later.isNull());
}

TEST_F(MeshViewTest, ACleanUpDuringAReadThatNeverEndsKillsItsReaderAtOnce)
{
    if (!install_plotting_script()) {
        GTEST_SKIP() << "the plotting script is not installed: run scripts/setup.sh";
    }
    ASSERT_TRUE(mesh_files::write_cube_obj(dir.file("cube.obj")));
    // Set before the view exists, so that the read the view starts is the one that hangs.
    const model_reader_setup::ScopedReaderBehaviour hang("hang");
    Plotly3DViewer view(dir.file("cube.obj"));
    ASSERT_TRUE(wait_until([&view] { return model_reader_setup::runs_reader(view.model_read()->process_id()); }));
    // Kept in a variable because the process is looked up again after the clean-up has ended it.
    const qint64 reader = view.model_read()->process_id();
    QElapsedTimer clock;
    clock.start();
    view.cleanup();
    // The read would never end by itself, so a quick return shows that cleanup() does not wait for
    // it. By then the reader must be gone and no pool thread may still be waiting on it.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(model_reader_setup::process_exists(reader));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// ---- drawn on a real display (the xvfb-run entry of ctest) ----

TEST_F(MeshViewTest, RealViewDrawsTheMeshWithWebGL)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs a real display: run by the xvfb-run entry of ctest";
    }
    if (!install_plotting_script()) {
        GTEST_SKIP() << "the plotting script is not installed: run scripts/setup.sh";
    }
    ASSERT_TRUE(mesh_files::write_grid_ply(dir.file("field.ply"), 60000));
    Plotly3DViewer view(dir.file("field.ply"));
    view.resize(400, 300);
    view.show();
    QStringList console;
    auto* page = qobject_cast<viewers::ConsoleWebPage*>(view.page());
    // The cast gives null for a page of another class, and the console lines the test waits for
    // could not be received.
    ASSERT_NE(page, nullptr);
    QObject::connect(page, &viewers::ConsoleWebPage::console_message, &view,
                     [&console](const QString& line) { console << line; });
    ASSERT_TRUE(wait_until(
        [&console] { return console.contains(QString::fromLatin1(asset_library::MESH_PLOT_DRAWN_MESSAGE)); }, 60000))
        << console.join('\n').toStdString();
    const QRgb background = view.palette().color(QPalette::Base).rgb();
    // The script's message can come before its pixels reach the widget, so the grab is repeated
    // until more than 200 samples differ, under 3 percent of the 7500 in a 400 x 300 image.
    EXPECT_TRUE(
        wait_until([&view, background] { return drawn_pixels(view.grab().toImage(), background) > 200; }, 30000))
        << "the view stayed empty";
}
