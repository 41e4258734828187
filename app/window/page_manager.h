#pragma once

#include "app/startup/components.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QVBoxLayout;
class QWidget;

// A second, self-contained way of arranging six of the pages: a page registry that builds page
// widgets on request and a sidebar navigation manager that shows one of them at a time. The
// tabbed main window does not use them. GUI thread only.
namespace app
{

// The named options of get_page_content; each page takes only its own.
struct PageOptions
{
    std::optional<QString> section_filter;
    std::function<void()> section_refresh_callback;
    std::optional<bool> use_pagination;
};

// Ordered page key -> value.
template <typename T> using PageList = std::vector<std::pair<QString, T>>;

// The page registry: six pages by key and title; builds navigation buttons and page contents
// (always new widgets, owned by the caller) with the page factories of the component registry
// (`registry`, read at each build; it must outlive the manager), and hands storyboard navigation
// to callbacks. A factory that throws std::exception (or returns nullptr) fails.
class PageManager final
{
public:
    using NavigateCallback = std::function<void(const QString& shot_name, const QVariant& shot_id)>;

    explicit PageManager(const QString& project_path, const Components& registry = components());
    PageManager(const QString& project_path, const Components&& registry) = delete; // it would dangle

    QString project_path;
    QString current_page = QStringLiteral("shots");
    const PageList<QString> pages;

    bool has_page(const QString& key) const;

    // One new checkable button per page, in page order, checked when its key is current_page.
    PageList<QPushButton*> create_navigation_bar() const;

    // The content widget of a page; a key outside the six gives a "Page '<key>' not found." label.
    // Throws std::invalid_argument when an option is given that the page does not take.
    QWidget* get_page_content(const QString& page_key, const PageOptions& options = {}) const;

    QWidget* create_shots_page(const std::optional<QString>& section_filter = std::nullopt,
                               const std::function<void()>& section_refresh_callback = {}) const;
    QWidget* create_storyboard_page(const std::optional<QString>& section_filter = std::nullopt,
                                    const std::optional<bool>& use_pagination = std::nullopt) const;
    QWidget* create_video_storyboard_page(const std::optional<QString>& section_filter = std::nullopt) const;

    void set_navigate_to_image_storyboard_callback(NavigateCallback callback);
    void set_navigate_to_video_storyboard_callback(NavigateCallback callback);
    void navigate_to_image_storyboard(const QString& shot_name, const QVariant& shot_id) const;
    void navigate_to_video_storyboard(const QString& shot_name, const QVariant& shot_id) const;

    // The shot count above which the image storyboard is built with larger pages.
    static constexpr int PAGINATION_THRESHOLD = 200;
    static constexpr int LAZY_PAGE_SIZE = 100;

private:
    const Components& m_registry;
    NavigateCallback m_navigate_to_image_storyboard_callback;
    NavigateCallback m_navigate_to_video_storyboard_callback;
};

// The sidebar navigation: a column of page buttons, a main container showing the current page
// (built afresh on every switch) and an empty sidebar container.
class NavigationManager final
{
public:
    explicit NavigationManager(const QString& project_path, const std::optional<QString>& section_filter = std::nullopt,
                               const Components& registry = components());
    NavigationManager(const QString& project_path, const std::optional<QString>& section_filter,
                      const Components&& registry) = delete; // it would dangle
    ~NavigationManager();
    NavigationManager(const NavigationManager&) = delete;
    NavigationManager& operator=(const NavigationManager&) = delete;

    QString project_path;
    std::optional<QString> section_filter;
    std::function<void()> section_refresh_callback;
    PageManager page_manager;
    PageList<QPushButton*> nav_buttons;
    QString current_page = QStringLiteral("shots");

    PageList<QPushButton*> setup_navigation();
    void switch_page(const QString& page_key);

    QWidget* get_main_container() const { return m_main_container; }
    QWidget* get_sidebar_container() const { return m_sidebar_container; }
    QVBoxLayout* main_layout() const { return m_main_layout; }
    QVBoxLayout* sidebar_layout() const { return m_sidebar_layout; }
    // A new layout holding every navigation button, in page order; the caller owns it.
    QVBoxLayout* get_navigation_column() const;

    void set_navigate_to_image_storyboard_callback(PageManager::NavigateCallback callback);
    void set_navigate_to_video_storyboard_callback(PageManager::NavigateCallback callback);
    void navigate_to_image_storyboard(const QString& shot_name, const QVariant& shot_id);
    void navigate_to_video_storyboard(const QString& shot_name, const QVariant& shot_id);

private:
    // Whether a button of nav_buttons still exists (its holder may have deleted it).
    bool button_alive(const QPushButton* button) const;

    QPointer<QWidget> m_main_container;
    QPointer<QWidget> m_sidebar_container;
    QVBoxLayout* m_main_layout = nullptr;
    QVBoxLayout* m_sidebar_layout = nullptr;
    std::vector<QPointer<QPushButton>> m_all_buttons;
    // The buttons' click handlers reach this manager; they are cut when it goes, since placed
    // buttons can outlive it.
    std::vector<QMetaObject::Connection> m_button_connections;
};

NavigationManager* create_navigation_manager(const QString& project_path);

} // namespace app
