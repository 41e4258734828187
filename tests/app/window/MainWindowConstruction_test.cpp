/*
 * Checks what building the main window leaves behind: its tabs, tooltips, keys and menu, the
 * mapping backup, the project registration, and the lines written to the console and the boot log.
 * A test prepares a FakeWorld, replaces factories in its registry before calling make_window,
 * since the window calls them while it is being built, and then looks inside the result through
 * peek. Console text is gathered with a ConsoleCapture, or with a sink swapped in around the
 * construction where its order relative to the boot log matters. Icons and the recent-projects
 * file are not held by a FakeWorld, so the tests that depend on them prepare and clear them
 * themselves.
 */
#include "tests/app/window/window_fixture.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/recent_projects.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace window_test;

namespace
{

// The order is part of what is tested: position i is the tab's index, and its key is Ctrl plus i +
// 1. "Settings" at index 5 therefore answers to Ctrl+6.
const QStringList TITLES{"Shots", "Images", "Videos", "Assets", "Unused", "Settings", "Logs", "Routing"};

// The actions of the window that carry exactly this key.
QList<QAction*> actions_with_key(QWidget& window, const QString& key)
{
    // Returns every match instead of the first, so a caller can tell a missing key (empty list)
    // from one claimed twice, which Qt treats as ambiguous. The search is recursive, so actions
    // owned by menus or other descendants of the window count too.
    QList<QAction*> found;
    for (QAction* action : window.findChildren<QAction*>()) {
        // Compares the primary shortcut only; a key that an action carries as an additional
        // shortcut is not found.
        if (action->shortcut() == QKeySequence(key)) {
            found << action;
        }
    }
    return found;
}

} // namespace

TEST(MainWindowConstruction, ThePagesOfManyWidgetsAreBuiltWhereTheTabsKeepTheirPages)
{
    // A page built elsewhere has every one of its widgets styled again (with the theme's style
    // sheet) when the tab takes it: for the storyboards' 50 cards each, that cost as much as their
    // build at every start. Built inside the tabs' page holder, the tab takes it as it is.
    FakeWorld world;
    // Maps a tab title to the parent its factory was handed. It is declared before the window
    // because the factories write into it by reference.
    QHash<QString, QWidget*> given;
    // Makes a factory that notes its parent under the given name. The returned lambda outlives
    // this call, so it copies the name pointer, which stays valid because the callers pass string
    // literals.
    const auto recording = [&given](const char* name) {
        return [&given, name](const QString&, const QString&, QWidget* parent) -> QWidget* {
            given.insert(QString::fromLatin1(name), parent);
            return new QLabel(QString::fromLatin1(name), parent);
        };
    };
    world.registry.create_image_storyboard_page = recording("Images");
    world.registry.create_video_storyboard_page = recording("Videos");
    // Written out separately because this factory takes one string, not two, and so does not fit
    // the signature that the helper produces.
    world.registry.create_routing_matrix = [&given](const QString&, QWidget* parent) -> QWidget* {
        given.insert(QStringLiteral("Routing"), parent);
        return new QLabel(QStringLiteral("Routing"), parent);
    };
    auto window = world.make_window();
    for (const char* title : {"Images", "Videos", "Routing"}) {
        SCOPED_TRACE(title);
        QWidget* page = peek(*window).tabs()->widget(tab_index(*window, QString::fromLatin1(title)));
        ASSERT_TRUE(page);
        // A title whose factory never ran yields null here. Stopping at that point keeps the
        // comparison below from ever being decided by a null.
        ASSERT_TRUE(given.value(QString::fromLatin1(title)));
        // The page's parent is read after the tab has taken it. If it equals the parent the
        // factory received, adding the tab did not move the page.
        EXPECT_EQ(given.value(QString::fromLatin1(title)), page->parentWidget());
    }
}

TEST(MainWindowConstruction, BuildsTheFrameAndEightTabsInOrderWithTooltipsKeysAndLines)
{
    // The icon files have to be in place before the window is made, because the tabs get their
    // icons during construction.
    install_icons();
    FakeWorld world;
    core::ConsoleCapture cap;
    auto window = world.make_window();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZEPRA \u2013 Storyboard Manager"));
    EXPECT_EQ(window->size(), QSize(1400, 900));
    EXPECT_EQ(window->minimumSize(), QSize(1200, 800));
    EXPECT_TRUE(peek(*window).tabs()->documentMode());
    EXPECT_TRUE(peek(*window).tabs()->isMovable());
    EXPECT_EQ(window->centralWidget(), peek(*window).tabs());
    // An assertion that ends the test, since the loop below reads eight tabs by index.
    ASSERT_EQ(peek(*window).tabs()->count(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(TITLES[i].toStdString());
        EXPECT_EQ(peek(*window).tabs()->tabText(i), TITLES[i]);
        EXPECT_EQ(peek(*window).tabs()->tabToolTip(i),
                  QStringLiteral("Open the ") + TITLES[i] + QStringLiteral(" panel"));
        EXPECT_FALSE(peek(*window).tabs()->tabIcon(i).isNull());
        // The logged index counts from zero while the key counts from one: "Shots" is logged with
        // index 0 and opened with Ctrl+1.
        EXPECT_TRUE(cap.contains(QStringLiteral("Added tab: %1 (index %2)").arg(TITLES[i]).arg(i)));
        const QList<QAction*> keys = actions_with_key(*window, QStringLiteral("Ctrl+%1").arg(i + 1));
        // Guards the first() below against an empty list, and also rules out a second action with
        // the same key.
        ASSERT_EQ(keys.size(), 1);
        // Triggers the action directly, so the window needs neither to be shown nor to have the
        // keyboard focus.
        keys.first()->trigger();
        EXPECT_EQ(peek(*window).tabs()->currentIndex(), i);
    }
    EXPECT_EQ(peek(*window).tabs()->tabIcon(0).cacheKey() != 0, true);
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("All Sections")));
    // Building the tabs writes no switch line: the change signal is connected after the eighth tab.
    const QStringList lines = cap.lines();
    // Only the lines up to this one are searched, because the keys triggered above switch tabs
    // later in the same capture. Were the line missing, the index would be -1 and the loop would
    // not run, but the loop above has already required it.
    const qsizetype last_added = lines.indexOf(QStringLiteral("Added tab: Routing (index 7)"));
    for (qsizetype i = 0; i <= last_added; ++i) {
        EXPECT_FALSE(lines[i].startsWith(QStringLiteral("→ Switched to")));
    }
    remove_icons();
}

TEST(MainWindowConstruction, TabsWithoutIconFilesAreAddedWithoutIcons)
{
    // Clears whatever icons an earlier test may have left, as they are not tied to a FakeWorld.
    remove_icons();
    FakeWorld world;
    auto window = world.make_window();
    ASSERT_EQ(peek(*window).tabs()->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(peek(*window).tabs()->tabIcon(i).isNull());
    }
}

TEST(MainWindowConstruction, PagesThatCannotBeBuiltShowErrorPagesUnderTheirOwnTitles)
{
    FakeWorld world;
    app::Components& services = world.registry;
    // Covers two ways for a page to be unavailable: here there is no factory at all, and below
    // there is one that throws.
    services.create_image_storyboard_page = nullptr;
    services.create_video_storyboard_page = [](const QString&, const QString&, QWidget*) -> QWidget* {
        throw std::runtime_error("no <b>codec</b>");
    };
    core::ConsoleCapture cap;
    auto window = world.make_window(services);

    ASSERT_EQ(peek(*window).tabs()->count(), 8);
    // The title has no star and the usual "Added tab" line is written, so an error page made in
    // place of a storyboard is added like an ordinary page. A factory that throws inside _add_tab
    // is treated differently, as the next test shows.
    EXPECT_EQ(peek(*window).tabs()->tabText(1), QStringLiteral("Images"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Added tab: Images (index 1)")));
    auto* images_label = peek(*window).tabs()->widget(1)->findChild<QLabel*>();
    ASSERT_NE(images_label, nullptr);
    // Only the beginning is compared, as the reason for an absent factory is not fixed here. For
    // the thrown error the whole text is known and compared in full.
    EXPECT_TRUE(images_label->text().startsWith(
        QStringLiteral("<h2 style='color: palette(text);'>Error loading Storyboard</h2><p>")));
    EXPECT_EQ(images_label->alignment(), Qt::AlignCenter);
    // Markup inside an error text is shown as text, not rendered.
    auto* videos_label = peek(*window).tabs()->widget(2)->findChild<QLabel*>();
    ASSERT_NE(videos_label, nullptr);
    EXPECT_EQ(videos_label->text(), QStringLiteral("<h2 style='color: palette(text);'>Error loading Video</h2>"
                                                   "<p>no &lt;b&gt;codec&lt;/b&gt;</p>"));
    // The error tab keeps its key.
    actions_with_key(*window, QStringLiteral("Ctrl+2")).first()->trigger();
    EXPECT_EQ(peek(*window).tabs()->currentIndex(), 1);
    // Switching to the tab looks for the page's section update method; the error page has none,
    // and that is reported under the tab's title.
    EXPECT_TRUE(cap.contains(QStringLiteral("No section update method found for Images page")));
}

TEST(MainWindowConstruction, AFailingFactoryGivesAStarredTabWithoutKey)
{
    FakeWorld world;
    auto window = world.make_window();
    // The capture starts after the window is built. Otherwise it would hold the "Added tab: Logs"
    // line of the regular Logs tab, and the check below that no such line exists would fail.
    core::ConsoleCapture cap;
    // The exception stays inside _add_tab, which appends a ninth tab at index 8 whose title gets a
    // star and whose tooltip carries the error text.
    peek(*window)._add_tab(QStringLiteral("Logs"), []() -> QWidget* { throw std::runtime_error("boom"); });
    ASSERT_EQ(peek(*window).tabs()->count(), 9);
    EXPECT_EQ(peek(*window).tabs()->tabText(8), QStringLiteral("Logs*"));
    EXPECT_EQ(peek(*window).tabs()->tabToolTip(8), QStringLiteral("Error loading Logs: boom"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error creating tab 'Logs': boom")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Added tab: Logs")));
    // Index 8 would correspond to Ctrl+9. The regular Logs tab at index 6 keeps Ctrl+7 to itself,
    // even though the failed tab was asked for under the same title.
    EXPECT_TRUE(actions_with_key(*window, QStringLiteral("Ctrl+9")).isEmpty());
    EXPECT_EQ(actions_with_key(*window, QStringLiteral("Ctrl+7")).size(), 1);
}

TEST(MainWindowConstruction, WritesBootLogLinesInStepOrderAndNoneWithoutLogging)
{
    {
        FakeWorld world;
        auto window = world.make_window();
        // Eight is the first line, the last line and the six ordered lines below; the check also
        // makes first() and last() valid.
        ASSERT_GE(world.boot.size(), 8);
        EXPECT_EQ(world.boot.first(), QStringLiteral("MSG: Initializing ZEPRAMainWindow..."));
        EXPECT_EQ(world.boot.last(), QStringLiteral("MSG: ZEPRAMainWindow initialization completed successfully"));
        const QStringList expected_order{
            "MSG: Backing up current shot_name_mapping.json...",
            "MSG: shot_name_mapping.json backup completed successfully",
            "MSG: Initializing File Menu Manager...",
            "MSG: Initializing Phase 2 Project Management Modules...",
            "MSG: Setting up main window UI...",
            "MSG: Creating menu bar...",
        };
        // Each search starts at the previous hit, so other lines may stand in between but the
        // order must hold. A line that is missing, or occurs only earlier, gives -1 and fails the
        // comparison.
        qsizetype at = 0;
        for (const QString& line : expected_order) {
            SCOPED_TRACE(line.toStdString());
            const qsizetype found = world.boot.indexOf(line, at);
            EXPECT_GE(found, at);
            at = found;
        }
        // No manager comes from the default registry, although the step that looks for one has
        // written its boot line.
        EXPECT_EQ(peek(*window).file_menu_manager(), nullptr);
    }
    {
        FakeWorld world;
        app::Components& services = world.registry;
        // Empties the boot log's callbacks. Construction has to cope with their absence and still
        // write its console lines.
        world.boot_log = {};
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_TRUE(world.boot.isEmpty());
        EXPECT_TRUE(cap.contains(QStringLiteral("✅ Current shot_name_mapping.json backed up on startup")));
        EXPECT_TRUE(cap.contains(QStringLiteral("Keyboard shortcuts manager not available")));
        EXPECT_TRUE(cap.contains(QStringLiteral("DEBUG: Available themes from theme manager: {")));
    }
}

TEST(MainWindowConstruction, ReportsEachOutcomeOfTheMappingBackup)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> backup;
        QStringList expected; // console (C:) and boot (B:) lines in order
    };
    // The two outcomes report in opposite order: a backup that returns false writes the boot log
    // first, one that throws writes the console first.
    const std::vector<Case> cases{
        {"false",
         [](const QString&) { return false; },
         {"B:ERR: shot_name_mapping.json backup failed on startup",
          "C:⚠️ shot_name_mapping.json backup failed on startup"}},
        {"error",
         [](const QString&) -> bool { throw std::runtime_error("disk full"); },
         {"C:Error backing up mapping on startup: disk full", "B:ERR: Error backing up mapping on startup: disk full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        app::Components& services = world.registry;
        // Both channels write into one list, because two separate captures could not show which
        // line came first.
        QStringList order;
        services.backup_current_mapping = c.backup;
        world.boot_log.error = [&](const QString& t) { order << QStringLiteral("B:ERR: ") + t; };
        const core::ConsoleSink previous = core::set_console_sink([&](const QString& line) { order << "C:" + line; });
        auto window = world.make_window(services);
        // The sink refers to this iteration's list, so the previous one is put back as soon as the
        // window is built, before the list goes out of scope.
        core::set_console_sink(previous);
        const qsizetype first = order.indexOf(c.expected[0]);
        const qsizetype second = order.indexOf(c.expected[1]);
        EXPECT_GE(first, 0);
        // Requires the two reports to be neighbours, with no other console line or boot error
        // between them.
        EXPECT_EQ(second, first + 1);
        // A failed backup does not stop the construction; the tabs are all there.
        EXPECT_EQ(peek(*window).tabs()->count(), 8);
    }
}

TEST(MainWindowConstruction, UsesTheFileMenuManagerAndConnectsItsSignals)
{
    FakeWorld world;
    app::Components& services = world.registry;
    // Only observes the manager, which is created with the window as its parent; the pointer turns
    // null if the manager is destroyed.
    QPointer<FakeFileMenuManager> manager;
    services.FileMenuManager = [&](QMainWindow* parent) {
        manager = new FakeFileMenuManager(parent);
        return manager.data();
    };
    auto window = world.make_window(services);
    ASSERT_TRUE(manager);
    EXPECT_EQ(peek(*window).file_menu_manager(), manager.data());
    EXPECT_EQ(peek(*window).file_menu(), manager->menu);
    EXPECT_EQ(window->menuBar()->actions().first()->menu(), manager->menu);
    EXPECT_TRUE(world.boot.contains(QStringLiteral("MSG: File Menu Manager initialized successfully")));

    core::ConsoleCapture cap;
    const QString other = world.project.file(QStringLiteral("other_project"));
    // Emitting the signal by hand stands for the user opening another project. The path and label
    // are read straight afterwards, so the window must update both before emit returns. The label
    // shows only the last part of the path.
    emit manager->project_changed(other);
    EXPECT_EQ(peek(*window).project_path(), other);
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: other_project"));
    emit manager->save_completed(QStringLiteral("/tmp/x.zepra"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Save completed: /tmp/x.zepra")));
}

TEST(MainWindowConstruction, AFileMenuManagerThatCannotBeMadeIsReportedBootLogFirst)
{
    FakeWorld world;
    app::Components& services = world.registry;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void, which does not fit the factory's type.
    services.FileMenuManager = [](QMainWindow*) -> project::FileMenuManagerInterface* {
        throw std::runtime_error("no config.json");
    };
    QStringList order;
    world.boot_log.error = [&](const QString& t) { order << QStringLiteral("B:") + t; };
    const core::ConsoleSink previous = core::set_console_sink([&](const QString& line) { order << "C:" + line; });
    auto window = world.make_window(services);
    core::set_console_sink(previous);
    const qsizetype boot_at = order.indexOf(QStringLiteral("B:Error initializing FileMenuManager: no config.json"));
    ASSERT_GE(boot_at, 0);
    // value() gives an empty string past the end of the list, so a missing console line fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(order.value(boot_at + 1), QStringLiteral("C:Error initializing FileMenuManager: no config.json"));
    EXPECT_EQ(peek(*window).file_menu_manager(), nullptr);
    // Without a manager the window still has a File menu of its own.
    EXPECT_EQ(peek(*window).file_menu()->title(), QStringLiteral("File"));
}

TEST(MainWindowConstruction, RegistersTheProjectAndReportsTheRegistrySize)
{
    const QString cache = project::registry_path();
    struct Case
    {
        const char* name;
        QByteArray registry; // empty: no file
        bool folder;         // a folder in the file's place: it can be neither read nor replaced
        QString expected;
    };
    // The expected counts include the project being opened: two stored entries plus the current
    // one make 3, and a file without a registry gives 1. With a folder in the file's place, the
    // count is replaced by the read error.
    const std::vector<Case> cases{
        {"two", R"({"project_registry": {"recent_projects": ["/a", "/b"]}})", false,
         "Recent projects cache now contains 3 projects"},
        {"no registry", R"({"version": "1.0"})", false, "Recent projects cache now contains 1 projects"},
        {"folder", "", true, "Could not read cache file for verification: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left either a folder or a file at this path, so both kinds of
        // removal are tried.
        QDir(cache).removeRecursively();
        QFile::remove(cache);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(cache));
        } else {
            core::write_file_atomic(cache, c.registry);
        }
        FakeWorld world;
        app::Components& services = world.registry;
        QPointer<project::ProjectBrowserWidget> browser;
        QObject* browser_parent = nullptr;
        // Passes on the real browser while noting it and its parent, so that its lifetime can be
        // checked after construction.
        services.create_project_browser = [&](QWidget* parent) {
            browser = project::create_project_browser(parent);
            browser_parent = parent;
            return browser.data();
        };
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_EQ(browser_parent, window.get());
        // The browser was a child of the window, which is still alive here, so the pointer is null
        // only if the browser was deleted explicitly and not left to its parent.
        EXPECT_FALSE(browser) << "the browser used for the registry is not left behind";
        if (!c.folder) {
            const core::Json saved = core::read_json_file(cache).value;
            // The current project goes to the front, ahead of stored entries such as "/a". It is
            // saved as a canonical path, while the console line below names the path as it was
            // given.
            EXPECT_EQ(core::to_q(saved["project_registry"]["recent_projects"][0].get<std::string>()),
                      QFileInfo(world.project.path()).canonicalFilePath());
        }
        EXPECT_TRUE(cap.contains(QStringLiteral("Added current project to recent projects: ") + world.project.path()));
        EXPECT_TRUE(cap.contains(c.expected));
        // Holds for the folder case too: an unreadable registry does not keep the construction
        // from completing.
        EXPECT_EQ(world.boot.last(), QStringLiteral("MSG: ZEPRAMainWindow initialization completed successfully"));
    }
    // The registry path is shared by the cases and not tied to a FakeWorld, so it is cleared for
    // whatever runs next, together with the .bak file beside it.
    QDir(cache).removeRecursively();
    QFile::remove(cache);
    QFile::remove(cache + QStringLiteral(".bak"));
}

TEST(MainWindowConstruction, SkipsOrReportsTheRegistrationWhenItCannotHappen)
{
    {
        FakeWorld world;
        app::Components& services = world.registry;
        services.create_project_browser = nullptr;
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_TRUE(cap.contains(QStringLiteral("Could not add current project to recent projects: ")));
        EXPECT_TRUE(world.boot.contains(QStringLiteral(
            "ERR: Could not add current project to recent projects: the project browser is not available")));
    }
    {
        FakeWorld world;
        app::Components& services = world.registry;
        // Set before the window is made, since registration happens during construction. For a
        // project folder that does not exist, the browser is never requested and nothing about
        // recent projects reaches the console.
        world.state.project_path = world.project.file(QStringLiteral("does/not/exist"));
        bool asked = false;
        services.create_project_browser = [&](QWidget* parent) {
            asked = true;
            return project::create_project_browser(parent);
        };
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(cap.contains(QStringLiteral("recent projects")));
    }
}

TEST(MainWindowConstruction, ReportsKeyboardShortcutsByAvailability)
{
    FakeWorld world;
    app::Components& services = world.registry;
    QPointer<QObject> manager;
    // The manager becomes a child of the window, so it goes away with the window at the end of the
    // first block.
    services.setup_keyboard_shortcuts = [&](QMainWindow* window) {
        manager = new QObject(window);
        return manager.data();
    };
    {
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_EQ(peek(*window).keyboard_shortcuts(), manager.data());
        EXPECT_TRUE(cap.contains(QStringLiteral("✓ Keyboard shortcuts manager initialized successfully")));
    }
    // Replaces the factory for the second window only; the first has already been destroyed. The
    // thrown error becomes a warning and a null manager, and the window is still built.
    services.setup_keyboard_shortcuts = [](QMainWindow*) -> QObject* { throw std::runtime_error("bad key"); };
    {
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        EXPECT_EQ(peek(*window).keyboard_shortcuts(), nullptr);
        EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not initialize keyboard shortcuts: bad key")));
    }
}
