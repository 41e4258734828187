/*
 * Keeps a registry of key sequences and runs an action when one is pressed. The constructor
 * registers the default keys through register_table() and add_shortcut(), which puts a QShortcut
 * on the main window and files one shared record both by key and by context. A press reaches its
 * action through _on_shortcut_activated(), and many actions go on through forward() to the
 * window's ShortcutTarget side. The current context is what get_available_shortcuts() lists when
 * its caller names none; changing it switches no key on or off.
 */
#include "ui/shortcuts/KeyboardShortcutsManager.h"

#include "core/base/error_text.h"
#include "ui/shortcuts/ShortcutTarget.h"
#include "ui/shortcuts/shortcuts_log.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QTabWidget>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace ui
{
// The window need not implement ShortcutTarget: the cast then gives null, as it does for a null
// parent, and forward() uses its fallback. The cast comes before the setup calls because
// setup_file_shortcuts() tests its result.
KeyboardShortcutsManager::KeyboardShortcutsManager(QMainWindow* parent)
    : QObject(parent), m_main_window(parent), m_target(dynamic_cast<ShortcutTarget*>(parent))
{
    setup_global_shortcuts();
    setup_navigation_shortcuts();
    setup_file_shortcuts();
    setup_edit_shortcuts();
    shortcuts_log::info(QStringLiteral("KeyboardShortcutsManager initialized"));
}

KeyboardShortcutsManager::~KeyboardShortcutsManager() = default;

// ---- the registry ----

void KeyboardShortcutsManager::store(RecordMap& map, const QString& key, const Record& record)
{
    // A known key has its record replaced in place and keeps its position; a new key goes to the
    // end. The lists built from the map therefore follow the order of first registration.
    for (auto& entry : map) {
        if (entry.first == key) {
            entry.second = record;
            return;
        }
    }
    map.emplace_back(key, record);
}

// Compares the key text exactly, so "Ctrl+F" and "ctrl+f" are different entries. The result points
// into the map and must be used before the map changes; it is null for an unknown key.
const KeyboardShortcutsManager::Record* KeyboardShortcutsManager::find(const RecordMap& map, const QString& key)
{
    for (const auto& entry : map) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

// A std::exception is logged and goes no further, so one failed entry does not stop the rest of a
// table. The caller gets no result and learns of the failure only from the log.
void KeyboardShortcutsManager::add_shortcut(const QString& key_sequence, std::function<void()> callback,
                                            const QString& description, const QString& context, bool enabled)
{
    try {
        if (!m_main_window) {
            throw std::runtime_error("no main window to put the shortcut on");
        }
        // The window is the parent, so it owns the shortcut, and the key reacts while that window
        // is active.
        auto* shortcut = new QShortcut(QKeySequence(key_sequence), m_main_window);
        shortcut->setEnabled(enabled);
        // Bound now: later changes of the registry do not change what this shortcut runs.
        connect(shortcut, &QShortcut::activated, this, [this, key_sequence, callback, description] {
            _on_shortcut_activated(key_sequence, callback, description);
        });
        // Both maps below hold this same record. A change made through m_shortcuts, such as
        // enable_shortcut(), is thus seen by get_available_shortcuts(), which reads the context
        // maps.
        auto record =
            std::make_shared<ShortcutRecord>(ShortcutRecord{shortcut, callback, description, context, enabled});
        auto map = std::find_if(m_context_shortcuts.begin(), m_context_shortcuts.end(),
                                [&](const auto& entry) { return entry.first == context; });
        // A context gets its map with its first shortcut. The iterator is taken again after the
        // append, since it stood at the end and did not point to the new entry.
        if (map == m_context_shortcuts.end()) {
            m_context_shortcuts.emplace_back(context, RecordMap());
            map = std::prev(m_context_shortcuts.end());
        }
        store(map->second, key_sequence, record);
        store(m_shortcuts, key_sequence, record);
        shortcuts_log::debug(QStringLiteral("Added shortcut: ") + key_sequence + QStringLiteral(" -> ") + description);
    } catch (const std::exception& e) {
        shortcuts_log::error(QStringLiteral("Failed to add shortcut ") + key_sequence + QStringLiteral(": ") +
                             core::error_text(e));
    }
}

// The signal goes out before the action, and also when the callback is empty or then fails.
// Exceptions are caught here because Qt does not support them leaving a slot; the success line is
// logged only when the callback returns normally.
void KeyboardShortcutsManager::_on_shortcut_activated(const QString& key_sequence,
                                                      const std::function<void()>& callback, const QString& description)
{
    emit shortcut_activated(key_sequence, description);
    try {
        if (callback) {
            callback();
        }
        shortcuts_log::debug(QStringLiteral("Shortcut activated: ") + key_sequence + QStringLiteral(" (") +
                             description + QStringLiteral(")"));
    } catch (const std::exception& e) {
        shortcuts_log::error(QStringLiteral("Error executing shortcut ") + key_sequence + QStringLiteral(": ") +
                             core::error_text(e));
    }
}

// Takes the key out of the registry and out of every context that lists it. An unknown key is
// ignored.
void KeyboardShortcutsManager::remove_shortcut(const QString& key_sequence)
{
    const auto found = std::find_if(m_shortcuts.begin(), m_shortcuts.end(),
                                    [&](const auto& entry) { return entry.first == key_sequence; });
    if (found == m_shortcuts.end()) {
        return;
    }
    // This copy keeps the record alive after both maps have dropped it; the last line still needs
    // its QShortcut pointer.
    const Record record = found->second;
    m_shortcuts.erase(found);
    for (auto& [context, map] : m_context_shortcuts) {
        std::erase_if(map, [&](const auto& entry) { return entry.first == key_sequence; });
    }
    // Deletion waits for the event loop, so a callback may remove the very shortcut that is
    // running it.
    record->shortcut->deleteLater();
    shortcuts_log::debug(QStringLiteral("Removed shortcut: ") + key_sequence);
}

// The flag and the QShortcut must change together: the flag decides whether the key is listed as
// available, the QShortcut whether it reacts. An unknown key is ignored.
void KeyboardShortcutsManager::enable_shortcut(const QString& key_sequence)
{
    if (const Record* record = find(m_shortcuts, key_sequence)) {
        (*record)->enabled = true;
        (*record)->shortcut->setEnabled(true);
    }
}

// The record stays registered, so the key remains in shortcut_keys() and can be enabled again,
// unlike after remove_shortcut().
void KeyboardShortcutsManager::disable_shortcut(const QString& key_sequence)
{
    if (const Record* record = find(m_shortcuts, key_sequence)) {
        (*record)->enabled = false;
        (*record)->shortcut->setEnabled(false);
    }
}

void KeyboardShortcutsManager::set_context(const QString& context)
{
    if (context != m_current_context) {
        m_current_context = context;
        shortcuts_log::debug(QStringLiteral("Context changed to: ") + context);
    }
}

// Lists the enabled global shortcuts first, then those of the wanted context. The second pass
// skips global records so that asking for "global" itself does not list them twice: with the five
// menu keys registered and enabled, it gives five entries, not ten. A context without a map adds
// nothing.
std::vector<KeyboardShortcutsManager::AvailableShortcut>
KeyboardShortcutsManager::get_available_shortcuts(const std::optional<QString>& context) const
{
    const QString wanted = context.value_or(m_current_context);
    std::vector<AvailableShortcut> available;
    const auto add = [&](const QString& name, bool skip_global) {
        for (const auto& [ctx, map] : m_context_shortcuts) {
            if (ctx != name) {
                continue;
            }
            for (const auto& [key, record] : map) {
                if (record->enabled && !(skip_global && record->context == QLatin1String("global"))) {
                    available.push_back({key, record->description, record->context});
                }
            }
        }
    };
    add(QStringLiteral("global"), false);
    add(wanted, true);
    return available;
}

QStringList KeyboardShortcutsManager::shortcut_keys() const
{
    QStringList keys;
    for (const auto& entry : m_shortcuts) {
        keys << entry.first;
    }
    return keys;
}

// The manager keeps the record, and the pointer is good only until the key is removed or
// registered again. It is null for an unknown key.
const KeyboardShortcutsManager::ShortcutRecord*
KeyboardShortcutsManager::shortcut_record(const QString& key_sequence) const
{
    const Record* record = find(m_shortcuts, key_sequence);
    return record ? record->get() : nullptr;
}

// Names come in order of first use. A context stays listed after its last shortcut is removed,
// because remove_shortcut() empties its map but keeps the entry.
QStringList KeyboardShortcutsManager::contexts() const
{
    QStringList names;
    for (const auto& entry : m_context_shortcuts) {
        names << entry.first;
    }
    return names;
}

QStringList KeyboardShortcutsManager::context_keys(const QString& context) const
{
    QStringList keys;
    for (const auto& [name, map] : m_context_shortcuts) {
        if (name == context) {
            for (const auto& entry : map) {
                keys << entry.first;
            }
        }
    }
    return keys;
}

// ---- the default set ----

void KeyboardShortcutsManager::register_table(const std::vector<TableEntry>& table)
{
    for (const TableEntry& entry : table) {
        // The member pointer is copied into the lambda and the texts into QStrings, because the
        // table is usually a temporary that is gone once registration ends.
        add_shortcut(
            QString::fromLatin1(entry.key_sequence), [this, action = entry.action] { (this->*action)(); },
            QString::fromLatin1(entry.description), QStringLiteral("global"));
    }
}

void KeyboardShortcutsManager::setup_global_shortcuts()
{
    register_table({});
}

// The page keys Ctrl+1 to Ctrl+8 are the window's own tab actions.
void KeyboardShortcutsManager::setup_navigation_shortcuts() {}

// The five menu keys, on a window that offers the window operations (its File menu manager among
// them, which may be absent).
void KeyboardShortcutsManager::setup_file_shortcuts()
{
    // Without a ShortcutTarget the menu keys would have nothing to open, so none is registered and
    // the keys stay free for the window's other uses.
    if (!m_main_window || !m_target) {
        shortcuts_log::warning(QStringLiteral("File menu manager not available, skipping file shortcuts"));
        return;
    }
    register_table({
        {"Ctrl+F", &KeyboardShortcutsManager::activate_file_menu, "Open File Menu"},
        {"Ctrl+P", &KeyboardShortcutsManager::activate_project_menu, "Open Project Menu"},
        {"Ctrl+V", &KeyboardShortcutsManager::activate_view_menu, "Open View Menu"},
        {"Ctrl+T", &KeyboardShortcutsManager::activate_theme_menu, "Open Theme Menu"},
        {"Ctrl+H", &KeyboardShortcutsManager::activate_help_menu, "Open Help Menu"},
    });
}

void KeyboardShortcutsManager::setup_edit_shortcuts()
{
    register_table({});
}

// ---- the actions ----

void KeyboardShortcutsManager::forward(void (ShortcutTarget::*operation)(), const std::function<void()>& fallback)
{
    // The target takes precedence, and the fallback runs only when there is none, whatever the
    // target's operation does. With neither, the call does nothing.
    if (m_target) {
        (m_target->*operation)();
    } else if (fallback) {
        fallback();
    }
}

// Looked up afresh on each call, so a central widget set later is found. The result is null when
// there is no window or its central widget is not a QTabWidget.
QTabWidget* KeyboardShortcutsManager::tabs() const
{
    return m_main_window ? qobject_cast<QTabWidget*>(m_main_window->centralWidget()) : nullptr;
}

void KeyboardShortcutsManager::open_help()
{
    forward(&ShortcutTarget::open_docs);
}

void KeyboardShortcutsManager::refresh_current_page()
{
    forward(&ShortcutTarget::refresh_all);
}

// Acts on the window directly, so it also works on one that is not a ShortcutTarget.
void KeyboardShortcutsManager::toggle_fullscreen()
{
    if (!m_main_window) {
        return;
    }
    if (m_main_window->isFullScreen()) {
        m_main_window->showNormal();
    } else {
        m_main_window->showFullScreen();
    }
}

void KeyboardShortcutsManager::open_logs()
{
    forward(&ShortcutTarget::show_logs);
}

void KeyboardShortcutsManager::open_project_settings()
{
    forward(&ShortcutTarget::show_project_settings);
}

// The index counts from 0 and one out of range is ignored: with three tabs, 0 to 2 switch, while
// -1 and 3 do nothing.
void KeyboardShortcutsManager::switch_to_tab(int index)
{
    if (QTabWidget* tab_widget = tabs(); tab_widget && index >= 0 && index < tab_widget->count()) {
        tab_widget->setCurrentIndex(index);
    }
}

void KeyboardShortcutsManager::new_project()
{
    forward(&ShortcutTarget::file_new_project);
}

void KeyboardShortcutsManager::open_project()
{
    forward(&ShortcutTarget::file_open_project);
}

void KeyboardShortcutsManager::save_project()
{
    forward(&ShortcutTarget::file_save_project);
}

void KeyboardShortcutsManager::exit_application()
{
    forward(&ShortcutTarget::file_exit);
}

namespace
{

// The returned function keeps only the pointer, so the text must outlive it; the callers pass
// string literals.
std::function<void()> warn(const char* text)
{
    return [text] { shortcuts_log::warning(QString::fromLatin1(text)); };
}

std::function<void()> note(const char* text)
{
    return [text] { shortcuts_log::info(QString::fromLatin1(text)); };
}

} // namespace

// The menu keys are registered only when there is a target, so the warning in these five methods
// appears only when one is called directly on a manager without a target.
void KeyboardShortcutsManager::activate_file_menu()
{
    forward(&ShortcutTarget::activate_file_menu, warn("File menu activation not available"));
}

void KeyboardShortcutsManager::activate_project_menu()
{
    forward(&ShortcutTarget::activate_project_menu, warn("Project menu activation not available"));
}

void KeyboardShortcutsManager::activate_view_menu()
{
    forward(&ShortcutTarget::activate_view_menu, warn("View menu activation not available"));
}

void KeyboardShortcutsManager::activate_theme_menu()
{
    forward(&ShortcutTarget::activate_theme_menu, warn("Theme menu activation not available"));
}

void KeyboardShortcutsManager::activate_help_menu()
{
    forward(&ShortcutTarget::activate_help_menu, warn("Help menu activation not available"));
}

// For this and the following editing actions a missing target is logged as information, not as a
// warning.
void KeyboardShortcutsManager::copy_selection()
{
    forward(&ShortcutTarget::copy_selection, note("Copy shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::paste_content()
{
    forward(&ShortcutTarget::paste_content, note("Paste shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::cut_selection()
{
    forward(&ShortcutTarget::cut_selection, note("Cut shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::select_all()
{
    forward(&ShortcutTarget::select_all, note("Select all shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::delete_selected()
{
    forward(&ShortcutTarget::delete_selected, note("Delete shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::edit_selected()
{
    forward(&ShortcutTarget::edit_selected, note("Edit shortcut activated (implementation needed)"));
}

// Has no fallback, so without a target nothing happens and nothing is logged.
void KeyboardShortcutsManager::export_csv()
{
    forward(&ShortcutTarget::export_csv);
}

void KeyboardShortcutsManager::import_csv()
{
    shortcuts_log::info(QStringLiteral("Import CSV shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::add_new_shot()
{
    shortcuts_log::info(QStringLiteral("Add new shot shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::add_new_take()
{
    shortcuts_log::info(QStringLiteral("Add new take shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::duplicate_shot()
{
    shortcuts_log::info(QStringLiteral("Duplicate shot shortcut activated (implementation needed)"));
}

void KeyboardShortcutsManager::go_to_shot()
{
    shortcuts_log::info(QStringLiteral("Go to shot shortcut activated (implementation needed)"));
}

// ---- set-up ----

KeyboardShortcutsManager* setup_keyboard_shortcuts(QMainWindow* main_window)
{
    // The window becomes the parent and deletes the manager with itself. With a null window the
    // manager has no parent and the caller must delete it.
    auto* manager = new KeyboardShortcutsManager(main_window);
    // The tab widget must already be the central widget at this point; one set later is not
    // connected.
    if (QTabWidget* tabs = main_window ? qobject_cast<QTabWidget*>(main_window->centralWidget()) : nullptr) {
        // The context takes the tab's text as its name, so shortcuts meant for a tab must be
        // registered under exactly that text. It is first set when the current tab changes, not
        // here. Naming the manager as receiver ends the connection when either object goes.
        QObject::connect(tabs, &QTabWidget::currentChanged, manager,
                         [manager, tabs](int index) { manager->set_context(tabs->tabText(index)); });
    }
    shortcuts_log::info(QStringLiteral("Keyboard shortcuts setup completed"));
    return manager;
}

} // namespace ui
