/*
 * Drives the main window inside a fake world and checks its status bar, its themes and its project
 * actions through what a user would see: label text, menu entries, icon shades and message boxes.
 * The world's state, project files and component factories have to be arranged before make_window,
 * because the window takes its initial label, configuration and pages from them. The peek helper
 * then reaches the window's inner widgets, while ConsoleCapture and DialogRecorder collect the
 * messages and boxes that appear during their lifetime. The theme tests share one
 * theme_config.json in the work folder, so they delete it before building a window; otherwise a
 * theme left by one test would decide how the next one starts.
 */
#include "tests/app/window/window_fixture.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "tests/support/DialogRecorder.h"
#include "ui/logs/LogsPage.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/material_stylesheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

using namespace window_test;

namespace
{

// Changes the factory inside world.registry itself and returns that same registry, so the result
// is valid only while the world lives and the call must come before make_window. Passing the
// QApplication instance lets the manager style the whole application, and the parent takes
// ownership of the manager.
app::Components& with_real_theme_manager(FakeWorld& world)
{
    app::Components& services = world.registry;
    services.make_theme_manager = [](QObject* parent) {
        return new ui::QtMaterialThemeManager(QApplication::instance(), parent);
    };
    return services;
}

// Sends a press synchronously: sendEvent returns after the widget's handler has finished,
// including any nested event loop a popup menu runs. The button appears twice because Qt wants
// both the button that caused the event and the set of buttons now held down.
void press(QWidget* widget, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(MainWindowStatusBar, NamesTheProjectInTheLabelAndItsMenu)
{
    FakeWorld world;
    auto window = world.make_window();
    // The expected name is the last component of the path, so a project in /tmp/abc would be shown
    // as "abc".
    const QString name = QFileInfo(world.project.path()).fileName();
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: ") + name);
    EXPECT_EQ(peek(*window).proj_label()->toolTip(),
              QStringLiteral("Current Project: ") + name + QStringLiteral("\nProject Path: ") + world.project.path());
    // Separators become "-" so that one list comparison covers the texts, their order and the
    // place of the divider.
    QStringList items;
    for (QAction* action : peek(*window).proj_menu()->actions()) {
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Current Project: " + name, "Project Path: " + world.project.path(), "-",
                                  "Project Settings"}));
    // The capture has to exist before the action is triggered, since the message is printed during
    // trigger().
    core::ConsoleCapture cap;
    peek(*window).proj_menu()->actions().last()->trigger();
    EXPECT_TRUE(cap.contains(QStringLiteral("Show project settings")));
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Settings"));
    // A window without a theme manager has the label and the combo only.
    EXPECT_EQ(window->statusBar()->findChild<QToolButton*>(), nullptr);
}

// QFileInfo gives an empty file name for "/", as nothing follows the last slash. The window must
// put "Unknown" in place of that empty name, in the label and in the menu alike.
TEST(MainWindowStatusBar, ARootFolderIsAnUnknownProject)
{
    FakeWorld world;
    app::Components& services = world.registry;
    world.state.project_path = QStringLiteral("/");
    auto window = world.make_window(services);
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: Unknown"));
    EXPECT_EQ(peek(*window).proj_menu()->actions().first()->text(), QStringLiteral("Current Project: Unknown"));
}

TEST(MainWindowStatusBar, AnAmpersandInTheProjectFolderShowsInTheProjectMenuAsWritten)
{
    FakeWorld world;
    world.project.mkdir(QStringLiteral("R&D"));
    app::Components& services = world.registry;
    world.state.project_path = world.project.file(QStringLiteral("R&D"));
    auto window = world.make_window(services);
    // The label takes the single "&" unchanged, while the menu entries below need it doubled; the
    // two texts therefore cannot be built from one shared string.
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: R&D"));
    const QList<QAction*> items = peek(*window).proj_menu()->actions();
    // Stops the test here if the menu is too short, because the checks below index entries 0 and
    // 1.
    ASSERT_GE(items.size(), 2);
    // The doubled mark shows one "&" and makes no Alt shortcut out of the folder name.
    EXPECT_EQ(items[0]->text(), QStringLiteral("Current Project: R&&D"));
    EXPECT_EQ(items[1]->text(),
              QString(QStringLiteral("Project Path: ") + world.state.project_path).replace("&", "&&"));
    // With a single mark, "R&D" would give the shortcut Alt+D and the menu would show "RD". The
    // doubled mark yields an empty key sequence.
    EXPECT_TRUE(QKeySequence::mnemonic(items[0]->text()).isEmpty());
}

// A folder name that looks like markup shows as written in the label and in its tooltip.
TEST(MainWindowStatusBar, AProjectFolderNamedLikeMarkupShowsAsWritten)
{
    FakeWorld world;
    world.project.mkdir(QStringLiteral("<b>Film"));
    world.state.project_path = world.project.file(QStringLiteral("<b>Film"));
    auto window = world.make_window();
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: <b>Film"));
    EXPECT_EQ(peek(*window).proj_label()->textFormat(), Qt::PlainText);
    // The document parses the tooltip as HTML, the way a rich text tooltip is shown, and
    // toPlainText returns what a reader would see. An unescaped "<b>" would be consumed as a tag
    // and be absent from that text.
    QTextDocument shown;
    shown.setHtml(peek(*window).proj_label()->toolTip());
    EXPECT_EQ(shown.toPlainText(),
              QStringLiteral("Current Project: <b>Film\nProject Path: ") + world.state.project_path);

    // The same after the File menu switches to another such folder.
    window->on_project_changed(world.project.file(QStringLiteral("<i>Other")));
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: <i>Other"));
    shown.setHtml(peek(*window).proj_label()->toolTip());
    EXPECT_TRUE(shown.toPlainText().startsWith(QStringLiteral("Current Project: <i>Other\n")));
}

TEST(MainWindowStatusBar, OnlyALeftPressOpensTheProjectMenuAtTheLabel)
{
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    bool shown = false;
    QPoint at;
    // The timer is queued before the press because the press does not return while the menu is
    // open. It fires inside the menu's own event loop, records visibility and position there, and
    // closes the menu so that press() can return. Reading the menu after the press would find it
    // already closed.
    QTimer::singleShot(0, window.get(), [&] {
        shown = peek(*window).proj_menu()->isVisible();
        at = peek(*window).proj_menu()->pos();
        peek(*window).proj_menu()->close();
    });
    press(peek(*window).proj_label(), Qt::LeftButton);
    EXPECT_TRUE(shown);
    // Qt keeps the menu on the screen, so only its left edge is fixed at the label's corner.
    EXPECT_EQ(at.x(), peek(*window).proj_label()->mapToGlobal(QPoint(0, 0)).x());

    bool opened = false;
    // A fresh flag and timer serve the two buttons that must do nothing. If either press opened
    // the menu, this timer would run in the menu's loop and set the flag.
    QTimer::singleShot(0, window.get(), [&] { opened = peek(*window).proj_menu()->isVisible(); });
    press(peek(*window).proj_label(), Qt::RightButton);
    press(peek(*window).proj_label(), Qt::MiddleButton);
    // Sending the presses does not run timers, so the queued check gets its turn here. Without
    // this call the flag would stay false simply because nobody had looked.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST(MainWindowStatusBar, TheThemeButtonTogglesBetweenTheTealThemesAndStoresTheAppliedOne)
{
    const QString config = core::work_file(QStringLiteral("theme_config.json"));
    // A stored theme from an earlier run would be picked up by the new window, so the file goes
    // first.
    QFile::remove(config);
    FakeWorld world;
    auto window = world.make_window(with_real_theme_manager(world));
    auto* button = window->statusBar()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Toggle Theme"));

    struct Case
    {
        const char* from;
        const char* to;
    };
    // The toggle looks at whether the current theme is dark or light and ignores its accent
    // colour: dark_purple leads to light_teal, not to a light purple, and light_orange leads to
    // dark_teal.
    for (const Case& c : {Case{"dark_purple.xml", "light_teal.xml"}, Case{"light_orange.xml", "dark_teal.xml"}}) {
        SCOPED_TRACE(c.from);
        // Sets the starting theme directly on the manager, so that the following click is the step
        // under test and the file read below has to reflect the click's result.
        ASSERT_TRUE(peek(*window).theme_manager()->apply_theme(QString::fromLatin1(c.from)));
        core::ConsoleCapture cap;
        button->click();
        EXPECT_EQ(peek(*window).theme_manager()->get_current_theme(), QString::fromLatin1(c.to));
        EXPECT_TRUE(cap.contains(QStringLiteral("Theme changed to: ") + QString::fromLatin1(c.to)));
        // Reads the file back from disk after the click, so the test covers the stored value and
        // not just the manager's memory.
        const core::JsonReadResult stored = core::read_json_file(config);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(core::json_string(stored.value, "theme"), QString::fromLatin1(c.to));
    }
    // A name outside the catalogue falls back to the default, which is what gets stored.
    peek(*window).set_theme(QStringLiteral("no_such_theme.xml"));
    // Compares the stored name with the manager's current one instead of spelling out the default,
    // so a change of default does not break the test. The next check rules out the case in which
    // both hold the unknown name.
    EXPECT_EQ(core::json_string(core::read_json_file(config).value, "theme"),
              peek(*window).theme_manager()->get_current_theme());
    EXPECT_NE(core::json_string(core::read_json_file(config).value, "theme"), QStringLiteral("no_such_theme.xml"));
    QFile::remove(config);
}

namespace
{

// The darkest grey level among the icon's opaque pixels.
int darkest_level(const QIcon& icon)
{
    const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts at the lightest level, so an icon without opaque pixels, or a null icon whose image
    // is 0 by 0, returns 255. A result below 100 therefore proves that something dark was really
    // drawn.
    int darkest = 255;
    // Uses the image's own size rather than 24, because a pixmap on a high-density screen can hold
    // more pixels than were asked for.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Skips transparent and half-transparent pixels. Antialiased edges have colours that
            // are only partly the icon's own and would blur the measurement.
            if (c.alpha() > 200) {
                darkest = std::min(darkest, qGray(c.rgb()));
            }
        }
    }
    return darkest;
}

} // namespace

TEST(MainWindowStatusBar, IconsAreRedrawnDarkOnALightTheme)
{
    const QString config = core::work_file(QStringLiteral("theme_config.json"));
    QFile::remove(config);
    // The icon files must be in place before the window is built, as the tab icons are measured
    // straight after its creation.
    install_icons();
    FakeWorld world;
    auto window = world.make_window(with_real_theme_manager(world));
    ASSERT_TRUE(peek(*window).theme_manager()->is_dark_theme());
    // The minimum above 180 means that even the darkest opaque pixel is light, so the whole icon
    // suits a dark background. After the toggle, a minimum below 100 shows that dark strokes have
    // appeared. The wide gap between the limits leaves room for scaling and for slightly different
    // greys.
    EXPECT_GT(darkest_level(peek(*window).tabs()->tabIcon(0)), 180);
    peek(*window).toggle_theme();
    ASSERT_FALSE(peek(*window).theme_manager()->is_dark_theme());
    EXPECT_LT(darkest_level(peek(*window).tabs()->tabIcon(0)), 100);
    EXPECT_LT(darkest_level(window->statusBar()->findChild<QToolButton*>()->icon()), 100);
    EXPECT_LT(darkest_level(peek(*window).project_menu()->actions().first()->icon()), 100);
    // Toggling back shows that the redraw works in both directions and that light icons are not
    // lost after one change.
    peek(*window).toggle_theme();
    EXPECT_GT(darkest_level(peek(*window).tabs()->tabIcon(0)), 180);
    remove_icons();
    QFile::remove(config);
}

TEST(MainWindowStatusBar, ATogglePastAThemePreviewShowsTheApplicationsNewTheme)
{
    const QString config = core::work_file(QStringLiteral("theme_config.json"));
    QFile::remove(config);
    FakeWorld world;
    auto window = world.make_window(with_real_theme_manager(world));
    // What a theme settings preview (or its Cancel) leaves on the window.
    ASSERT_TRUE(ui::material::apply_stylesheet(window.get(), QStringLiteral("light_amber.xml"), nullptr));
    ASSERT_FALSE(window->styleSheet().isEmpty());

    peek(*window).toggle_theme();
    // The toggle starts from the manager's own dark theme, not from the preview on the window. Had
    // it gone by light_amber, which is light, the result would have been dark_teal.
    ASSERT_EQ(peek(*window).theme_manager()->get_current_theme(), QStringLiteral("light_teal.xml"));
    EXPECT_TRUE(window->styleSheet().isEmpty()) << "the preview's sheet would hide the applied theme";
    // The window's own sheet is gone, so the new look has to come from the application's sheet,
    // which must therefore hold something.
    EXPECT_EQ(qApp->styleSheet().isEmpty(), false);
    QFile::remove(config);
}

TEST(MainWindowStatusBar, TheLogsTreeIconsAreRedrawnDarkOnALightTheme)
{
    const QString config = core::work_file(QStringLiteral("theme_config.json"));
    QFile::remove(config);
    install_icons();
    // The Logs page reads its icons from the working folder.
    const QDir source(core::app_file(QStringLiteral("assets/icons")));
    const QString work_icons = core::work_file(QStringLiteral("assets/icons"));
    QDir().mkpath(work_icons);
    // Copies the shipped icons one by one into the work folder. QFile::copy refuses to overwrite,
    // so a file already there stays as it is.
    for (const QString& name : source.entryList(QDir::Files)) {
        QFile::copy(source.filePath(name), QDir(work_icons).filePath(name));
    }
    FakeWorld world;
    // The log file is written before the window opens so that the project group has a child whose
    // icon can be measured.
    world.project.write(QStringLiteral("logs/project_log.log"), "a line\n");
    app::Components& services = with_real_theme_manager(world);
    // Puts the real Logs page in the registry, since this test needs its tree and its icon
    // handling.
    services.create_logs_page = [](const QString& project) { return ui::create_logs_page(project); };
    // Returns the darkest level of the project group's icon first and of its first file's icon
    // second. It looks the tree up anew on each call, so a result does not depend on items that a
    // theme change may have replaced. The lambda returns a value, which rules out ASSERT macros;
    // the null checks and the {-1, -1} result let it leave without a crash after an EXPECT has
    // recorded the failure.
    const auto group_and_file_levels = [](app::ZEPRAMainWindow& window) {
        auto* tree = peek(window).tabs()->findChild<QTreeWidget*>(QStringLiteral("log_file_tree"));
        EXPECT_NE(tree, nullptr);
        QTreeWidgetItem* project_group = nullptr;
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
            // Matching the end of the text allows for a prefix in front of the group's name.
            if (tree->topLevelItem(i)->text(0).endsWith(QStringLiteral("Project Logs"))) {
                project_group = tree->topLevelItem(i);
            }
        }
        EXPECT_NE(project_group, nullptr);
        EXPECT_GT(project_group ? project_group->childCount() : 0, 0);
        if (!project_group || project_group->childCount() == 0) {
            return std::pair<int, int>{-1, -1};
        }
        return std::pair<int, int>{darkest_level(project_group->icon(0)),
                                   darkest_level(project_group->child(0)->icon(0))};
    };

    auto window = world.make_window(services);
    ASSERT_TRUE(peek(*window).theme_manager()->is_dark_theme());
    EXPECT_GT(group_and_file_levels(*window).first, 180);
    peek(*window).toggle_theme();
    ASSERT_FALSE(peek(*window).theme_manager()->is_dark_theme());
    const auto light = group_and_file_levels(*window);
    EXPECT_LT(light.first, 100);
    EXPECT_LT(light.second, 100);
    peek(*window).toggle_theme();
    EXPECT_GT(group_and_file_levels(*window).second, 180);

    // A window opened on a light theme draws them dark from the start.
    peek(*window).toggle_theme();
    window.reset();
    auto light_window = world.make_window(services);
    ASSERT_FALSE(peek(*light_window).theme_manager()->is_dark_theme());
    EXPECT_LT(group_and_file_levels(*light_window).second, 100);

    // The window is destroyed before the icon folders are removed, so no live page depends on
    // files that are going away.
    light_window.reset();
    QDir(work_icons).removeRecursively();
    remove_icons();
    QFile::remove(config);
}

TEST(MainWindowStatusBar, AThemeThatCannotBeAppliedIsNotStored)
{
    const QString config = core::work_file(QStringLiteral("theme_config.json"));
    QFile::remove(config);
    FakeWorld world;
    app::Components& services = world.registry;
    // A manager without an application object has nothing to put a style sheet on, so applying a
    // theme fails. That gives the test its failure without damaging any theme.
    services.make_theme_manager = [](QObject* parent) { return new ui::QtMaterialThemeManager(nullptr, parent); };
    core::ConsoleCapture cap;
    auto window = world.make_window(services);
    EXPECT_TRUE(world.boot.contains(QStringLiteral("ERR: Failed to apply theme to main window")));
    peek(*window).set_theme(QStringLiteral("light_teal.xml"));
    // The file was deleted at the start, so its absence shows that neither the failed theme at
    // window creation nor the failed set_theme call wrote it.
    EXPECT_FALSE(QFile::exists(config));
}

// Builds a new window for each state of project_config.json, because the settings are read when a
// window is created. A missing file, broken JSON and JSON of the wrong type all end in the same
// default, with different console messages.
TEST(MainWindowProjectActions, LoadsTheProjectSettingsFileOrTheDarkDefault)
{
    FakeWorld world;
    {
        core::ConsoleCapture cap;
        auto window = world.make_window();
        EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Project-specific project_config.json not found at ")));
        EXPECT_EQ(peek(*window).project_config(), (core::Json{{"theme", "dark"}}));
    }
    world.project.write(QStringLiteral("project_config.json"), "{\"theme\": \"light\", \"x\": 1}");
    // The temporary window lives until the whole comparison is finished, so the configuration can
    // be read from it directly. The extra key "x" must survive, which shows that the file's object
    // is taken whole.
    EXPECT_EQ(peek(*world.make_window()).project_config(), (core::Json{{"theme", "light"}, {"x", 1}}));
    world.project.write(QStringLiteral("project_config.json"), "{oops");
    {
        core::ConsoleCapture cap;
        auto window = world.make_window();
        EXPECT_TRUE(cap.contains(QStringLiteral("Error loading project config: ")));
        EXPECT_EQ(peek(*window).project_config(), (core::Json{{"theme", "dark"}}));
    }
    // A value that parses but is no object is refused all the same.
    world.project.write(QStringLiteral("project_config.json"), "[\"light\"]");
    {
        core::ConsoleCapture cap;
        auto window = world.make_window();
        EXPECT_TRUE(cap.contains(QStringLiteral("Error loading project config: the file does not hold a JSON object")));
        EXPECT_EQ(peek(*window).project_config(), (core::Json{{"theme", "dark"}}));
    }
}

TEST(MainWindowProjectActions, ExportReportsEachOutcomeInItsBox)
{
    FakeWorld world;
    // Of these four files the export box lists two, b.csv before a.txt: CSV files come first, then
    // text files. The file in the subfolder and the JSON file are left out.
    world.project.write(QStringLiteral("data/csv/a.txt"), "t");
    world.project.write(QStringLiteral("data/csv/b.csv"), "b");
    world.project.write(QStringLiteral("data/csv/sub/c.csv"), "c");
    world.project.write(QStringLiteral("data/csv/d.json"), "{}");
    const QString folder = world.project.file(QStringLiteral("data/csv"));
    const QString shots_file = world.project.file(QStringLiteral("data/shots.csv"));
    using Result = core::TableExportResult;
    // Describes a complete export. In the cases below {true, false} stands for a full export,
    // {true, true} for one that wrote the shots alone, and {false, true} for one that wrote
    // nothing; the last field carries the error text.
    const auto full = [](const QString& path) { return Result{true, false, path, {}}; };
    struct Case
    {
        const char* name;
        bool manager;
        std::function<Result(const QString&)> export_fn;    // the export component
        std::function<QString(const QString&)> fallback_fn; // start-up's fallback
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    // The first two cases differ by a trailing slash. A path ending in "csv" is reported as a
    // single exported file even though it names a folder here, while "csv/" is treated as a folder
    // and its contents are listed.
    const std::vector<Case> cases{
        {"folder ending in csv",
         true,
         [&](const QString&) { return full(folder); },
         {},
         QMessageBox::Information,
         "Export CSV",
         "Data exported to: " + folder},
        {"folder listed",
         true,
         [&](const QString&) { return full(folder + "/"); },
         {},
         QMessageBox::Information,
         "Export CSV",
         "✅ CSV Export Completed Successfully!\n     \n    📁 Export Location: " + folder +
             "/\n     \n    📋 Exported "
             "Files:\n    b.csv\na.txt\n     \n    🔗 You can find all exported files in the above directory."},
        {"empty result",
         true,
         [&](const QString&) { return full("/nowhere/x"); },
         {},
         QMessageBox::Information,
         "Export CSV",
         "Export completed, but no files were found in: /nowhere/x"},
        {"shots alone",
         true,
         [&](const QString&) {
             // The export partly succeeded, so the box is a warning that gives both the error and
             // the place of the one file written.
             return Result{true, true, shots_file, "Cannot create folder /p/data/csv"};
         },
         {},
         QMessageBox::Warning,
         "Export CSV",
         "The export of the project tables failed: Cannot create folder /p/data/csv\n\nThe shots alone were "
         "exported to: " +
             shots_file},
        {"nothing written",
         true,
         [](const QString&) {
             // A failed result and the exception thrown in the next case must lead to the same
             // critical box with the same text.
             return Result{false, true, "/p/data/shots.csv", "disk full"};
         },
         {},
         QMessageBox::Critical,
         "Export Error",
         "Failed to export CSV: disk full"},
        {"error",
         true,
         [](const QString&) -> Result { throw std::runtime_error("disk full"); },
         {},
         QMessageBox::Critical,
         "Export Error",
         "Failed to export CSV: disk full"},
        {"fallback",
         false,
         {},
         [](const QString&) { return QStringLiteral("/p/data/csv/shots_1.csv"); },
         QMessageBox::Information,
         "Export CSV",
         "Data exported to: /p/data/csv/shots_1.csv"},
        {"fallback failed",
         false,
         {},
         [](const QString&) { return QString(); },
         QMessageBox::Critical,
         "Export Error",
         "Export failed using fallback method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh components for each case keep an exporter set by an earlier case from leaking into
        // a later one.
        app::Components services = world.fake_components();
        if (c.manager) {
            services.export_shots_to_csv = c.export_fn;
        } else {
            world.probe(services).fallback_export_shots_to_csv = c.fallback_fn;
        }
        auto window = world.make_window(services);
        testing_support::DialogRecorder rec;
        window->export_csv();
        // The size is asserted before last() is used. Exactly one box also proves that a failure
        // is not followed by a success message.
        ASSERT_EQ(rec.requests().size(), 1);
        EXPECT_EQ(rec.last().icon, c.icon);
        EXPECT_EQ(rec.last().title, c.title);
        EXPECT_EQ(rec.last().text, c.text);
    }
}

TEST(MainWindowProjectActions, ExportIsRefusedWhileAnotherOwnerHoldsTheProject)
{
    FakeWorld world;
    // Makes the project lock unavailable before any window exists, so both export routes meet a
    // project held by somebody else.
    world.lock_own = false;
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "export component" : "fallback");
        app::Components services = world.fake_components();
        int exports = 0;
        const auto exporter = [&](const QString&) {
            ++exports;
            return QStringLiteral("/p/data/csv/shots_1.csv");
        };
        // Both routes run the same counting function. The component wraps the path in a
        // TableExportResult, while the fallback returns the bare string.
        if (manager) {
            services.export_shots_to_csv = [&](const QString& project) {
                return core::TableExportResult{true, false, exporter(project), {}};
            };
        } else {
            world.probe(services).fallback_export_shots_to_csv = exporter;
        }
        auto window = world.make_window(services);
        testing_support::DialogRecorder rec;
        window->export_csv();
        // A count of zero proves that ownership is checked before any exporter runs. An error box
        // alone could also appear after files had been written.
        EXPECT_EQ(exports, 0);
        ASSERT_EQ(rec.requests().size(), 1);
        EXPECT_EQ(rec.last().title, QStringLiteral("Export Error"));
        EXPECT_EQ(rec.last().text, QStringLiteral("Failed to export CSV: held by someone@elsewhere"));
    }
}

TEST(MainWindowProjectActions, InformationDialogsHaveTheirTitlesAndSizes)
{
    FakeWorld world;
    auto window = world.make_window();
    testing_support::DialogRecorder rec;
    QStringList seen;
    // Stands in for the user: it notes the title and size, for example "About ZEPRA 500x450", and
    // returns Rejected so that the dialog ends at once.
    const auto note = [&](QDialog& d) {
        seen << d.windowTitle() + QStringLiteral(" %1x%2").arg(d.width()).arg(d.height());
        return int(QDialog::Rejected);
    };
    // Two answers are queued because two dialogs follow, one answer for each.
    rec.answer_dialog(note);
    rec.answer_dialog(note);
    window->show_project_locations();
    window->show_about();
    EXPECT_EQ(seen, (QStringList{"Project Locations 600x500", "About ZEPRA 500x450"}));
}

// Help > Documentation opens the README shipped beside the program with the desktop's program for
// it; without the file, a warning says where the documentation belongs.
TEST(MainWindowProjectActions, DocumentationOpensTheReadmeBesideTheProgram)
{
    FakeWorld world;
    testing_support::TempProject root;
    root.write(QStringLiteral("README.md"), "# ZEPRA\n");
    world.state.root_app_path = root.path();
    auto window = world.make_window();
    const QString readme = root.file(QStringLiteral("README.md"));
    {
        // The inner scope ends this recorder before the second attempt, so the later count of one
        // covers the warning alone.
        testing_support::DialogRecorder rec;
        window->open_docs();
        ASSERT_EQ(rec.count(), 1u) << "an opener that starts needs no box";
        EXPECT_EQ(rec.last().kind, testing_support::DialogRequest::Kind::Url);
        EXPECT_EQ(rec.last().text, QUrl::fromLocalFile(readme).toString());
        EXPECT_EQ(rec.last().dir, readme);
    }
    // The same window is used after the file has gone, so the presence of the README has to be
    // checked at each call and not remembered from the start.
    ASSERT_TRUE(QFile::remove(readme));
    testing_support::DialogRecorder rec;
    window->open_docs();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, QStringLiteral("Documentation"));
    EXPECT_EQ(rec.last().text, QStringLiteral("The documentation file is missing:\n") + readme);
}

// The build puts the documentation beside the program.
TEST(MainWindowProjectActions, TheReadmeIsShippedBesideTheProgram)
{
    QFile shipped(QStringLiteral(ZEPRA_APP_DIR_PATH "/README.md"));
    QFile source(QStringLiteral(ZEPRA_SOURCE_DIR_PATH "/README.md"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Compares raw bytes. Both files are opened without text mode, so even a change of line
    // endings in the copy would fail the test.
    EXPECT_EQ(shipped.readAll(), source.readAll());
}

TEST(MainWindowProjectActions, DocumentationWithoutABrowserSaysWhereTheDocumentationIs)
{
    FakeWorld world;
    testing_support::TempProject root;
    root.write(QStringLiteral("README.md"), "# ZEPRA\n");
    world.state.root_app_path = root.path();
    auto window = world.make_window();
    testing_support::DialogRecorder rec;
    testing_support::DialogAnswer no_browser;
    // Makes the recorded opener report failure although the README exists, which separates this
    // case from the missing file.
    no_browser.opened = false;
    rec.answer(no_browser);
    window->open_docs();
    // The first request is the attempt to open the file and the second is the warning that follows
    // its failure.
    ASSERT_EQ(rec.count(), 2u);
    const QString opened = rec.requests()[0].dir;
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, "Documentation");
    EXPECT_EQ(rec.last().text,
              QStringLiteral("Could not open the documentation.\n\nPlease open this file yourself:\n") +
                  QDir::toNativeSeparators(opened));
}
