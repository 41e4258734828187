// The page tabs, the page builders, the error page, and the navigation slots, which the window's
// navigator carries out.

#include "app/window/main_window.h"
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/sections.h"
#include "ui/logs/LogsPage.h"
#include "ui/pages/ProjectPage.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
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
    // The widget that holds the tabs' pages. A page made as its child is styled once, as it is
    // built; one made elsewhere has every one of its widgets styled again when the tab takes it
    // (with the theme's style sheet that costs as much as building the storyboards' cards).
    QWidget* page_host;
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

template <typename F, typename... Args> QWidget* call_factory(const F& factory, const char* component, Args&&... args)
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

// The eight tabs in their order. The Shots page, the storyboards, the Settings page and the Routing
// page, the pages of many widgets or of costly first layouts, are built inside the tabs' page host;
// the others are reparented when their tab is added.
const std::array<PageRow, PAGE_COUNT> PAGE_ROWS = {{
    {PageId::Shots, "Shots", "create_shots_management_page", "Shots",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_shots_management_page, component, in.project_path, in.section,
                             in.section_refresh_callback, in.page_host);
     }},
    {PageId::Images, "Images", "ImageStoryboardWidget", "Storyboard",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_image_storyboard_page, component, in.project_path, in.section,
                             in.page_host);
     }},
    {PageId::Videos, "Videos", "VideoStoryboard", "Video",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_video_storyboard_page, component, in.project_path, in.section,
                             in.page_host);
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
         return call_factory(in.registry.create_project_settings_page, component, in.project_path, in.page_host);
     }},
    {PageId::Logs, "Logs", "create_logs_page", "Logs",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_logs_page, component, in.project_path);
     }},
    {PageId::Routing, "Routing", "LightweightRoutingMatrix", "Routing",
     [](const PageInputs& in, const char* component) {
         return call_factory(in.registry.create_routing_matrix, component, in.project_path, in.page_host);
     }},
}};

} // namespace

// Each row's page is kept by the navigator: navigation reaches a page through its row, whatever
// the tab's position.
void ZEPRAMainWindow::add_page_tabs()
{
    for (const PageRow& row : PAGE_ROWS) {
        m_navigator->set_page(row.id,
                              _add_tab(QString::fromLatin1(row.title), [this, &row] { return build_page(row); }));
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
        const QString section = m_sections->current_section().value_or(core::ALL_SECTIONS);
        const PageInputs inputs{m_registry, m_project_path, section, refresh, page_host()};
        QWidget* page = row.make(inputs, row.component);
        if (ui::ProjectPage* contract = project_page(page)) {
            connect(contract, &ui::ProjectPage::navigate_to_image_storyboard_signal, m_navigator,
                    &PageNavigator::navigate_to_image_storyboard);
            connect(contract, &ui::ProjectPage::navigate_to_video_storyboard_signal, m_navigator,
                    &PageNavigator::navigate_to_video_storyboard);
            connect(contract, &ui::ProjectPage::navigate_to_shots_page_signal, m_navigator,
                    &PageNavigator::navigate_to_shots_page_with_selection_and_id);
        }
        // Tree icons drawn for a dark theme are redrawn for a light one (the Logs page's tree).
        if (!icons_for_dark_theme()) {
            redraw_tree_icons(page, ui::LogsPage::ICON_FILE_ROLE, false);
        }
        return page;
    } catch (const std::exception& e) {
        return _create_error_page(QString::fromLatin1(row.error_page_name), core::error_text(e));
    }
}

QWidget* ZEPRAMainWindow::page_host() const
{
    // The tab widget keeps its pages in the one stacked widget among its direct children.
    if (auto* stack = m_tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        return stack;
    }
    return m_tabs;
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
        const QString error = core::error_text(e);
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
    auto* label =
        new QLabel(QStringLiteral("<h2 style='color: palette(text);'>Error loading ") + page_name.toHtmlEscaped() +
                       QStringLiteral("</h2><p>") + error_message.toHtmlEscaped() + QStringLiteral("</p>"),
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

void ZEPRAMainWindow::navigate_to_image_storyboard(int shot_id, const QString& shot_name)
{
    m_navigator->navigate_to_image_storyboard(shot_id, shot_name);
}

void ZEPRAMainWindow::navigate_to_video_storyboard(int shot_id, const QString& shot_name)
{
    m_navigator->navigate_to_video_storyboard(shot_id, shot_name);
}

void ZEPRAMainWindow::navigate_to_shots_page_with_selection_and_id(const QString& shot_name, const QVariant& shot_id)
{
    m_navigator->navigate_to_shots_page_with_selection_and_id(shot_name, shot_id);
}

void ZEPRAMainWindow::navigate_to_shots_page_with_selection(const QString& shot_name)
{
    m_navigator->navigate_to_shots_page_with_selection(shot_name);
}

} // namespace app
