#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QTabWidget;
class QWidget;

namespace ui
{
class ProjectPage;
}

namespace app
{

struct Components;
class PageNavigator;
class PageSignals;

// The main window's section filter: the status bar's section combo, the choice saved in the
// project, and the choice sent to the pages (through PageSignals) and to the current page. Owned
// by the window, which outlives it with the registry, the project path, the signals and the tabs
// it is given; GUI thread.
class SectionSelector final : public QObject
{
    Q_OBJECT

public:
    SectionSelector(const Components& registry, const QString& project_path, PageSignals& page_signals,
                    QTabWidget& tabs, const PageNavigator& navigator, QObject* parent);
    Q_DISABLE_COPY_MOVE(SectionSelector)

    // The section combo for the status bar, filled once.
    QComboBox* build_combo(QWidget* parent);
    QComboBox* combo() const { return m_sect_combo; }
    const std::optional<QString>& current_section() const { return m_current_section; }

    void restore_choice();
    void apply_restored_choice();

    void _update_section_combo();
    QStringList _get_current_section_options() const;
    void _connect_section_signals();
    void _update_current_page_section();

public slots:
    void _on_section_changed(const QString& section);
    void refresh_section_filter();
    void check_section_updates();

private:
    void load_section_choice();
    void save_section_choice(const QString& section);
    QStringList section_list_from_db();
    void _connect_page_section_signal(ui::ProjectPage* page, const QString& method_name, const QString& title);

    const Components& m_registry;
    const QString& m_project_path;
    PageSignals& m_signals;
    QTabWidget& m_tabs;
    const PageNavigator& m_navigator;
    QComboBox* m_sect_combo = nullptr;
    std::optional<QString> m_current_section;
};

} // namespace app
