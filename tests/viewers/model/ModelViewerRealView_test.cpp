// The 3D viewer in a real view: the model-viewer component draws the model with WebGL. Runs only on
// a real display (the ctest entry that starts it under xvfb-run with the xcb platform); under the
// offscreen platform the page loads but nothing is drawn.

#include "core/base/app_paths.h"
#include "tests/support/DialogRecorder.h"
#include "tests/viewers/model/viewer_fixture.h"
#include "tests/viewers/model/web_engine_resources.h"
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
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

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
        // Drawn in software (llvmpipe): on a machine busy with other programs a first frame takes
        // its time.
        EXPECT_TRUE(testing_support::wait_until(
            [viewer] { return drawn_pixels(viewer->web_view()->grab().toImage()) > 200; }, 120000))
            << "the view stayed empty";
    }
};

// The page's document as text, once the page has given it.
QString page_html(QWebEnginePage& page)
{
    auto html = std::make_shared<std::optional<QString>>();
    page.toHtml([html](const QString& text) { *html = text; });
    testing_support::wait_until([&html] { return html->has_value(); }, 10000);
    return html->value_or(QStringLiteral("(no answer)"));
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
    EXPECT_TRUE(testing_support::wait_until([viewer] { return red_pixels(viewer->web_view()->grab().toImage()) > 200; },
                                            120000))
        << "the model is not drawn red";
}

TEST_F(ModelViewerRealView, OpeningAndClosingTheViewerManyTimesLeavesNoDescriptorBehind)
{
    const QString model = hero_model();
    QPointer<viewers::ConsoleWebPage> lent;
    const auto open_draw_close = [this, &model, &lent] {
        show_and_expect_drawn(model);
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
        viewers::ConsoleWebPage* page = viewers::Floating3DViewer::get_instance()->web_page();
        EXPECT_TRUE(!lent || page == lent) << "every window borrows the one page";
        lent = page;
        viewers::Floating3DViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the closed window left to the page (a blank page it was given to load, say) ends
        // while no view shows it.
        QTest::qWait(200);
        return testing_support::wait_until([&lent] { return lent && !lent->isLoading(); }, 10000);
    };
    web_engine_resources::Rounds rounds;
    constexpr int ROUNDS = 12;
    ASSERT_TRUE(web_engine_resources::run_rounds(3, ROUNDS, open_draw_close, &rounds));
    // A closing window that gives its page a blank page to load leaves one shared-memory descriptor
    // of the web engine behind each time, for good.
    EXPECT_LE(rounds.descriptors_after() - rounds.descriptors_before(), ROUNDS / 4)
        << "open descriptors after each open and close: " << rounds.shown().toStdString();
    EXPECT_LE(rounds.processes_after(), rounds.processes_before());
    ASSERT_FALSE(lent.isNull());
    EXPECT_EQ(lent->profile(), QWebEngineProfile::defaultProfile());
    // Emptied where it stands: the model and its viewer element are gone from the page.
    EXPECT_EQ(page_html(*lent), "<html><head></head><body></body></html>");
}
