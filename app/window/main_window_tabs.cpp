// The page tabs, the page builders, the error page and cross-page navigation to a shot.

#include "app/window/main_window.h"
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "ui/logs/LogsPage.h"
#include "ui/pages/ProjectPage.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <exception>
#include <stdexcept>
#include <string>

namespace app
{
namespace
{

const QString ALL_SECTIONS = QStringLiteral("All Sections");

QString what_of(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Integer conversion of the navigation search: an integer converts to itself, a text when it
// spells a whole decimal number; anything else fails.
std::optional<qlonglong> to_integer(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

// The first row of a shots table whose name cell (column 2) shows exactly `name`; -1 for none.
int row_named(const QAbstractItemModel& model, const QString& name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant cell = model.index(row, 2).data(Qt::DisplayRole);
        if (cell.isValid() && cell.toString() == name) {
            return row;
        }
    }
    return -1;
}

// The page under a tab as a project page, or nullptr for a page without the contract.
ui::ProjectPage* project_page(QWidget* widget)
{
    return qobject_cast<ui::ProjectPage*>(widget);
}

} // namespace

// What a page row's factory call is given.
struct PageInputs
{
    const Components& registry;
    const QString& project_path;
    // The window's current section, "All Sections" while it has none.
    const QString& section;
    const std::function<void()>& section_refresh_callback;
    QWidget* window;
};

// One tab of the window: the page it holds, its title (tab text and icon key), the component
// named when its factory is missing, the page name of its error page and the factory call. A
// missing factory (an empty registry entry) or a null page is a failure.
struct PageRow
{
    PageId id;
    const char* title;
    const char* component;
    const char* error_page_name;
    QWidget* (*make)(const PageInputs& in, const char* component);
};

namespace
{

template <typename F, typename... Args>
QWidget* call_factory(const F& factory, const char* component, Args&&... args)
{
    if (!factory) {
        throw std::runtime_error("The page component " + std::string(component) + " is not part of this build.");
    }
    QWidget* page = factory(std::forward<Args>(args)...);
    if (!page) {
        throw std::runtime_error(std::string(component) + " returned no page");
    }
    return page;
}

// The eight tabs in their order. The storyboards are built without a parent, the Routing page
// with the window as its parent; adding the page to the tabs reparents it in every case.
const std::array<PageRow, PAGE_COUNT> PAGE_ROWS = {{
    {PageId::Shots, "Shots", "create_shots_management_page", "Shots",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_shots_management_page, component, in.project_path, in.section,
                             in.section_refresh_callback);
     }},
    {PageId::Images, "Images", "ImageStoryboardWidget", "Storyboard",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_image_storyboard_page, component, in.project_path, in.section);
     }},
    {PageId::Videos, "Videos", "VideoStoryboard", "Video",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_video_storyboard_page, component, in.project_path, in.section,
                             static_cast<QWidget*>(nullptr));
     }},
    {PageId::Assets, "Assets", "create_assets_page", "Assets",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_assets_page, component, in.project_path);
     }},
    {PageId::Unused, "Unused", "create_unused_takes_page", "Unused",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_unused_takes_page, component, in.project_path);
     }},
    {PageId::Settings, "Settings", "create_project_settings_page", "Settings",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_project_settings_page, component, in.project_path);
     }},
    {PageId::Logs, "Logs", "create_logs_page", "Logs",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_logs_page, component, in.project_path);
     }},
    {PageId::Routing, "Routing", "LightweightRoutingMatrix", "Routing",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_routing_matrix, component, in.project_path, in.window);
     }},
}};

} // namespace

// Each row's page is kept beside its tab: navigation reaches a page through its row, whatever
// the tab's position.
void ZEPRAMainWindow::add_page_tabs()
{
    for (const PageRow& row : PAGE_ROWS) {
        m_pages[static_cast<std::size_t>(row.id)] =
            _add_tab(QString::fromLatin1(row.title), [this, &row] { return build_page(row); });
    }
}

// Builds one row's page; every failure gives the row's error page. A project page's navigation
// signals reach the window's navigation operations.
QWidget* ZEPRAMainWindow::build_page(const PageRow& row)
{
    try {
        // The Shots page calls this after a change that may add or remove a section: the window
        // compares its list with the database and refreshes the filter only when they differ.
        QPointer<ZEPRAMainWindow> self(this);
        const std::function<void()> refresh = [self] {
            if (self) {
                self->check_section_updates();
            }
        };
        const QString section = m_current_section.value_or(ALL_SECTIONS);
        const PageInputs inputs{m_registry, m_project_path, section, refresh, this};
        QWidget* page = row.make(inputs, row.component);
        if (ui::ProjectPage* contract = project_page(page)) {
            connect(contract, &ui::ProjectPage::navigate_to_image_storyboard_signal, this,
                    &ZEPRAMainWindow::navigate_to_image_storyboard);
            connect(contract, &ui::ProjectPage::navigate_to_video_storyboard_signal, this,
                    &ZEPRAMainWindow::navigate_to_video_storyboard);
            connect(contract, &ui::ProjectPage::navigate_to_shots_page_signal, this,
                    &ZEPRAMainWindow::navigate_to_shots_page_with_selection_and_id);
        }
        // Tree icons drawn for a dark theme are redrawn for a light one (the Logs page's tree).
        if (!icons_for_dark_theme()) {
            redraw_tree_icons(page, ui::LogsPage::ICON_FILE_ROLE, false);
        }
        return page;
    } catch (const std::exception& e) {
        return _create_error_page(QString::fromLatin1(row.error_page_name), what_of(e));
    }
}

QWidget* ZEPRAMainWindow::_add_tab(const QString& title, const std::function<QWidget*()>& factory_function)
{
    try {
        QWidget* page = factory_function();
        if (!page) {
            throw std::runtime_error("the page factory returned no page");
        }
        int index = -1;
        const QIcon icon = load_window_icon(tab_icon_file(title), icons_for_dark_theme());
        if (!icon.isNull()) {
            index = m_tabs->addTab(page, icon, title);
        } else {
            index = m_tabs->addTab(page, title);
        }
        m_tabs->setTabToolTip(index, QStringLiteral("Open the ") + title + QStringLiteral(" panel"));
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(index + 1)));
        connect(action, &QAction::triggered, this, [this, index] { m_tabs->setCurrentIndex(index); });
        addAction(action);
        core::console(QStringLiteral("Added tab: %1 (index %2)").arg(title).arg(index));
        return page;
    } catch (const std::exception& e) {
        const QString error = what_of(e);
        core::console(QStringLiteral("Error creating tab '") + title + QStringLiteral("': ") + error);
        const int index = m_tabs->addTab(_create_error_page(title, error), title + QStringLiteral("*"));
        m_tabs->setTabToolTip(index, QStringLiteral("Error loading ") + title + QStringLiteral(": ") + error);
        return nullptr;
    }
}

// The stand-in for a page that failed to build. Name and error are escaped: the label is rich text.
QWidget* ZEPRAMainWindow::_create_error_page(const QString& page_name, const QString& error_message)
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("<h2 style='color: palette(text);'>Error loading ") + page_name.toHtmlEscaped()
                                 + QStringLiteral("</h2><p>") + error_message.toHtmlEscaped() + QStringLiteral("</p>"),
                             page);
    label->setObjectName(QStringLiteral("error_label"));
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    layout->addWidget(label);
    return page;
}

void ZEPRAMainWindow::_on_tab_changed(int idx)
{
    core::console(QStringLiteral("→ Switched to ") + m_tabs->tabText(idx));
}

QString ZEPRAMainWindow::current_tab_text() const
{
    return m_tabs ? m_tabs->tabText(m_tabs->currentIndex()) : QString();
}

QWidget* ZEPRAMainWindow::page_of(PageId id) const
{
    return m_pages[static_cast<std::size_t>(id)];
}

bool ZEPRAMainWindow::show_page(PageId id)
{
    QWidget* page = page_of(id);
    const int index = page && m_tabs ? m_tabs->indexOf(page) : -1;
    if (index < 0) {
        return false;
    }
    m_tabs->setCurrentIndex(index);
    return true;
}

void ZEPRAMainWindow::navigate_to_image_storyboard(int shot_id, const QString& shot_name)
{
    navigate_to_storyboard(PageId::Images, QStringLiteral("image"), shot_id, shot_name);
}

void ZEPRAMainWindow::navigate_to_video_storyboard(int shot_id, const QString& shot_name)
{
    navigate_to_storyboard(PageId::Videos, QStringLiteral("video"), shot_id, shot_name);
}

// Shows the storyboard's tab and hands it the shot; `kind` is "image" or "video" in the console lines.
void ZEPRAMainWindow::navigate_to_storyboard(PageId id, const QString& kind, int shot_id, const QString& shot_name)
{
    try {
        show_page(id);
        ui::ProjectPage* contract = project_page(page_of(id));
        if (contract && contract->offers(ui::PageAbility::NavigateToShot)) {
            contract->navigate_to_shot(shot_id, shot_name);
            core::console(QStringLiteral("Successfully navigated to shot '%1' (ID: %2) in %3 storyboard")
                              .arg(shot_name, QString::number(shot_id), kind));
        } else {
            QString label = kind;
            label[0] = label[0].toUpper();
            core::console(label + QStringLiteral(" storyboard page not found or doesn't have navigate_to_shot method"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to ") + kind + QStringLiteral(" storyboard: ") + what_of(e));
    }
}

void ZEPRAMainWindow::navigate_to_shots_page_with_selection_and_id(const QString& shot_name, const QVariant& shot_id)
{
    const QString id_text = shot_id.toString();
    try {
        show_page(PageId::Shots);
        ui::ProjectPage* contract = project_page(page_of(PageId::Shots));
        QTableView* table = contract ? contract->shots_table() : nullptr;
        if (!table || !table->model()) {
            core::console(QStringLiteral("Shots management page not found or doesn't have expected structure"));
            return;
        }
        const QAbstractItemModel* model = table->model();
        int target = -1;
        const auto conversion_failed = [&] {
            core::console(QStringLiteral("Could not convert shot_id '%1' to integer").arg(id_text));
        };
        const std::optional<qlonglong> sought = to_integer(shot_id);
        if (!sought) {
            conversion_failed();
        } else {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex cell = model->index(row, 0);
                const QVariant shown = cell.data(Qt::DisplayRole);
                if (!shown.isValid()) {
                    continue; // no cell there
                }
                const QVariant raw = cell.data(Qt::UserRole);
                std::optional<qlonglong> value;
                if (raw.isValid() && !raw.isNull()) {
                    value = to_integer(raw);
                }
                if (!value) {
                    if (shown.toString().isEmpty() && !(raw.isValid() && !raw.isNull())) {
                        continue;
                    }
                    value = to_integer(shown.toString());
                    if (!value) {
                        conversion_failed();
                        break;
                    }
                }
                if (*value == *sought) {
                    target = row;
                    break;
                }
            }
        }
        if (target < 0) {
            target = row_named(*model, shot_name);
        }
        if (target >= 0) {
            table->clearSelection();
            table->selectRow(target);
            const QModelIndex first = model->index(target, 0);
            table->scrollTo(first);
            // Made current without a selection command: in multi-selection mode a plain
            // setCurrentIndex would toggle the row just selected off again.
            table->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            core::console(QStringLiteral("Successfully selected shot '%1' (ID: %2) in shots management page")
                              .arg(shot_name, id_text));
        } else {
            core::console(QStringLiteral("Shot '%1' (ID: %2) not found in the table").arg(shot_name, id_text));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to shots page with selection and ID: ") + what_of(e));
    }
}

void ZEPRAMainWindow::navigate_to_shots_page_with_selection(const QString& shot_name)
{
    try {
        show_page(PageId::Shots);
        ui::ProjectPage* contract = project_page(page_of(PageId::Shots));
        QTableView* table = contract ? contract->shots_table() : nullptr;
        if (!table || !table->model()) {
            core::console(QStringLiteral("Shots management page not found or doesn't have expected structure"));
            return;
        }
        const int row = row_named(*table->model(), shot_name);
        if (row >= 0) {
            table->clearSelection();
            table->selectRow(row);
            table->scrollTo(table->model()->index(row, 0));
            core::console(QStringLiteral("Successfully selected shot '%1' in shots management page").arg(shot_name));
            return;
        }
        core::console(QStringLiteral("Shot '%1' not found in the table").arg(shot_name));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to shots page with selection: ") + what_of(e));
    }
}

} // namespace app
