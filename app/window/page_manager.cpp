/*
 * Builds page widgets by key through the factories of a component registry and shows one at a time
 * in a container. PageManager turns a key and its options into a new widget; NavigationManager
 * owns a PageManager and adds buttons, the current key and the two containers. setup_navigation
 * creates and connects the buttons, and each click runs switch_page, which gets the new content
 * before it clears the old. The filter and the refresh callback are read at each switch, so a
 * changed value shows up at the next one. setup_navigation must run before get_navigation_column,
 * which otherwise returns an empty column.
 */
#include "app/window/page_manager.h"

#include "app/startup/components.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace app
{
namespace
{

// Turns both an empty factory and a null result into an exception that carries `name`, so callers
// can use the returned page without a null check.
template <typename F, typename... Args> QWidget* build(const F& factory, const char* name, Args&&... args)
{
    if (!factory) {
        throw std::runtime_error(std::string(name) + " is not available");
    }
    QWidget* page = factory(std::forward<Args>(args)...);
    if (!page) {
        throw std::runtime_error(std::string(name) + " returned no page");
    }
    return page;
}

// The shot count of the project, or no value when the database cannot be read.
std::optional<long long> shot_count(const QString& project_path)
{
    return core::read_shot_count(core::project_db_path(project_path));
}

// Takes every item out of a layout; the widgets are scheduled for deletion.
void empty_layout(QVBoxLayout* layout)
{
    // takeAt returns nullptr once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A widget taken out of the layout is still a child of the container, and deleteLater
            // waits for the event loop. Without hide it could stay visible beside the new page
            // until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting the item does not delete its widget.
        delete item;
    }
}

} // namespace

// The path is cleaned once here, so factories and the shot count get the same form: "/a//b/"
// becomes "/a/b". The order of `pages` is also the order of the navigation buttons.
PageManager::PageManager(const QString& project_path_, const Components& registry)
    : project_path(QDir::cleanPath(project_path_)),
      pages{{QStringLiteral("shots"), QStringLiteral("Shot Management")},
            {QStringLiteral("storyboard"), QStringLiteral("Image Storyboard")},
            {QStringLiteral("video_storyboard"), QStringLiteral("Video Storyboard")},
            {QStringLiteral("unused_takes"), QStringLiteral("Remove Empty Takes")},
            {QStringLiteral("assets"), QStringLiteral("Assets")},
            {QStringLiteral("project_settings"), QStringLiteral("Project Settings")}},
      m_registry(registry)
{
}

bool PageManager::has_page(const QString& key) const
{
    for (const auto& [page_key, title] : pages) {
        if (page_key == key) {
            return true;
        }
    }
    return false;
}

// The buttons have no parent and belong to no exclusive group, so the caller has to place them and
// keep a single one checked.
PageList<QPushButton*> PageManager::create_navigation_bar() const
{
    PageList<QPushButton*> buttons;
    for (const auto& [key, title] : pages) {
        auto* button = new QPushButton(title);
        button->setCheckable(true);
        button->setChecked(key == current_page);
        buttons.emplace_back(key, button);
    }
    return buttons;
}

QWidget* PageManager::get_page_content(const QString& page_key, const PageOptions& options) const
{
    const auto refuse = [&](bool given, const char* option) {
        if (given) {
            throw std::invalid_argument(std::string("the page '") + page_key.toStdString() + "' takes no option " +
                                        option);
        }
    };
    if (page_key == QStringLiteral("shots")) {
        return create_shots_page(options.section_filter, options.section_refresh_callback);
    }
    if (page_key == QStringLiteral("storyboard")) {
        // The check comes before the factory runs, so a refused request leaves no widget behind.
        refuse(static_cast<bool>(options.section_refresh_callback), "section_refresh_callback");
        return create_storyboard_page(options.section_filter, options.use_pagination);
    }
    if (page_key == QStringLiteral("video_storyboard")) {
        return create_video_storyboard_page(options.section_filter);
    }
    if (page_key == QStringLiteral("unused_takes")) {
        return build(m_registry.create_unused_takes_page, "create_unused_takes_page", project_path);
    }
    if (page_key == QStringLiteral("assets")) {
        return build(m_registry.create_assets_page, "create_assets_page", project_path);
    }
    if (page_key == QStringLiteral("project_settings")) {
        return build(m_registry.create_project_settings_page, "create_project_settings_page", project_path, nullptr);
    }
    auto* label = new QLabel();
    // Plain text keeps a key that contains markup readable as typed instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Page '") + page_key + QStringLiteral("' not found."));
    return label;
}

QWidget* PageManager::create_shots_page(const std::optional<QString>& section_filter,
                                        const std::function<void()>& section_refresh_callback) const
{
    // A failure here becomes a label with the error text, while the other pages let their
    // exception reach the caller. A missing filter and an empty one look the same to the factory.
    try {
        return build(m_registry.create_shots_management_page, "create_shots_management_page", project_path,
                     section_filter.value_or(QString()), section_refresh_callback, nullptr);
    } catch (const std::exception& e) {
        auto* label = new QLabel();
        // The label is rich text for its colour, so the error text must be escaped or a "<" in it
        // would be read as a tag.
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<p style='color: palette(highlight);'>Error loading shots page: ") +
                       core::error_text(e).toHtmlEscaped() + QStringLiteral("</p>"));
        return label;
    }
}

QWidget* PageManager::create_storyboard_page(const std::optional<QString>& section_filter,
                                             const std::optional<bool>& use_pagination) const
{
    // An explicit choice wins and spares the database read. Otherwise the count decides: 200 shots
    // give false, 201 give true, and an unreadable database gives false.
    bool paginate = false;
    if (use_pagination) {
        paginate = *use_pagination;
    } else {
        const std::optional<long long> count = shot_count(project_path);
        paginate = count && *count > PAGINATION_THRESHOLD;
    }
    QWidget* page = build(m_registry.create_image_storyboard_page, "create_image_storyboard_page", project_path,
                          section_filter.value_or(QString()), static_cast<QWidget*>(nullptr));
    // Without pagination the property is left alone and the page keeps the size it starts with.
    if (paginate) {
        page->setProperty("page_size", LAZY_PAGE_SIZE);
    }
    return page;
}

QWidget* PageManager::create_video_storyboard_page(const std::optional<QString>& section_filter) const
{
    return build(m_registry.create_video_storyboard_page, "create_video_storyboard_page", project_path,
                 section_filter.value_or(QString()), static_cast<QWidget*>(nullptr));
}

// Replaces any earlier callback; an empty function turns the navigation off.
void PageManager::set_navigate_to_image_storyboard_callback(NavigateCallback callback)
{
    m_navigate_to_image_storyboard_callback = std::move(callback);
}

void PageManager::set_navigate_to_video_storyboard_callback(NavigateCallback callback)
{
    m_navigate_to_video_storyboard_callback = std::move(callback);
}

// Does nothing while no callback is set. The name comes before the id here, the reverse of
// PageNavigator's storyboard methods.
void PageManager::navigate_to_image_storyboard(const QString& shot_name, const QVariant& shot_id) const
{
    if (m_navigate_to_image_storyboard_callback) {
        m_navigate_to_image_storyboard_callback(shot_name, shot_id);
    }
}

void PageManager::navigate_to_video_storyboard(const QString& shot_name, const QVariant& shot_id) const
{
    if (m_navigate_to_video_storyboard_callback) {
        m_navigate_to_video_storyboard_callback(shot_name, shot_id);
    }
}

// project_path keeps the path as given, while page_manager holds the cleaned form, so the two
// strings can differ. Both containers start without a parent, and each layout belongs to its
// container and is destroyed with it.
NavigationManager::NavigationManager(const QString& project_path_, const std::optional<QString>& section_filter_,
                                     const Components& registry)
    : project_path(project_path_), section_filter(section_filter_), page_manager(project_path_, registry),
      m_main_container(new QWidget()), m_sidebar_container(new QWidget())
{
    m_main_layout = new QVBoxLayout(m_main_container);
    m_sidebar_layout = new QVBoxLayout(m_sidebar_container);
}

// The containers and buttons that no caller has placed (given a parent) go with the manager.
NavigationManager::~NavigationManager()
{
    // The handlers capture `this`, so they are cut before anything else is torn down.
    for (const QMetaObject::Connection& connection : m_button_connections) {
        QObject::disconnect(connection);
    }
    // Goes through m_all_buttons because nav_buttons holds just the latest set. A button its
    // holder has deleted reads as null here, and one with a parent is left to that parent.
    for (const QPointer<QPushButton>& button : m_all_buttons) {
        if (button && !button->parent()) {
            delete button;
        }
    }
    if (m_main_container && !m_main_container->parent()) {
        delete m_main_container;
    }
    if (m_sidebar_container && !m_sidebar_container->parent()) {
        delete m_sidebar_container;
    }
}

// Each call makes a new set of buttons; earlier ones stay tracked for the destructor. Since the
// shots page is built at the end, section_filter and section_refresh_callback must be set
// beforehand to reach that first page.
PageList<QPushButton*> NavigationManager::setup_navigation()
{
    nav_buttons = page_manager.create_navigation_bar();
    for (const auto& [key, button] : nav_buttons) {
        m_all_buttons.emplace_back(button);
        // A named copy is needed because a structured binding cannot be captured by a lambda
        // before C++20.
        const QString page_key = key;
        // With the button as context object the connection ends when the button is deleted.
        // Exceptions are caught here because they must not travel out of a slot into Qt's event
        // loop.
        m_button_connections.push_back(QObject::connect(button, &QPushButton::clicked, button, [this, page_key](bool) {
            try {
                switch_page(page_key);
            } catch (const std::exception&) {
                // A page that fails to build leaves the containers as they were.
            }
        }));
    }
    switch_page(QStringLiteral("shots"));
    return nav_buttons;
}

// nav_buttons holds raw pointers that may dangle, so the pointer is only compared with the tracked
// live ones and never dereferenced. Call this before using a button from nav_buttons.
bool NavigationManager::button_alive(const QPushButton* button) const
{
    for (const QPointer<QPushButton>& known : m_all_buttons) {
        if (known && known.data() == button) {
            return true;
        }
    }
    return false;
}

void NavigationManager::switch_page(const QString& page_key)
{
    if (!page_manager.has_page(page_key)) {
        return;
    }
    // Containers that their holder has deleted take no page (their layouts went with them).
    if (!m_main_container || !m_sidebar_container) {
        return;
    }
    for (const auto& [key, button] : nav_buttons) {
        if (button_alive(button)) {
            // A click on the current page's checkable button has just unchecked it; setting the
            // state for every live button puts the mark back.
            button->setChecked(key == page_key);
        }
    }
    current_page = page_key;

    // Each page gets just the options it takes. Passing a set refresh callback to the storyboard
    // page, for instance, would throw std::invalid_argument.
    QWidget* content = nullptr;
    if (page_key == QStringLiteral("shots")) {
        PageOptions options;
        options.section_filter = section_filter;
        options.section_refresh_callback = section_refresh_callback;
        content = page_manager.get_page_content(page_key, options);
    } else if (page_key == QStringLiteral("storyboard") || page_key == QStringLiteral("video_storyboard")) {
        PageOptions options;
        options.section_filter = section_filter;
        content = page_manager.get_page_content(page_key, options);
    } else {
        content = page_manager.get_page_content(page_key);
    }
    // The old page is removed only now that the new one exists, so a build that throws leaves it
    // showing. addWidget then makes the container the parent of the new content.
    empty_layout(m_main_layout);
    m_main_layout->addWidget(content);
    empty_layout(m_sidebar_layout);
}

// The column has no parent widget yet, so adding buttons gives them no parent either. Until it is
// installed on a widget, the manager's destructor still deletes them.
QVBoxLayout* NavigationManager::get_navigation_column() const
{
    auto* column = new QVBoxLayout();
    for (const auto& [key, button] : nav_buttons) {
        if (button_alive(button)) {
            column->addWidget(button);
        }
    }
    return column;
}

void NavigationManager::set_navigate_to_image_storyboard_callback(PageManager::NavigateCallback callback)
{
    page_manager.set_navigate_to_image_storyboard_callback(std::move(callback));
}

void NavigationManager::set_navigate_to_video_storyboard_callback(PageManager::NavigateCallback callback)
{
    page_manager.set_navigate_to_video_storyboard_callback(std::move(callback));
}

// Only forwards to the callback: neither the current page nor the containers change unless the
// callback does it.
void NavigationManager::navigate_to_image_storyboard(const QString& shot_name, const QVariant& shot_id)
{
    page_manager.navigate_to_image_storyboard(shot_name, shot_id);
}

void NavigationManager::navigate_to_video_storyboard(const QString& shot_name, const QVariant& shot_id)
{
    page_manager.navigate_to_video_storyboard(shot_name, shot_id);
}

// Uses no section filter and the default registry. The manager is no QObject and has no parent to
// delete it, so the caller must.
NavigationManager* create_navigation_manager(const QString& project_path)
{
    return new NavigationManager(project_path);
}

} // namespace app
