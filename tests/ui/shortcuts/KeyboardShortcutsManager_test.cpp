/*
 * Drives the shortcut registry against a window double that writes down the name of each operation
 * it receives, so a test can tell which operation an action reached and when it ran. Log lines are
 * captured and mostly compared as whole lists, which makes their wording and order part of the
 * tested contract. Registration is checked from two sides, the manager's own lists and the
 * QShortcut objects on the window, because the two differ after a second registration. The help
 * dialog is modal, so its checks are handed over as a callback before the call that opens it.
 */
#include "ui/shortcuts/KeyboardShortcutsManager.h"

#include "ui/shortcuts/ShortcutTarget.h"
#include "ui/shortcuts/shortcuts_log.h"

#include "tests/support/DialogRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using ui::KeyboardShortcutsManager;
namespace slog = ui::shortcuts_log;

namespace
{

// A main window with three page tabs that records the operations the shortcut actions call.
class FakeWindow final : public QMainWindow, public ui::ShortcutTarget
{
public:
    // The titles are test data as well: the manager names its context after the current tab, so
    // "Unused" and "Logs" come back below as context names. Three tabs make 0 to 2 the valid
    // indexes.
    FakeWindow()
    {
        auto* tabs = new QTabWidget(this);
        for (const char* title : {"Shots", "Unused", "Logs"}) {
            tabs->addTab(new QLabel(QString::fromLatin1(title)), QString::fromLatin1(title));
        }
        setCentralWidget(tabs);
    }
    // Not null as long as nobody replaces the central widget set in the constructor.
    QTabWidget* tabs() const { return qobject_cast<QTabWidget*>(centralWidget()); }

    // Names in the order of the calls. Tests clear it before an action, so equality with a list of
    // one name also proves that nothing else was called.
    QStringList calls;

    // Each override records exactly its own name; the forwarding table further down compares
    // against these texts, so a renamed operation has to change in both places.
    void activate_file_menu() override { calls << QStringLiteral("activate_file_menu"); }
    void activate_project_menu() override { calls << QStringLiteral("activate_project_menu"); }
    void activate_view_menu() override { calls << QStringLiteral("activate_view_menu"); }
    void activate_theme_menu() override { calls << QStringLiteral("activate_theme_menu"); }
    void activate_help_menu() override { calls << QStringLiteral("activate_help_menu"); }
    void copy_selection() override { calls << QStringLiteral("copy_selection"); }
    void paste_content() override { calls << QStringLiteral("paste_content"); }
    void cut_selection() override { calls << QStringLiteral("cut_selection"); }
    void select_all() override { calls << QStringLiteral("select_all"); }
    void delete_selected() override { calls << QStringLiteral("delete_selected"); }
    void edit_selected() override { calls << QStringLiteral("edit_selected"); }
    void refresh_all() override { calls << QStringLiteral("refresh_all"); }
    void show_logs() override { calls << QStringLiteral("show_logs"); }
    void show_project_settings() override { calls << QStringLiteral("show_project_settings"); }
    void export_csv() override { calls << QStringLiteral("export_csv"); }
    void open_docs() override { calls << QStringLiteral("open_docs"); }
    void file_new_project() override { calls << QStringLiteral("file_new_project"); }
    void file_open_project() override { calls << QStringLiteral("file_open_project"); }
    void file_save_project() override { calls << QStringLiteral("file_save_project"); }
    void file_exit() override { calls << QStringLiteral("file_exit"); }
};

// The order is that of registration, and the comparisons with this list depend on it.
const QStringList MENU_KEYS = {"Ctrl+F", "Ctrl+P", "Ctrl+V", "Ctrl+T", "Ctrl+H"};

// Keeps the order of the entries and drops description and context, so a disabled key shows up as
// a gap in the result.
QStringList keys_of(const std::vector<KeyboardShortcutsManager::AvailableShortcut>& entries)
{
    QStringList keys;
    for (const auto& entry : entries) {
        keys << entry.key;
    }
    return keys;
}

// Searches the window's whole object tree instead of asking the manager, so it also finds a
// QShortcut that the manager no longer lists.
int shortcuts_on(const QWidget& window, const QString& key)
{
    int count = 0;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        // Compared as key sequences, not as text: "ctrl+v" and "Ctrl+V" parse to the same sequence
        // and would both count.
        count += shortcut->key() == QKeySequence(key) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ShortcutRegistry, AWindowWithItsOperationsGetsTheFiveMenuKeysInOrder)
{
    FakeWindow window;
    // Has to exist before the setup call, because the lines written during registration are
    // checked at the end.
    slog::Capture log;
    auto* manager = ui::setup_keyboard_shortcuts(&window);
    // The window owns the manager through the parent link, so the plain pointer needs no delete
    // and must not outlive the window.
    EXPECT_EQ(manager->parent(), &window);
    EXPECT_EQ(manager->shortcut_keys(), MENU_KEYS);
    EXPECT_EQ(manager->contexts(), QStringList{"global"});
    EXPECT_EQ(manager->current_context(), QStringLiteral("global"));
    const std::vector<KeyboardShortcutsManager::AvailableShortcut> expected = {
        {"Ctrl+F", "Open File Menu", "global"},
        {"Ctrl+P", "Open Project Menu", "global"},
        {"Ctrl+V", "Open View Menu", "global"},
        {"Ctrl+T", "Open Theme Menu", "global"},
        {"Ctrl+H", "Open Help Menu", "global"}};
    EXPECT_EQ(manager->get_available_shortcuts(), expected);
    // With "global" as the current context, asking without an argument and asking for "global" by
    // name give the same list.
    EXPECT_EQ(manager->get_available_shortcuts(QStringLiteral("global")), expected);
    for (const QString& key : MENU_KEYS) {
        SCOPED_TRACE(key.toStdString());
        const auto* record = manager->shortcut_record(key);
        // Stops the test on an unknown key, as the lines below dereference the record.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->shortcut->parent(), &window);
        EXPECT_EQ(record->shortcut->key(), QKeySequence(key));
        EXPECT_EQ(record->shortcut->context(), Qt::WindowShortcut);
        // The enabled state is held twice, in the QShortcut and in the record, and both must start
        // as true.
        EXPECT_TRUE(record->shortcut->isEnabled() && record->enabled);
    }
    // Only the first line and the last two are pinned, so the lines of the other four keys are
    // left open here.
    EXPECT_EQ(log.lines().first(), QStringLiteral("DEBUG - Added shortcut: Ctrl+F -> Open File Menu"));
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2), (QStringList{"INFO - KeyboardShortcutsManager initialized",
                                                                    "INFO - Keyboard shortcuts setup completed"}));
}

TEST(ShortcutRegistry, WithoutTheWindowsOperationsNothingIsRegisteredAndTheActionsFallBack)
{
    QMainWindow plain;
    // The cast gives both list elements the same type; a bare nullptr next to &plain would leave
    // the type of the list undeducible.
    for (QMainWindow* window : {static_cast<QMainWindow*>(nullptr), &plain}) {
        SCOPED_TRACE(window ? "a plain window" : "no window");
        slog::Capture log;
        KeyboardShortcutsManager manager(window);
        EXPECT_TRUE(manager.shortcut_keys().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("WARNING - File menu manager not available, skipping file shortcuts")));
        // Drops the warnings of the constructor, so that the full comparison below covers the
        // actions alone.
        log.clear();
        manager.activate_file_menu();
        manager.activate_help_menu();
        manager.copy_selection();
        manager.select_all();
        manager.open_help();
        manager.refresh_current_page();
        manager.new_project();
        manager.exit_application();
        manager.switch_to_tab(0);
        manager.import_csv();
        manager.go_to_shot();
        // Eleven calls leave six lines: help, refresh, new project, exit and the tab switch do
        // nothing and log nothing when the window lacks the operations or the tabs.
        EXPECT_EQ(log.lines(), (QStringList{"WARNING - File menu activation not available",
                                            "WARNING - Help menu activation not available",
                                            "INFO - Copy shortcut activated (implementation needed)",
                                            "INFO - Select all shortcut activated (implementation needed)",
                                            "INFO - Import CSV shortcut activated (implementation needed)",
                                            "INFO - Go to shot shortcut activated (implementation needed)"}));
    }
}

TEST(ShortcutRegistry, ActionsForwardToTheWindowsOperations)
{
    FakeWindow window;
    KeyboardShortcutsManager manager(&window);
    // Pointers to members let one loop run all rows. The names on the two sides often differ, for
    // example open_help reaches open_docs and exit_application reaches file_exit.
    const std::pair<void (KeyboardShortcutsManager::*)(), const char*> actions[] = {
        {&KeyboardShortcutsManager::open_help, "open_docs"},
        {&KeyboardShortcutsManager::refresh_current_page, "refresh_all"},
        {&KeyboardShortcutsManager::open_logs, "show_logs"},
        {&KeyboardShortcutsManager::open_project_settings, "show_project_settings"},
        {&KeyboardShortcutsManager::new_project, "file_new_project"},
        {&KeyboardShortcutsManager::open_project, "file_open_project"},
        {&KeyboardShortcutsManager::save_project, "file_save_project"},
        {&KeyboardShortcutsManager::exit_application, "file_exit"},
        {&KeyboardShortcutsManager::activate_project_menu, "activate_project_menu"},
        {&KeyboardShortcutsManager::activate_view_menu, "activate_view_menu"},
        {&KeyboardShortcutsManager::activate_theme_menu, "activate_theme_menu"},
        {&KeyboardShortcutsManager::paste_content, "paste_content"},
        {&KeyboardShortcutsManager::cut_selection, "cut_selection"},
        {&KeyboardShortcutsManager::delete_selected, "delete_selected"},
        {&KeyboardShortcutsManager::edit_selected, "edit_selected"},
        {&KeyboardShortcutsManager::export_csv, "export_csv"},
    };
    for (const auto& [action, call] : actions) {
        SCOPED_TRACE(call);
        // Without this the list would grow from row to row and the comparison with a single name
        // would fail from the second row on.
        window.calls.clear();
        (manager.*action)();
        EXPECT_EQ(window.calls, QStringList{QString::fromLatin1(call)});
    }
    // These five only log, also on a window that has operations of the same names.
    slog::Capture log;
    window.calls.clear();
    manager.import_csv();
    manager.add_new_shot();
    manager.add_new_take();
    manager.duplicate_shot();
    manager.go_to_shot();
    EXPECT_TRUE(window.calls.isEmpty());
    // The number of lines is checked, not their wording.
    EXPECT_EQ(log.lines().size(), 5);
}

TEST(ShortcutRegistry, TabsAndFullScreenAreTheWindowsOwn)
{
    FakeWindow window;
    KeyboardShortcutsManager manager(&window);
    // Starts on the middle tab so that clamping would be noticed: -1 pulled into range would
    // select tab 0, and 3 would select tab 2. Both must be ignored instead.
    window.tabs()->setCurrentIndex(1);
    manager.switch_to_tab(-1);
    manager.switch_to_tab(3);
    EXPECT_EQ(window.tabs()->currentIndex(), 1);
    manager.switch_to_tab(0);
    EXPECT_EQ(window.tabs()->currentIndex(), 0);

    window.show();
    manager.toggle_fullscreen();
    EXPECT_TRUE(window.isFullScreen());
    manager.toggle_fullscreen();
    EXPECT_FALSE(window.isFullScreen());
}

TEST(ShortcutRegistry, APressAnnouncesTheShortcutThenRunsItsAction)
{
    FakeWindow window;
    auto* manager = ui::setup_keyboard_shortcuts(&window);
    window.show();
    // A shortcut with window context fires only while its window is active, so the key presses
    // below would be lost without the activation and the wait for it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList order;
    QObject::connect(
        manager, &KeyboardShortcutsManager::shortcut_activated,
        [&](const QString& key, const QString& description) { order << key + QStringLiteral(" ") + description; });
    // Slots run in the order they were connected, so this one adds the calls made so far right
    // after the key text. Before the action that list is empty and adds nothing; had the action
    // run first, order would hold a second entry, "activate_file_menu".
    QObject::connect(manager, &KeyboardShortcutsManager::shortcut_activated, [&] { order << window.calls; });
    // Goes through Qt's own key handling, so the link from QShortcut to action is tested too,
    // unlike a direct call of the action.
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(window.calls, QStringList{"activate_file_menu"});
    EXPECT_EQ(order, QStringList{"Ctrl+F Open File Menu"}); // the action had not run when the signal went out

    // Every key fires on every tab; the context only follows the tab titles.
    window.tabs()->setCurrentIndex(1);
    // The context takes the tab title even though no shortcut was registered under that name; the
    // global keys remain available in it.
    EXPECT_EQ(manager->current_context(), QStringLiteral("Unused"));
    EXPECT_EQ(keys_of(manager->get_available_shortcuts()), MENU_KEYS);
    window.calls.clear();
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_EQ(window.calls, QStringList{"activate_help_menu"});
}

TEST(ShortcutRegistry, AFailingActionIsLoggedAndRunsAgainOnTheNextPress)
{
    FakeWindow window;
    KeyboardShortcutsManager manager(&window);
    int runs = 0;
    // The count goes up before the throw, so it proves that the action was entered. The exception
    // must be caught in the manager, because Qt does not support exceptions that leave a slot.
    manager.add_shortcut(QStringLiteral("Ctrl+J"), [&] {
        ++runs;
        throw std::runtime_error("boom");
    });
    QSignalSpy announced(&manager, &KeyboardShortcutsManager::shortcut_activated);
    slog::Capture log;
    for (int press = 0; press < 2; ++press) {
        // Emitting the signal directly replaces a key press, so the window need not be shown or
        // active.
        emit manager.shortcut_record(QStringLiteral("Ctrl+J"))->shortcut->activated();
    }
    EXPECT_EQ(runs, 2);
    // The announcement goes out before the action runs, so a failing action is announced like any
    // other.
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(log.lines(), (QStringList{"ERROR - Error executing shortcut Ctrl+J: boom",
                                        "ERROR - Error executing shortcut Ctrl+J: boom"}));
}

TEST(ShortcutRegistry, EnableDisableRemoveAndReAddKeepTheOrderRules)
{
    FakeWindow window;
    KeyboardShortcutsManager manager(&window);
    slog::Capture log;
    manager.disable_shortcut(QStringLiteral("Ctrl+P"));
    // Disabling hides the key from the available list but keeps its record, which the next line
    // reads. That is why enabling brings it back to second place and not to the end.
    EXPECT_EQ(keys_of(manager.get_available_shortcuts()), (QStringList{"Ctrl+F", "Ctrl+V", "Ctrl+T", "Ctrl+H"}));
    EXPECT_FALSE(manager.shortcut_record(QStringLiteral("Ctrl+P"))->shortcut->isEnabled());
    manager.enable_shortcut(QStringLiteral("Ctrl+P"));
    EXPECT_EQ(keys_of(manager.get_available_shortcuts()), MENU_KEYS);

    manager.remove_shortcut(QStringLiteral("Ctrl+F"));
    EXPECT_FALSE(manager.shortcut_keys().contains(QStringLiteral("Ctrl+F")));
    EXPECT_FALSE(manager.context_keys(QStringLiteral("global")).contains(QStringLiteral("Ctrl+F")));
    // Carries out pending deleteLater calls, since no event loop runs here to do it. A QShortcut
    // released that way would otherwise still be a child of the window when it is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shortcuts_on(window, QStringLiteral("Ctrl+F")), 0);
    manager.add_shortcut(
        QStringLiteral("Ctrl+F"), [] {}, QString());
    // Removal forgets the position, so the key returns at the end: P, V, T, H, F.
    EXPECT_EQ(manager.shortcut_keys().last(), QStringLiteral("Ctrl+F"));

    // Unknown texts change nothing and say nothing; so does the current context.
    manager.remove_shortcut(QStringLiteral("Ctrl+Z"));
    manager.enable_shortcut(QStringLiteral("Ctrl+Z"));
    // The key is registered as "Ctrl+F"; the lower-case spelling finds no record, so nothing is
    // disabled.
    manager.disable_shortcut(QStringLiteral("ctrl+f"));
    manager.set_context(QStringLiteral("global"));
    manager.set_context(QStringLiteral("Logs"));
    // The capture began before the first disable call, so this also proves that enabling and
    // disabling write no line. The empty description leaves the second line ending in "-> ".
    EXPECT_EQ(log.lines(), (QStringList{"DEBUG - Removed shortcut: Ctrl+F", "DEBUG - Added shortcut: Ctrl+F -> ",
                                        "DEBUG - Context changed to: Logs"}));

    // A second registration takes the older one's place; both QShortcuts stay on the window.
    manager.add_shortcut(
        QStringLiteral("Ctrl+V"), [] {}, QStringLiteral("again"));
    // The order before was P, V, T, H, F, so index 1 is the old place of V. Unlike removing and
    // adding again, registering over a key keeps its position.
    EXPECT_EQ(manager.shortcut_keys().indexOf(QStringLiteral("Ctrl+V")), 1);
    EXPECT_EQ(manager.shortcut_record(QStringLiteral("Ctrl+V"))->description, QStringLiteral("again"));
    // The manager lists one record for the key while the window still holds the older QShortcut
    // beside the new one.
    EXPECT_EQ(shortcuts_on(window, QStringLiteral("Ctrl+V")), 2);
    // Texts are compared as written.
    manager.add_shortcut(QStringLiteral("ctrl+v"), [] {});
    // Five keys were registered, and the lower-case text counts as a sixth, although it parses to
    // the same key sequence.
    EXPECT_EQ(manager.shortcut_keys().size(), 6);

    // A context of its own is listed after the global ones; its map stays when emptied.
    manager.add_shortcut(
        QStringLiteral("Ctrl+L"), [] {}, QStringLiteral("Look"), QStringLiteral("Logs"));
    // Visible without naming a context because "Logs" was made the current one above.
    EXPECT_EQ(manager.get_available_shortcuts().back(),
              (KeyboardShortcutsManager::AvailableShortcut{"Ctrl+L", "Look", "Logs"}));
    manager.remove_shortcut(QStringLiteral("Ctrl+L"));
    EXPECT_TRUE(manager.contexts().contains(QStringLiteral("Logs")));
    EXPECT_TRUE(manager.context_keys(QStringLiteral("Logs")).isEmpty());
}

TEST(ShortcutHelp, ShowsTheFixedTextModallyAndLogsOnlyAfterItClosed)
{
    FakeWindow window;
    KeyboardShortcutsManager manager(&window);
    // The help text is fixed and not built from the registry: the disabled Ctrl+F must still be
    // listed in it, as checked below.
    manager.disable_shortcut(QStringLiteral("Ctrl+F"));
    testing_support::DialogRecorder rec;
    slog::Capture log;
    for (int round = 0; round < 2; ++round) {
        // Must be handed over before show_shortcuts_help, which does not return until the dialog
        // is closed; the callback runs while it is open.
        rec.answer_dialog([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Keyboard Shortcuts"));
            EXPECT_EQ(dialog.size(), QSize(600, 400));
            EXPECT_EQ(dialog.parentWidget(), &window);
            auto* text = dialog.findChild<QTextEdit*>(QStringLiteral("help_text"));
            EXPECT_TRUE(text->isReadOnly());
            EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("ZEPRA Keyboard Shortcuts")));
            // In round 0 the log is empty, in round 1 it holds the line of round 0, so the line is
            // written after the dialog closes.
            EXPECT_EQ(log.lines().size(), round); // nothing of this round yet
            // Closes the dialog through its own button, which sets the result that the callback
            // passes back.
            dialog.findChild<QPushButton*>(QStringLiteral("close_button"))->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            return dialog.result();
        });
        manager.show_shortcuts_help();
    }
    EXPECT_EQ(log.lines(), (QStringList{"INFO - Showing keyboard shortcuts help popup",
                                        "INFO - Showing keyboard shortcuts help popup"}));
    const QString help = KeyboardShortcutsManager::help_text();
    EXPECT_TRUE(help.startsWith(QStringLiteral("# ZEPRA Keyboard Shortcuts\n\n## Navigation (8 shortcuts)\n\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("**Ctrl+F** - Open File Menu\n\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("**Ctrl+V** - Open View Menu\n\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("**Ctrl+Q** - Exit Application\n\n\n## View Operations (2 shortcuts)")));
    // Ctrl+V stands in the text twice, for the View menu and for Paste, though the registry sets
    // up just the menu.
    EXPECT_TRUE(help.contains(QStringLiteral("**Ctrl+V** - Paste\n\n")));
    EXPECT_TRUE(
        help.endsWith(QStringLiteral("**Delete** - Delete selected item\n\n**Enter** - Edit selected item\n\n")));
    // Each entry wraps its key in a pair of ** marks, so 60 marks mean 30 entries. An added entry
    // changes this number.
    EXPECT_EQ(help.count(QStringLiteral("**")), 2 * 30);

    // A manager built without a window must still show the dialog, then without a parent, and must
    // cope with a rejected one.
    KeyboardShortcutsManager alone;
    rec.answer_dialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        return int(QDialog::Rejected);
    });
    alone.show_shortcuts_help();
}
