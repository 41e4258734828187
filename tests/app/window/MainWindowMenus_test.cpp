/*
 * Builds main windows from a FakeWorld and drives their menus, shortcuts and menu commands,
 * checking what becomes visible and what is printed. The parts a window needs while it is built
 * come from factories in world.registry, so a test swaps those before make_window. peek then gives
 * access to the window's own menus, tabs and managers. Console captures, dialog recorders and
 * signal spies count from the moment they are created, so they stand after the set-up and directly
 * before the action they watch.
 */
#include "tests/app/window/window_fixture.h"

#include "core/base/console.h"
#include "tests/support/DialogRecorder.h"
#include "ui/shortcuts/KeyboardShortcutsManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace window_test;

namespace
{

// Writes a separator as "-", so one list comparison checks the texts, their order and the places
// of the separators together.
QStringList entry_texts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

// Whole lists are compared, so an extra, missing or moved entry fails. The shortcuts are then read
// by position, which is sound only once the lists have matched.
TEST(MainWindowMenus, BuildsFiveMenusWithTheirEntriesInOrder)
{
    FakeWorld world;
    auto window = world.make_window();
    QStringList titles;
    for (QAction* action : window->menuBar()->actions()) {
        titles << action->menu()->title();
    }
    EXPECT_EQ(titles, (QStringList{"File", "Project", "View", "Theme", "Help"}));
    // The first and last menus of the bar must be the very objects the window holds, not just
    // menus with the same title, because the activate commands work on the held ones.
    EXPECT_EQ(window->menuBar()->actions()[0]->menu(), peek(*window).file_menu());
    EXPECT_EQ(window->menuBar()->actions()[4]->menu(), peek(*window).help_menu());
    EXPECT_EQ(entry_texts(peek(*window).file_menu()), (QStringList{"Export CSV...", "-", "Exit"}));
    // The part after the tab character is display text: Qt draws it in the shortcut column without
    // binding a key. The next test counts the real bindings of Ctrl+6 and Ctrl+7.
    EXPECT_EQ(entry_texts(peek(*window).project_menu()),
              (QStringList{"Project Locations", "-", "Project Settings...\tCtrl+6", "Keyboard Shortcuts...",
                           "Logs...\tCtrl+7"}));
    // Separators count as actions: Project Locations is 0, the separator 1, Project Settings 2 and
    // Keyboard Shortcuts 3.
    EXPECT_EQ(peek(*window).project_menu()->actions()[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(entry_texts(peek(*window).view_menu()), (QStringList{"Refresh All", "Full Screen"}));
    EXPECT_EQ(peek(*window).view_menu()->actions()[0]->shortcut(), QKeySequence(QStringLiteral("F5")));
    EXPECT_EQ(peek(*window).view_menu()->actions()[1]->shortcut(), QKeySequence(QStringLiteral("F11")));
    EXPECT_EQ(entry_texts(peek(*window).theme_menu()), QStringList{"Theme Settings..."});
    EXPECT_EQ(entry_texts(peek(*window).help_menu()), (QStringList{"Documentation", "About ZEPRA"}));
    EXPECT_EQ(peek(*window).help_menu()->actions()[0]->shortcut(), QKeySequence(QStringLiteral("F1")));
}

TEST(MainWindowMenus, CtrlSixAndSevenSwitchThePageOnceThroughOneBinding)
{
    FakeWorld world;
    // The real shortcut manager has to be in place before the window is built; with the fixture's
    // default the window has none.
    world.registry.setup_keyboard_shortcuts = [](QMainWindow* main_window) -> QObject* {
        return ui::setup_keyboard_shortcuts(main_window);
    };
    auto window = world.make_window();
    ASSERT_NE(qobject_cast<ui::KeyboardShortcutsManager*>(peek(*window).keyboard_shortcuts()), nullptr);
    window->show();
    // Window shortcuts fire only in the active window, so activation is awaited before any key is
    // sent.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const auto& [key, title] : {std::pair{"Ctrl+6", "Settings"}, std::pair{"Ctrl+7", "Logs"}}) {
        SCOPED_TRACE(key);
        int bindings = 0;
        for (QAction* action : window->findChildren<QAction*>()) {
            bindings += action->shortcuts().contains(QKeySequence(QString::fromLatin1(key))) ? 1 : 0;
        }
        EXPECT_EQ(bindings, 1);
        // Going back to the first tab before the spy exists keeps this change out of the count. It
        // also makes sure that the key press has a change to cause, as currentChanged is not
        // emitted for the tab that is already current.
        peek(*window).tabs()->setCurrentIndex(0);
        QSignalSpy changes(peek(*window).tabs(), &QTabWidget::currentChanged);
        QTest::keySequence(window.get(), QKeySequence(QString::fromLatin1(key)));
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QString::fromLatin1(title));
    }
    // The shortcut manager's five keys are on no action (a QShortcut and a QAction on one key are
    // ambiguous and neither fires), and each press opens its menu once.
    const std::pair<const char*, QMenu*> menu_keys[] = {{"Ctrl+F", peek(*window).file_menu()},
                                                        {"Ctrl+P", peek(*window).project_menu()},
                                                        {"Ctrl+V", peek(*window).view_menu()},
                                                        {"Ctrl+T", peek(*window).theme_menu()},
                                                        {"Ctrl+H", peek(*window).help_menu()}};
    // These keys are the reverse of the two above: no action may hold them and exactly one
    // QShortcut must.
    for (const auto& [key, menu] : menu_keys) {
        SCOPED_TRACE(key);
        const QKeySequence sequence(QString::fromLatin1(key));
        int on_actions = 0;
        for (QAction* action : window->findChildren<QAction*>()) {
            on_actions += action->shortcuts().contains(sequence) ? 1 : 0;
        }
        EXPECT_EQ(on_actions, 0);
        int shortcuts = 0;
        for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            shortcuts += shortcut->key() == sequence ? 1 : 0;
        }
        EXPECT_EQ(shortcuts, 1);
        QSignalSpy shown(menu, &QMenu::aboutToShow);
        QTest::keySequence(window.get(), sequence);
        EXPECT_EQ(shown.count(), 1);
        EXPECT_TRUE(menu->isVisible());
        // An open popup menu takes the keyboard input, so it is closed before the next key goes to
        // the window.
        menu->close();
    }
}

// Runs once without and once with a file menu manager. Without one the four project commands must
// do nothing and print nothing; with one they must arrive there as four calls, in the order they
// were made.
TEST(MainWindowMenus, TheShortcutManagerReachesTheWindowAndItsFileMenuManagerDirectly)
{
    for (const bool with_file_menu : {false, true}) {
        SCOPED_TRACE(with_file_menu);
        FakeWorld world;
        world.registry.setup_keyboard_shortcuts = [](QMainWindow* main_window) -> QObject* {
            return ui::setup_keyboard_shortcuts(main_window);
        };
        // A QPointer turns null when its object is destroyed, so the later check shows both that
        // the factory ran and that the manager is still alive.
        QPointer<FakeFileMenuManager> file_menu;
        if (with_file_menu) {
            world.registry.FileMenuManager = [&](QMainWindow* parent) {
                file_menu = new FakeFileMenuManager(parent);
                return file_menu.data();
            };
        }
        auto window = world.make_window();
        auto* manager = qobject_cast<ui::KeyboardShortcutsManager*>(peek(*window).keyboard_shortcuts());
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->shortcut_keys().size(), 5);
        core::ConsoleCapture cap;
        manager->new_project();
        manager->open_project();
        manager->save_project();
        manager->exit_application();
        EXPECT_TRUE(cap.lines().isEmpty());
        if (with_file_menu) {
            ASSERT_TRUE(file_menu);
            EXPECT_EQ(file_menu->calls,
                      (QStringList{"on_new_project", "on_open_project", "on_save_project", "on_exit"}));
        }
        // The logs command goes to the window and not to the file menu manager, so it is expected
        // to work in both rounds.
        manager->open_logs();
        EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Logs"));

        testing_support::DialogRecorder rec;
        window->show_keyboard_shortcuts();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Keyboard Shortcuts"));
    }
}

TEST(MainWindowMenus, ProjectEntriesFindTheirPageWhereverItsTabIs)
{
    FakeWorld world;
    auto window = world.make_window();
    // Logs starts at index 6. Moving it in the tab bar moves its page too, so a handler that
    // relied on a fixed index would bring another page forward.
    peek(*window).tabs()->tabBar()->moveTab(6, 1);
    core::ConsoleCapture cap;
    window->show_logs();
    EXPECT_EQ(peek(*window).tabs()->currentIndex(), 1);
    EXPECT_TRUE(cap.contains(QStringLiteral("Show logs page")));
    // The page is the Settings row's own, whatever its tab shows.
    const int settings = tab_index(*window, QStringLiteral("Settings"));
    // The index is looked up before the renaming, since the lookup goes by the title that is about
    // to change.
    peek(*window).tabs()->setTabText(settings, QStringLiteral("Config"));
    window->show_project_settings();
    EXPECT_EQ(peek(*window).tabs()->currentIndex(), settings);
    EXPECT_TRUE(cap.contains(QStringLiteral("Show project settings")));
}

// The printed lines are compared as a whole list, so their order counts and no other line may
// appear. The last one comes from a window built without a shortcut manager.
TEST(MainWindowMenus, ConsoleCommandsNameTheCurrentTab)
{
    FakeWorld world;
    auto window = world.make_window();
    peek(*window).tabs()->setCurrentIndex(tab_index(*window, QStringLiteral("Assets")));
    core::ConsoleCapture cap;
    window->refresh_all();
    window->copy_selection();
    window->select_all();
    window->add_new_shot();
    window->show_keyboard_shortcuts();
    EXPECT_EQ(cap.lines(),
              (QStringList{"Refresh all pages", "Refreshing current tab: Assets",
                           "Copy shortcut activated on Assets tab", "Select All shortcut activated on Assets tab",
                           "Add New Shot shortcut activated", "Keyboard shortcuts not available"}));
    // With no current tab the title is empty.
    peek(*window).tabs()->clear();
    core::ConsoleCapture empty;
    window->refresh_all();
    window->copy_selection();
    // Without a tab, refresh_all leaves out its second line, while the copy message keeps its form
    // around an empty title, hence the two spaces before "tab".
    EXPECT_EQ(empty.lines(), (QStringList{"Refresh all pages", "Copy shortcut activated on  tab"}));
}

TEST(MainWindowMenus, FullScreenTogglesBackToNormal)
{
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    window->toggle_fullscreen();
    EXPECT_TRUE(window->isFullScreen());
    window->toggle_fullscreen();
    EXPECT_FALSE(window->isFullScreen());
}

// The exception must not leave the command: its text ends up both in an error box and on the
// console, each with its own prefix.
TEST(MainWindowMenus, AThemeSettingsDialogThatFailsGivesAnErrorBox)
{
    FakeWorld world;
    app::Components& services = world.registry;
    services.show_theme_settings_dialog = [](ui::QtMaterialThemeManager*, QWidget*) {
        throw std::runtime_error("no themes");
    };
    auto window = world.make_window(services);
    testing_support::DialogRecorder rec;
    core::ConsoleCapture cap;
    window->show_theme_settings();
    ASSERT_EQ(rec.requests().size(), 1);
    EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Failed to open theme settings: no themes"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error showing theme settings: no themes")));
}

TEST(MainWindowMenus, ExitOfTheOwnFileMenuClosesThroughTheCloseHandling)
{
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    // Calls recorded while the window was built and shown are dropped, so the two found below come
    // from the closing.
    world.calls.clear();
    peek(*window).file_menu()->actions().last()->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(world.calls.contains(QStringLiteral("sync")));
    EXPECT_TRUE(world.calls.contains(QStringLiteral("remove_lock")));
}

TEST(MenuActivation, PopsTheMenuUpOverItsTitle)
{
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    // The expected position is in screen coordinates, so the window has to be on screen before it
    // is compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activate_help_menu();
    QMenu* help = peek(*window).help_menu();
    EXPECT_TRUE(help->isVisible());
    QAction* title = window->menuBar()->actions().last();
    EXPECT_EQ(help->pos(), window->menuBar()->mapToGlobal(window->menuBar()->actionGeometry(title).topLeft()));
    help->close();
}

// A null menu gives only a console line. A menu that exists but has no title in the bar has no
// place to pop up at, so its action is triggered and the menu stays closed.
TEST(MenuActivation, AMissingMenuIsReportedAndAMenuOutsideTheBarTriggersItsAction)
{
    FakeWorld world;
    auto window = world.make_window();
    peek(*window).set_theme_menu(nullptr);
    core::ConsoleCapture cap;
    window->activate_theme_menu();
    EXPECT_EQ(cap.lines(), QStringList{"Theme menu not available"});

    QMenu loose(QStringLiteral("Loose"));
    peek(*window).set_theme_menu(&loose);
    QSignalSpy triggered(loose.menuAction(), &QAction::triggered);
    window->activate_theme_menu();
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(loose.isVisible());
}
