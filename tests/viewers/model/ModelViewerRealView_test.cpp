// The 3D viewer in a real view: the model-viewer component draws the model with WebGL. Runs only on
// a real display (the ctest entry that starts it under xvfb-run with the xcb platform); under the
// offscreen platform the page loads but nothing is drawn.

#include "core/base/app_paths.h"
#include "tests/support/DialogRecorder.h"
#include "tests/viewers/model/viewer_fixture.h"
#include "viewers/model/local_web_page.h"
#include "viewers/model/model_reading.h"
#include "viewers/model/model_thumbnail.h"
#include "viewers/model/model_viewer_page.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Pixels in the middle of the view (its central half across and down) that differ from the page's
// background: what the component drew of the model, which it frames in the middle. The edges are
// left out: for a second after the model has loaded, and before its first frame is drawn, the
// component's white progress bar runs along the top of the view, and it alone would pass for a
// drawn model.
int drawn_pixels(const QImage& image)
{
    int count = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 4) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 4) {
            const QRgb pixel = image.pixel(x, y);
            if (qAbs(qRed(pixel) - 0x2b) > 12 || qAbs(qGreen(pixel) - 0x2b) > 12 || qAbs(qBlue(pixel) - 0x2b) > 12) {
                ++count;
            }
        }
    }
    return count;
}

// Drawn pixels of the view whose red clearly outweighs green and blue.
int red_pixels(const QImage& image)
{
    int count = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 4) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 4) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > qGreen(pixel) + 40 && qRed(pixel) > qBlue(pixel) + 40) {
                ++count;
            }
        }
    }
    return count;
}

class ModelViewerRealView : public ViewerTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs a real display: run by the xvfb-run entry of ctest";
        }
        // The component's script, as the build copies it beside the program (from node_modules/,
        // which scripts/setup.sh fills).
        const QString installed = QStringLiteral(ZEPRA_APP_LIB_DIR "/") + viewers::MODEL_VIEWER_SCRIPT;
        if (!QFileInfo::exists(installed)) {
            GTEST_SKIP() << installed.toStdString() << " is missing: run scripts/setup.sh";
        }
        const QString lib = QDir(core::application_dir()).filePath(QStringLiteral("lib"));
        QDir().mkpath(lib);
        const QString script = QDir(lib).filePath(QString::fromLatin1(viewers::MODEL_VIEWER_SCRIPT));
        QFile::remove(script);
        ASSERT_TRUE(QFile::copy(installed, script));
    }

    // Shows the model and waits for the component's success line and for drawn pixels.
    void show_and_expect_drawn(const QString& model)
    {
        QStringList console;
        ASSERT_TRUE(viewers::Floating3DViewer::view_model(model, project.path()));
        viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
        ASSERT_NE(viewer, nullptr);
        QObject::connect(viewer->web_page(), &viewers::ConsoleWebPage::console_message, viewer,
                         [&console](const QString& line) { console << line; });
        ASSERT_TRUE(testing_support::wait_until([viewer] { return !viewer->is_loading(); }, 60000));
        ASSERT_TRUE(testing_support::wait_until(
            [&console] { return console.contains(QString::fromLatin1(viewers::MODEL_SHOWN_MESSAGE)); }, 60000))
            << console.join('\n').toStdString();
        EXPECT_FALSE(console.join('\n').contains("WebGL context could not be created"));
        EXPECT_TRUE(testing_support::wait_until(
            [viewer] { return drawn_pixels(viewer->web_view()->grab().toImage()) > 200; }, 30000))
            << "the view stayed empty";
    }
};

// The process's open descriptors of shared memory: what the web engine keeps of a page it drew.
QStringList shared_memory_descriptors()
{
    QStringList targets;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(folder.filePath(fd));
        if (target.startsWith(QLatin1String("/dev/shm/"))) {
            targets << target;
        }
    }
    return targets;
}

} // namespace

TEST_F(ModelViewerRealView, DrawsASmallGlbAndSavesAThumbnailOfTheDrawnView)
{
    // A GLB written by the program's own export, in an asset folder.
    const QString cube = hero_model();
    const viewers::MeshResult mesh = viewers::load_3d_model(cube);
    ASSERT_TRUE(mesh.mesh);
    const QString glb = project.file("media/other/Cube/cube.glb");
    ASSERT_TRUE(mesh_files::write_bytes(glb, viewers::export_glb(*mesh.mesh)));
    show_and_expect_drawn(glb);

    testing_support::DialogRecorder dialogs;
    viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
    viewer->save_thumbnail_button()->click();
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().title, "Thumbnail Saved");
    const QImage thumbnail(project.file("media/other/Cube/thumbnails/cube_thumbnail.png"));
    EXPECT_EQ(thumbnail.size(), QSize(280, 180));
    EXPECT_GT(drawn_pixels(thumbnail), 50);
}

TEST_F(ModelViewerRealView, DrawsALargePlyReducedToATenthOfItsFaces)
{
    const QString ply = project.file("media/locations/Field/field.ply");
    ASSERT_TRUE(mesh_files::write_grid_ply(ply, 200000));
    show_and_expect_drawn(ply);
    viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
    ASSERT_TRUE(viewer->current_model_mesh());
    EXPECT_NEAR(double(viewer->current_model_mesh()->face_count()), 20000.0, 1000.0);
    EXPECT_TRUE(viewer->info_label()->text().startsWith("field.ply - ")) << viewer->info_label()->text().toStdString();
}

TEST_F(ModelViewerRealView, DrawsAModelInTheColourOfItsMaterial)
{
    const QString folder = project.file("media/characters/Red");
    ASSERT_TRUE(mesh_files::write_bytes(folder + "/paint.mtl", "newmtl red\nKd 0.9 0.05 0.05\n"));
    ASSERT_TRUE(mesh_files::write_bytes(folder + "/red.obj",
                                        "mtllib paint.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                        "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\n"
                                        "f 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"));
    show_and_expect_drawn(folder + "/red.obj");
    viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
    EXPECT_TRUE(
        testing_support::wait_until([viewer] { return red_pixels(viewer->web_view()->grab().toImage()) > 200; }, 30000))
        << "the model is not drawn red";
}

TEST_F(ModelViewerRealView, OpeningAndClosingTheViewerManyTimesLeavesNoDescriptorBehind)
{
    const QString model = hero_model();
    const auto open_draw_close = [this, &model] {
        show_and_expect_drawn(model);
        viewers::Floating3DViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The first opens make what the web engine keeps for the whole process. The count is taken as
    // the least after the last three opens, since the engine's own work makes and frees a few at
    // any time.
    QList<qsizetype> counts;
    constexpr int WARM_UP = 3;
    constexpr int ROUNDS = 12;
    for (int round = 0; round < WARM_UP + ROUNDS; ++round) {
        SCOPED_TRACE(round);
        open_draw_close();
        if (HasFatalFailure()) {
            return;
        }
        counts.append(shared_memory_descriptors().size());
    }
    const qsizetype before = *std::min_element(counts.begin(), counts.begin() + WARM_UP);
    const qsizetype after = *std::min_element(counts.end() - 3, counts.end());
    // A page made for every window leaves one behind each time while windows keep coming (the
    // engine gives them back only once it has been idle a while).
    QStringList shown;
    for (const qsizetype count : counts) {
        shown << QString::number(count);
    }
    EXPECT_LE(after - before, ROUNDS / 4)
        << "shared-memory descriptors after each open and close: " << shown.join(' ').toStdString();
}
