/*
 * Drives the floating image viewer through its life: one shared window is created on demand, loads
 * pictures, and is closed and rebuilt. Loading has two stages: load_image() refuses missing or
 * unsuitable files at once, while decoding happens on a worker, so tests wait before they look at
 * the pixmap, title or information line. A failure in either stage shows one warning box and
 * leaves the previous picture in place. Closing clears the shared instance immediately, but the
 * object goes later, which is why tests flush deletions before asking for a new window.
 */
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/project_db.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_png.h"
#include "tests/viewers/image/image_viewer_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

using viewer_testing::ViewerTest;
using viewers::FloatingImageViewer;

namespace
{

// Comparing std::string values lets a failed gtest comparison print readable text.
std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

using FloatingImageViewerWindow = ViewerTest;

TEST_F(FloatingImageViewerWindow, StartsTitledEmptyVisibleAndOnTop)
{
    testing_support::TempProject project;
    core::ConsoleCapture console;
    // Naming a project folder allows the window to be built; without one, get_instance() just
    // returns the open window or null.
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(text(viewer->windowTitle()), "ZEPRA - Floating Image Viewer");
    EXPECT_EQ(text(viewer->info_label()->text()), "No image loaded");
    EXPECT_EQ(text(viewer->zoom_label()->text()), "100%");
    EXPECT_TRUE(viewer->isVisible());
    // Qt::Tool consists of several bits and shares one with Qt::Window, so a plain window would
    // pass a nonzero test. Masking and comparing with the full value demands every bit.
    EXPECT_EQ(viewer->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->minimumSize(), QSize(400, 300));
    EXPECT_TRUE(viewer->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(console.contains(QStringLiteral("Floating image viewer initialized")));
}

TEST_F(FloatingImageViewerWindow, OneWindowServesEveryCallerAndKeepsItsProjectFolder)
{
    testing_support::TempProject first;
    testing_support::TempProject second;
    storyboard_testing::write_image(first.file("media/other/a.png"), 40, 30);
    storyboard_testing::write_image(second.file("media/other/b.png"), 20, 10);

    EXPECT_FALSE(FloatingImageViewer::is_open());
    // With no window open and no project folder given there is nothing to build a window for, so
    // the call returns false and creates none.
    EXPECT_FALSE(FloatingImageViewer::view_image(first.file("media/other/a.png")));
    EXPECT_EQ(FloatingImageViewer::get_instance(), nullptr);

    EXPECT_TRUE(FloatingImageViewer::view_image(first.file("media/other/a.png"), first.path()));
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(FloatingImageViewer::is_open());
    // The second project's picture is accepted, but the window remains the same object and keeps
    // the first project folder. A caller cannot switch the project while the window is open.
    EXPECT_TRUE(FloatingImageViewer::view_image(second.file("media/other/b.png"), second.path()));
    EXPECT_EQ(FloatingImageViewer::get_instance(), viewer);
    EXPECT_EQ(viewer->project_path(), first.path());
    // Without a project folder the open window is used.
    EXPECT_TRUE(FloatingImageViewer::view_image(first.file("media/other/a.png")));
    // Three views were requested in a row, and the last one must win. The sizes tell them apart:
    // a.png is 40 x 30, b.png is 20 x 10.
    wait_for_load(viewer);
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(40, 30));

    QSignalSpy closed(viewer, &FloatingImageViewer::viewer_closed);
    core::ConsoleCapture console;
    FloatingImageViewer::close_viewer();
    // The signal arrives during close_viewer() itself, with no event processing in between, and
    // the shared instance is already cleared when the call returns.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(FloatingImageViewer::is_open());
    EXPECT_EQ(FloatingImageViewer::get_instance(), nullptr);
    EXPECT_TRUE(console.contains(QStringLiteral("Floating image viewer closed")));
    FloatingImageViewer::close_viewer(); // nothing open: nothing happens
    // The closed window is destroyed here, so the pointer in viewer must not be used after this
    // line.
    flush_deletes();

    // The next view builds a fresh window for its own project.
    EXPECT_TRUE(FloatingImageViewer::view_image(second.file("media/other/b.png"), second.path()));
    EXPECT_EQ(FloatingImageViewer::get_instance()->project_path(), second.path());
}

TEST_F(FloatingImageViewerWindow, ClosingByTheButtonOrTheWindowSystemIsTheSameClose)
{
    testing_support::TempProject project;
    for (const bool by_button : {true, false}) {
        SCOPED_TRACE(by_button ? "close button" : "window system");
        // Each round needs a window of its own; the flush at the end of the previous round has
        // removed the old one.
        FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
        QSignalSpy closed(viewer, &FloatingImageViewer::viewer_closed);
        if (by_button) {
            // The button is found by its object name, so renaming it in the viewer makes
            // findChild() return null here.
            viewer->findChild<QPushButton*>(QStringLiteral("close_button"))->click();
        } else {
            // What the window manager's close control does.
            ASSERT_NE(viewer->windowHandle(), nullptr);
            viewer->windowHandle()->close();
        }
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(FloatingImageViewer::is_open());
        // Closing saves the window's settings, and the geometry is among them.
        EXPECT_TRUE(viewers::IMAGE_VIEWER_STORE.open()->contains(QStringLiteral("window_geometry")));
        flush_deletes();
    }
}

TEST_F(FloatingImageViewerWindow, AnExitThatBypassesTheMainWindowStillClosesItThroughItsCloseHandling)
{
    testing_support::TempProject project;
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    QSignalSpy closed(viewer, &FloatingImageViewer::viewer_closed);
    // quit() has no effect before the event loop runs. The zero timer holds it back until exec()
    // has started, so the loop ends at once from within.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(FloatingImageViewer::is_open());
    // The stored zoom shows that the close handling ran, not just that the window disappeared.
    EXPECT_TRUE(viewers::IMAGE_VIEWER_STORE.open()->contains(QStringLiteral("zoom_level")));
}

using FloatingImageViewerLoading = ViewerTest;

TEST_F(FloatingImageViewerLoading, ShowsTheImageWithItsInformationLineAndTitle)
{
    testing_support::TempProject project;
    storyboard_testing::write_image(project.file("media/characters/Alice/front.png"), 40, 30, 2048);
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    QSignalSpy loaded(viewer, &FloatingImageViewer::image_loaded);
    core::ConsoleCapture console;
    const QString file = project.file("media/characters/Alice/front.png");
    // Loading the file that is already shown counts as a full load: it emits image_loaded again,
    // so two rounds give two signals.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(load_and_wait(viewer, file));
    }
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(text(loaded.at(0).at(0).toString()), text(file));
    EXPECT_EQ(text(viewer->current_image_path()), text(file));
    // The last argument of write_image sets the file to 2048 bytes, and 2048 / 1024 gives "2.0KB".
    EXPECT_EQ(text(viewer->info_label()->text()), "front.png - 40\u00D730 \u2022 2.0KB");
    EXPECT_EQ(text(viewer->windowTitle()), "ZEPRA - Floating Image Viewer - Alice - front.png");
    EXPECT_EQ(viewer->zoom_level(), 100);
    EXPECT_TRUE(console.contains(QStringLiteral("Image loaded: ") + file));
}

TEST_F(FloatingImageViewerLoading, RefusesMissingInvalidAndUndecodableFilesAndKeepsTheShownImage)
{
    testing_support::TempProject project;
    storyboard_testing::write_image(project.file("media/other/shown.png"));
    project.write("media/1/base_02.png", QByteArray());
    project.write("media/1/photo.heic", QByteArray(100, 'h'));
    project.write("media/1/photo.webp", QByteArray(100, 'w'));
    project.write("media/1/.png", QByteArray(100, 'w'));
    project.write("media/1/picture.jpg", "this is text, not a picture");
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    // A picture has to be on display first, or the checks that a refusal changes nothing would
    // have nothing to compare.
    ASSERT_TRUE(load_and_wait(viewer, project.file("media/other/shown.png")));
    const QString title = viewer->windowTitle();
    const QString info = viewer->info_label()->text();

    struct Case
    {
        QString file;
        QString title;
        QString text;
    };
    // The cases follow the order of the tests: existence first, then name and size, then decoding.
    // An empty file, an unsupported extension and a name that is nothing but an extension are
    // refused before decoding. The text in picture.jpg and the filler bytes in photo.webp get past
    // those tests and fail on the worker.
    const Case cases[] = {
        {project.file("media/1/gone.png"), "Image Not Found", "Image file not found:\n"},
        {project.file("media/1/base_02.png"), "Invalid Image", "File is not a valid image:\n"},
        {project.file("media/1/photo.heic"), "Invalid Image", "File is not a valid image:\n"},
        {project.file("media/1/.png"), "Invalid Image", "File is not a valid image:\n"},
        {project.file("media/1/picture.jpg"), "Error Loading Image", "Failed to load image:\n"},
        {project.file("media/1/photo.webp"), "Error Loading Image", "Failed to load image:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.file));
        // A new recorder for each case makes the count of one apply to that file alone.
        testing_support::DialogRecorder dialogs;
        // A file that passes the tests is refused once its decode fails, on the worker.
        EXPECT_EQ(load_and_wait(viewer, c.file), c.title == QLatin1String("Error Loading Image"));
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_EQ(text(dialogs.last().title), text(c.title));
        EXPECT_EQ(text(dialogs.last().text), text(c.text + c.file));
        EXPECT_EQ(viewer->windowTitle(), title);
        EXPECT_EQ(viewer->info_label()->text(), info);
        EXPECT_EQ(text(viewer->current_image_path()), text(project.file("media/other/shown.png")));
    }
    EXPECT_TRUE(FloatingImageViewer::is_valid_image_file(project.file("media/other/shown.png")));
    // Ten filler bytes are no TIFF picture, yet the file counts as valid: the test looks at the
    // extension, in any letter case, and at the file not being empty, but not at the content.
    project.write("media/1/Photo.TIF", QByteArray(10, 't'));
    EXPECT_TRUE(FloatingImageViewer::is_valid_image_file(project.file("media/1/Photo.TIF")));
}

TEST_F(FloatingImageViewerLoading, ShowsEveryPictureKindTheCardsShowAndTif)
{
    // The pictures of the program's own list (the cards and tiles show them) and ".tif", in any
    // letter case.
    testing_support::TempProject project;
    const struct
    {
        const char* name;
        const char* format;
    } cases[] = {{"photo.webp", "WEBP"}, {"PHOTO.WEBP", "WEBP"}, {"scan.tif", "TIFF"},
                 {"scan.tiff", "TIFF"},  {"still.bmp", "BMP"},   {"still.jpeg", "JPEG"}};
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = project.file(QStringLiteral("media/characters/Alice/") + c.name);
        // QImage::save() does not create folders, so the path must exist first.
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(36, 24, QImage::Format_RGB32);
        picture.fill(QColor(200, 60, 40));
        // The format is named explicitly and does not depend on the suffix. Saving WEBP and TIFF
        // needs Qt's image format plugins; without them the test stops here and not at the viewer.
        ASSERT_TRUE(picture.save(file, c.format));
        EXPECT_TRUE(load_and_wait(viewer, file));
        EXPECT_EQ(text(viewer->current_image_path()), text(file));
        EXPECT_TRUE(viewer->info_label()->text().startsWith(QStringLiteral("%1 - 36\u00D724 \u2022 ").arg(c.name)))
            << text(viewer->info_label()->text());
    }
}

TEST_F(FloatingImageViewerLoading, AReplacedFileIsShownAsItIsNow)
{
    // The same path, the same byte size, within the same second: still the new picture.
    testing_support::TempProject project;
    const QString file = project.file("media/1/base_01.png");
    storyboard_testing::write_image(file, 40, 30);
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    ASSERT_TRUE(load_and_wait(viewer, file));
    // A cache that recognises a file by path, byte size and whole seconds would hand back the 40 x
    // 30 picture. Seeing 12 x 34 proves that the file was read again.
    storyboard_testing::write_image(file, 12, 34);
    ASSERT_TRUE(load_and_wait(viewer, file));
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(12, 34));
}

TEST_F(FloatingImageViewerLoading, TitlesNameTheShotOrAssetOfTheFile)
{
    testing_support::TempProject project;
    ASSERT_TRUE(core::init_project_db(project.path()));
    {
        const auto db = core::open_database(core::project_db_path(project.path()));
        ASSERT_TRUE(db);
        db->exec("INSERT INTO shots (shot_id, order_number, shot_name) VALUES (12, 1, 'S010')");
    }
    testing_support::TempProject no_database;
    // Two viewers for different projects are needed at once, which the shared instance cannot
    // provide, so they are constructed directly.
    FloatingImageViewer viewer(project.path());
    FloatingImageViewer bare(no_database.path());
    struct Case
    {
        const FloatingImageViewer* viewer;
        const char* path;
        const char* title;
    };
    // The title starts with the part after "media", or the one after that for characters,
    // locations and other. A numeric folder is looked up as a shot id: 12 gives S010, while 13 has
    // no row and becomes "Shot 13", as does any number without a database. Where the file follows
    // directly, as in media/other/logo.png, its name appears twice. Without a "media" part,
    // matched in lower case, just the file name remains.
    const Case cases[] = {
        {&viewer, "media/characters/Alice/front.png", "Alice - front.png"},
        {&viewer, "media/locations/Harbour/night.jpg", "Harbour - night.jpg"},
        {&viewer, "media/other/logo.png", "logo.png - logo.png"},
        {&viewer, "media/12/base_01.png", "S010 - base_01.png"},
        {&viewer, "media/13/base_01.png", "Shot 13 - base_01.png"},
        {&bare, "media/12/base_01.png", "Shot 12 - base_01.png"},
        {&viewer, "media/S010_old/base_01.png", "S010_old - base_01.png"},
        {&viewer, "media/loose.png", "loose.png - loose.png"},
        {&viewer, "images/loose.png", "loose.png"},
        {&viewer, "Media/12/base_01.png", "base_01.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString base = c.viewer == &viewer ? project.path() : no_database.path();
        EXPECT_EQ(text(c.viewer->extract_title_from_path(base + QLatin1Char('/') + QLatin1String(c.path))), c.title);
    }
    // The first "media" in the path decides, not the last one, so the title names "films" and the
    // shot folder 12 is not looked up.
    EXPECT_EQ(text(viewer.extract_title_from_path(QStringLiteral("/d/media/films/media/12/base_01.png"))),
              "films - base_01.png");
}

TEST(FloatingImageViewerSizes, OneDecimalAndAUnitInStepsOf1024)
{
    struct Case
    {
        qint64 bytes;
        const char* text;
    };
    // The unit is chosen before rounding. 1048575 / 1024 is 1023.999, still below 1024, so it
    // stays in KB and rounds to "1024.0KB"; one byte more moves on to "1.0MB". 1125899906842624 is
    // 1024 to the fifth power, which takes five divisions to reach PB.
    const Case cases[] = {{0, "0.0B"},           {1023, "1023.0B"},  {1024, "1.0KB"},    {1536, "1.5KB"},
                          {1048575, "1024.0KB"}, {1048576, "1.0MB"}, {2411724, "2.3MB"}, {1125899906842624LL, "1.0PB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(text(FloatingImageViewer::format_file_size(c.bytes)), c.text);
    }
    core::ConsoleCapture console;
    // A file that cannot be read gives a word in place of a number, with the reason on the
    // console.
    EXPECT_EQ(text(FloatingImageViewer::get_file_size(QStringLiteral("/nowhere/x.png"))), "Unknown");
    EXPECT_TRUE(console.contains(QStringLiteral("Error getting file size: ")));
}

// A large picture is decoded on a worker: opening it stalls the GUI thread no longer than opening a
// small one does (nor than the window's idle beats), and a load started while another is under way
// replaces it.
TEST_F(FloatingImageViewerLoading, ALargePictureIsDecodedWhileTheWindowAnswersAndALaterLoadReplacesIt)
{
    testing_support::TempProject project;
    const QString large = project.file("media/other/large.png"); // 5000 x 5000: 95 MiB decoded
    const QString small = project.file("media/other/small.png");
    ASSERT_TRUE(QDir().mkpath(project.file("media/other")));
    // At four bytes a pixel, 5000 x 5000 comes to 100,000,000 bytes, about 95 MiB.
    ASSERT_TRUE(png_testing::write_large_png(large, {5000, 5000, 8, 2}));
    storyboard_testing::write_image(small, 40, 30);
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    // The path changes when the picture arrives, not when it is requested, so it marks the end of
    // a load. Each call must open a different file from the one shown, or the condition would hold
    // from the start.
    const auto open = [viewer](const QString& file) {
        return gui_stall::run([viewer, file] { viewer->load_image(file); },
                              [viewer, file] { return viewer->current_image_path() == file; }, 60000, 100);
    };
    // The GUI thread's own processor time between two beats, which a decode on that thread would
    // fill; its wall-clock gaps on a busy machine also hold late wake-ups.
    const double small_open = open(small).longest_cpu_ms;
    const gui_stall::Measure large_open = open(large);
    // The window's own stalls over as long a time as the large picture took to arrive.
    const double idle = gui_stall::run([] {}, [] { return true; }, 60000, int(large_open.done_ms) + 100).longest_cpu_ms;
    RecordProperty("large_cpu_ms", std::to_string(large_open.longest_cpu_ms));
    // The floor of 16 ms keeps tiny measurements from making the limit too tight: with idle at 2
    // ms and small at 5 ms the limit is 3 x 16 = 48 ms, with small at 20 ms it is 60 ms.
    EXPECT_LE(large_open.longest_cpu_ms, 3 * std::max({idle, small_open, 16.0}))
        << "idle " << idle << " ms, small " << small_open << " ms of processor time";
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(5000, 5000));
    EXPECT_TRUE(viewer->info_label()->text().startsWith(QStringLiteral("large.png - 5000\u00D75000 \u2022 ")));

    QSignalSpy loaded(viewer, &FloatingImageViewer::image_loaded);
    // Both calls return true, because that reports acceptance and not arrival. The replaced load
    // ends silently, without image_loaded.
    EXPECT_TRUE(viewer->load_image(large));
    EXPECT_TRUE(viewer->load_image(small));
    wait_for_load(viewer);
    QTest::qWait(200); // a replaced load would have arrived by now
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(text(loaded.at(0).at(0).toString()), text(small));
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(40, 30));
}

// Pictures up to 16384 x 16384 pixels' worth are shown at their size, a 16-bit one past the image
// library's default limit of 128 MB among them; a larger picture is refused with the reason in the
// "Failed to load image:" box, and the picture shown before stays.
TEST_F(FloatingImageViewerLoading, PicturesUpToTheBoundAreShownAndALargerOneIsRefusedWithItsReason)
{
    testing_support::TempProject project;
    ASSERT_TRUE(QDir().mkpath(project.file("media/other")));
    const QString deep = project.file("media/other/deep.png"); // 6000 x 4000, 16-bit: 183 MiB decoded
    const QString at_bound = project.file("media/other/at_bound.png");
    const QString past_bound = project.file("media/other/past_bound.png");
    // 6000 x 4000 pixels at eight bytes each make 192,000,000 bytes, about 183 MiB.
    ASSERT_TRUE(png_testing::write_large_png(deep, {6000, 4000, 16, 2}));
    // Exactly 268,435,456 pixels, the largest count still accepted. At four bytes a pixel the
    // decoded picture takes 1 GiB, so this test needs that much memory to spare.
    ASSERT_TRUE(png_testing::write_large_png(at_bound, {16384, 16384, 8, 2}));
    // 16385 x 16384 is 268,451,840 pixels, one column of 16,384 past the bound.
    project.write("media/other/past_bound.png", png_testing::png_declaring_size(16385, 16384));
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());

    ASSERT_TRUE(load_and_wait(viewer, deep));
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(6000, 4000));
    ASSERT_TRUE(load_and_wait(viewer, at_bound));
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(16384, 16384));
    EXPECT_EQ(text(viewer->current_image_path()), text(at_bound));

    // Created after the two good loads, so the single box counted below belongs to the refusal.
    testing_support::DialogRecorder dialogs;
    // The result is true although the picture is refused: the size is judged on the worker, after
    // load_image() has accepted the file.
    EXPECT_TRUE(load_and_wait(viewer, past_bound));
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(text(dialogs.last().title), "Error Loading Image");
    EXPECT_EQ(text(dialogs.last().text),
              text(QStringLiteral("Failed to load image:\n") + past_bound +
                   QStringLiteral("\n\nToo large to show: 16385\u00D716384 pixels, more than 268 megapixels "
                                  "(16384\u00D716384)")));
    // The picture at the bound stays on display with its path and information line, as after other
    // failed loads.
    EXPECT_EQ(text(viewer->current_image_path()), text(at_bound));
    EXPECT_TRUE(viewer->info_label()->text().startsWith(QStringLiteral("at_bound.png - 16384\u00D716384 \u2022 ")));
}
