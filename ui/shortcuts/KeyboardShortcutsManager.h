#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMainWindow;
class QShortcut;
class QTabWidget;

namespace ui
{

class ShortcutTarget;

// The registry of the main window's keyboard shortcuts: one QShortcut per registered key on the
// window (window-wide: it fires while the window is active, whichever widget has the focus), the
// action it runs, and a context that follows the window's page tabs. The context only selects
// what get_available_shortcuts lists; every shortcut fires on every tab. The default set (the five
// keys that open the window's menus) is registered at construction; nothing is stored.
// A child of the main window; GUI thread only.
class KeyboardShortcutsManager final : public QObject
{
    Q_OBJECT

public:
    struct ShortcutRecord
    {
        QShortcut* shortcut = nullptr; // a child of the main window
        std::function<void()> callback;
        QString description;
        QString context;
        bool enabled = true;
    };

    struct AvailableShortcut
    {
        QString key;
        QString description;
        QString context;

        bool operator==(const AvailableShortcut&) const = default;
    };

    // Registers the default set on `parent`'s window; the window's operations are reached through
    // its ShortcutTarget interface when it has one.
    explicit KeyboardShortcutsManager(QMainWindow* parent = nullptr);
    ~KeyboardShortcutsManager() override;
    Q_DISABLE_COPY_MOVE(KeyboardShortcutsManager)

    QMainWindow* main_window() const { return m_main_window; }
    const QString& current_context() const { return m_current_context; }

    // ---- the registry ----

    // A second registration of a text makes a second QShortcut; the new record takes the text's
    // place, and the earlier QShortcut keeps its own binding.
    void add_shortcut(const QString& key_sequence, std::function<void()> callback,
                      const QString& description = QString(), const QString& context = QStringLiteral("global"),
                      bool enabled = true);
    void remove_shortcut(const QString& key_sequence);
    void enable_shortcut(const QString& key_sequence);
    void disable_shortcut(const QString& key_sequence);
    void set_context(const QString& context);
    // The enabled shortcuts of "global", then those of the context (the current one by default).
    std::vector<AvailableShortcut> get_available_shortcuts(const std::optional<QString>& context = std::nullopt) const;

    // The key texts in `shortcuts`, in their order; the record of one; the contexts and the keys of one.
    QStringList shortcut_keys() const;
    const ShortcutRecord* shortcut_record(const QString& key_sequence) const;
    QStringList contexts() const;
    QStringList context_keys(const QString& context) const;

    // ---- the default set ----

    void setup_global_shortcuts();
    void setup_navigation_shortcuts();
    void setup_file_shortcuts();
    void setup_edit_shortcuts();

    // ---- the actions ----

    void open_help();
    void refresh_current_page();
    void toggle_fullscreen();
    void open_logs();
    void open_project_settings();
    void switch_to_tab(int index);
    void new_project();
    void open_project();
    void save_project();
    void exit_application();
    void activate_file_menu();
    void activate_project_menu();
    void activate_view_menu();
    void activate_theme_menu();
    void activate_help_menu();
    void copy_selection();
    void paste_content();
    void cut_selection();
    void select_all();
    void delete_selected();
    void edit_selected();
    void export_csv();
    void import_csv();
    void add_new_shot();
    void add_new_take();
    void duplicate_shot();
    void go_to_shot();

    // The modal help dialog with the fixed list of the program's keys; returns once it is closed.
    void show_shortcuts_help();
    // The help dialog's markdown text.
    static QString help_text();

signals:
    void shortcut_activated(const QString& key_sequence, const QString& description);

private:
    using Record = std::shared_ptr<ShortcutRecord>;
    // Keys in the order each was first stored; storing a present key keeps its place.
    using RecordMap = std::vector<std::pair<QString, Record>>;

    struct TableEntry
    {
        const char* key_sequence;
        void (KeyboardShortcutsManager::*action)();
        const char* description;
    };

    void _on_shortcut_activated(const QString& key_sequence, const std::function<void()>& callback,
                                const QString& description);
    void register_table(const std::vector<TableEntry>& table);
    // Calls the window's operation when the window implements the target interface, else falls back.
    void forward(void (ShortcutTarget::*operation)(), const std::function<void()>& fallback = {});
    QTabWidget* tabs() const;

    static void store(RecordMap& map, const QString& key, const Record& record);
    static const Record* find(const RecordMap& map, const QString& key);

    QMainWindow* m_main_window = nullptr;
    ShortcutTarget* m_target = nullptr;
    RecordMap m_shortcuts;
    std::vector<std::pair<QString, RecordMap>> m_context_shortcuts;
    QString m_current_context = QStringLiteral("global");
};

// Creates the window's shortcut manager and lets its context follow the window's page tabs (its
// central QTabWidget, when it has one).
KeyboardShortcutsManager* setup_keyboard_shortcuts(QMainWindow* main_window);

} // namespace ui
