// Every way the Assets page shows a 3D model, opened and closed many times on a real display: the
// floating 3D viewer from an asset card and from a tile of the asset media dialog, and the mesh
// view inside a tile. None may leave the web engine's descriptors, processes or page files behind.
// Runs only on a real display (the ctest entry that starts it under xvfb-run with the xcb
// platform), where the pages draw with WebGL; the discovered entries, on the offscreen platform,
// skip it.

#include "asset_library/gallery/AssetCardWidget.h"
#include "asset_library/gallery/AssetsPage.h"
#include "asset_library/media/MediaViewerDialog.h"
#include "asset_library/media/Plotly3DViewer.h"
#include "asset_library/media/mesh_plot_page.h"
#include "core/base/app_paths.h"
#include "core/base/file_copy.h"
#include "tests/asset_library/media/media_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "tests/viewers/model/web_engine_resources.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/model/local_web_page.h"
#include "viewers/model/model_mesh.h"
#include "viewers/model/model_viewer_page.h"
#include "viewers/shared/viewer_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using asset_library::AssetCardWidget;
using asset_library::AssetsPage;
using asset_library::MediaViewerDialog;
using testing_support::wait_until;
using web_engine_resources::Rounds;

namespace
{

constexpr int WARM_UP = 4;
// A leak of one descriptor at each open and close shows as 12 more; the engine's own work moves
// the count by one or two either way.
constexpr int ROUNDS = 12;
constexpr int SLACK = 4;

// A unit cube as GLB, the format the asset pages open in the 3D viewer.
QByteArray cube_glb()
{
    viewers::TriangleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    mesh.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    viewers::compute_normals(mesh);
    return viewers::export_glb(mesh);
}

// A web script as the build copies it beside the program, placed beside the test program.
bool install_script(const char* name)
{
    const QString installed = QStringLiteral(ZEPRA_APP_LIB_DIR "/") + QString::fromLatin1(name);
    const QString lib = QDir(core::application_dir()).filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    const QString script = QDir(lib).filePath(QString::fromLatin1(name));
    return QFileInfo::exists(installed) &&
           (QFileInfo::exists(script) || core::copy_file_atomic(installed, script, core::CopiedMetadata::None));
}

class ModelViewsOnADisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs a real display: run by the xvfb-run entry of ctest";
        }
        // On a display the scripts must be there: scripts/setup.sh installs them, and a test that
        // skipped here would prove nothing.
        ASSERT_TRUE(install_script(viewers::MODEL_VIEWER_SCRIPT) && install_script(asset_library::PLOTLY_SCRIPT))
            << "the web scripts are missing from " ZEPRA_APP_LIB_DIR ": run scripts/setup.sh";
        p.add("Hero", "character", "hero.glb", 1, false);
        ASSERT_TRUE(mesh_files::write_bytes(p.file("media/characters/Hero/hero.glb"), cube_glb()));
        page = std::make_unique<AssetsPage>(p.path(), asset_library::media_dialog_factory(p.path()), nullptr,
                                            viewers::floating_viewers());
        page->show();
    }

    void TearDown() override
    {
        viewers::Floating3DViewer::close_viewer();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AssetCardWidget* card() const
    {
        QGridLayout* grid = page->grid_layout();
        for (int i = 0; i < grid->count(); ++i) {
            if (auto* found = qobject_cast<AssetCardWidget*>(grid->itemAt(i)->widget())) {
                return found;
            }
        }
        return nullptr;
    }

    // "View Media" of the card: the dialog it opened.
    MediaViewerDialog* open_media_dialog()
    {
        AssetCardWidget* hero = card();
        EXPECT_NE(hero, nullptr);
        if (!hero) {
            return nullptr;
        }
        hero->view_button()->click();
        const QList<QDialog*> open = page->open_modals();
        auto* dialog = open.isEmpty() ? nullptr : qobject_cast<MediaViewerDialog*>(open.last());
        EXPECT_TRUE(dialog && !dialog->media_widgets().isEmpty());
        return dialog && !dialog->media_widgets().isEmpty() ? dialog : nullptr;
    }

    // Rounds that each open the media dialog with "View Media", do `inside` with it, close it with
    // its "Close" and let the page reload its cards.
    bool run_dialog_rounds(const std::function<bool(MediaViewerDialog&)>& inside, Rounds* rounds)
    {
        return web_engine_resources::run_rounds(
            WARM_UP, ROUNDS,
            [this, &inside] {
                MediaViewerDialog* dialog = open_media_dialog();
                if (!dialog) {
                    return false;
                }
                const bool done = inside(*dialog);
                dialog->close_button()->click();
                QTest::qWait(50);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done;
            },
            rounds);
    }

    // A double-click on the model's preview `label` opens the 3D viewer: waits until its component
    // has shown the model, notes the page file, closes the viewer with its "✕ Close" and lets the
    // page that the window lent settle.
    bool show_and_close_viewer(QLabel* label)
    {
        if (!label) {
            ADD_FAILURE() << "no model preview";
            return false;
        }
        QTest::mouseDClick(label, Qt::LeftButton);
        viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
        if (!viewer) {
            ADD_FAILURE() << "the double-click opened no 3D viewer";
            return false;
        }
        QStringList console;
        QObject::connect(viewer->web_page(), &viewers::ConsoleWebPage::console_message, viewer,
                         [&console](const QString& line) { console << line; });
        if (!wait_until([viewer] { return !viewer->is_loading(); }, 60000) ||
            !wait_until([&console] { return console.contains(QString::fromLatin1(viewers::MODEL_SHOWN_MESSAGE)); },
                        60000)) {
            ADD_FAILURE() << "the model was not shown: " << console.join('\n').toStdString();
            return false;
        }
        if (viewer->temp_html_file()) {
            page_files.insert(*viewer->temp_html_file());
        }
        pages.insert(viewer->web_page());
        const QPointer<QWebEnginePage> lent = viewer->web_page();
        for (QPushButton* button : viewer->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("✕ Close")) {
                button->click();
            }
        }
        if (viewers::Floating3DViewer::get_instance()) {
            ADD_FAILURE() << "the viewer did not close";
            return false;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the window left to its page ends while no view shows it.
        QTest::qWait(200);
        return wait_until([&lent] { return lent && !lent->isLoading(); }, 10000);
    }

    void expect_nothing_left_behind(const Rounds& rounds)
    {
        EXPECT_LE(rounds.descriptors_after() - rounds.descriptors_before(), SLACK)
            << "open descriptors after each round: " << rounds.shown().toStdString();
        EXPECT_LE(rounds.processes_after(), rounds.processes_before()) << "web engine processes left behind";
        for (const QString& file : std::as_const(page_files)) {
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        }
    }

    MediaProject p;
    std::unique_ptr<AssetsPage> page;
    QSet<QString> page_files;    // the temporary page files the rounds showed
    QSet<QWebEnginePage*> pages; // the pages the 3D viewer windows showed them in
};

} // namespace

TEST_F(ModelViewsOnADisplay, TheViewerOpenedFromACardAndClosedLeavesNothingBehind)
{
    Rounds rounds;
    ASSERT_TRUE(web_engine_resources::run_rounds(
        WARM_UP, ROUNDS,
        [this] {
            AssetCardWidget* hero = card();
            return show_and_close_viewer(hero ? hero->findChild<QLabel*>("thumbnail_label") : nullptr);
        },
        &rounds));
    expect_nothing_left_behind(rounds);
    // Every window borrowed the one page of the process, of the default profile.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ((*pages.begin())->profile(), QWebEngineProfile::defaultProfile());
}

TEST_F(ModelViewsOnADisplay, TheViewerOpenedFromAMediaTileAndClosedWithItsDialogLeavesNothingBehind)
{
    Rounds rounds;
    ASSERT_TRUE(run_dialog_rounds(
        [this](MediaViewerDialog& dialog) {
            return show_and_close_viewer(dialog.media_widgets()[0]->findChild<QLabel*>("thumbnail_label"));
        },
        &rounds));
    expect_nothing_left_behind(rounds);
    ASSERT_EQ(pages.size(), 1);
}

TEST_F(ModelViewsOnADisplay, AMeshViewInATileReleasedWithItsDialogLeavesNothingBehind)
{
    core::ScopedDelay quick_load(asset_library::LOAD_DELAY, std::chrono::milliseconds(0));
    QList<QPointer<asset_library::Plotly3DViewer>> views;
    Rounds rounds;
    ASSERT_TRUE(run_dialog_rounds(
        [this, &views](MediaViewerDialog& dialog) {
            auto* view =
                new asset_library::Plotly3DViewer(p.file("media/characters/Hero/hero.glb"), dialog.media_widgets()[0]);
            views.append(view);
            view->resize(200, 150);
            view->show();
            QStringList console;
            QObject::connect(qobject_cast<viewers::ConsoleWebPage*>(view->page()),
                             &viewers::ConsoleWebPage::console_message, view,
                             [&console](const QString& line) { console << line; });
            const bool drawn = wait_until(
                [&console] { return console.contains(QString::fromLatin1(asset_library::MESH_PLOT_DRAWN_MESSAGE)); },
                60000);
            EXPECT_TRUE(drawn) << console.join('\n').toStdString();
            if (view->temp_html_file()) {
                page_files.insert(*view->temp_html_file());
            }
            return drawn;
        },
        &rounds));
    expect_nothing_left_behind(rounds);
    for (const QPointer<asset_library::Plotly3DViewer>& view : std::as_const(views)) {
        EXPECT_TRUE(view.isNull()) << "every mesh view went with its dialog";
    }
}
