#pragma once

#include <QFlags>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QTableView;

namespace ui
{

// What a page can do for the main window; a page declares its abilities once, at construction.
enum class PageAbility {
    // refresh_data(section, skip_section_refresh): the window connects the page to the section
    // filter and reloads it on every section change.
    RefreshData = 0x1,
    // update_section_filter(section): takes a new section without a reload (a page with both
    // abilities is reached through refresh_data).
    UpdateSectionFilter = 0x2,
    // section_filter() / set_section_filter(): the section text the page filters by.
    SectionFilter = 0x4,
    // navigate_to_shot(shot_id, shot_name): brings a shot into view (the storyboards).
    NavigateToShot = 0x8,
    // The window hands a new section to the page by setting its section_filter and then calling
    // refresh_data() without a section, also when the section is unchanged (the storyboards).
    // A page with RefreshData but without this gets refresh_data(section, true) instead.
    SectionFilterThenRefresh = 0x10,
};
Q_DECLARE_FLAGS(PageAbilities, PageAbility)
Q_DECLARE_OPERATORS_FOR_FLAGS(PageAbilities)

// The contract between the main window and the project pages of its tabs. The window holds its
// pages as QWidgets, finds the contract with qobject_cast<ui::ProjectPage*> and asks offers()
// before it calls an operation; a tab whose widget is not a ProjectPage (an error page, a page
// that takes no section) offers nothing, and the window prints its usual line for such a page.
//
// Adding a page:
//  1. Derive the page from ui::ProjectPage, pass its abilities to the constructor and override
//     exactly the operations of those abilities (the base versions of the others throw
//     std::logic_error, which the window reports as a failure of that page).
//  2. A page with a shot table returns it from shots_table() (the window selects a shot there).
//     A page with background work or a cache of its own stops it in two steps: request_stop()
//     sets its stop flags and returns at once, stop_before_unlock() ends what is left and saves
//     its caches.
//  3. To move to a shot on another page, emit one of the signals below; the window connects them
//     for every page it builds (pages never hold or look for the window).
//  4. Give the page a factory entry in the component registry (app/startup/components.h) and a
//     row in the window's page table (app/window/main_window_tabs.cpp).
//
// GUI thread only; every operation runs directly on the caller's thread and may throw.
class ProjectPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectPage(PageAbilities abilities, QWidget* parent = nullptr);
    ~ProjectPage() override;
    Q_DISABLE_COPY_MOVE(ProjectPage)

    PageAbilities abilities() const { return m_abilities; }
    bool offers(PageAbility ability) const { return m_abilities.testFlag(ability); }

    // RefreshData. `section`: no value keeps the page's own section; with a value the page takes
    // it first. `skip_section_refresh` is what the window's broadcast passes (true).
    virtual void refresh_data(const std::optional<QString>& section = std::nullopt, bool skip_section_refresh = false);
    // UpdateSectionFilter.
    virtual void update_section_filter(const QString& section);
    // SectionFilter: the section in effect (no value: none was ever given) and its setter, which
    // stores the section without reloading.
    virtual std::optional<QString> section_filter() const;
    virtual void set_section_filter(const QString& section);
    // NavigateToShot.
    virtual void navigate_to_shot(int shot_id, const QString& shot_name);

    // The page's table of shots (column 0 the shot id, column 2 the name), or nullptr.
    virtual QTableView* shots_table() const;

    // Every page, shown or not, as the window's close begins, before any page's
    // stop_before_unlock() and before the page's own watchers of the window see the close: the
    // page sets every stop flag of its work, cancels its background tasks (core::process_ending()
    // answers true already) and returns at once, waiting for nothing. Offered by every page; the
    // base does nothing.
    virtual void request_stop();
    // Every page, shown or not, after every page's request_stop(): the window is about to
    // synchronise the mapping and release the project's lock. The page ends what is left of its
    // work and saves what it keeps (caches, settings) now, so that nothing of it writes to the
    // project afterwards. It waits at most for a small write step that had begun (a commit), never
    // for a read, a decode or an analysis: a task that cannot be stopped runs on to its end
    // without reaching the page, and its result is dropped. Offered by every page; the base does
    // nothing.
    virtual void stop_before_unlock();

signals:
    // Show the shot in the image (video) storyboard: the Shots page's context menu.
    void navigate_to_image_storyboard_signal(int shot_id, const QString& shot_name);
    void navigate_to_video_storyboard_signal(int shot_id, const QString& shot_name);
    // Select the shot in the Shots table (by id, else by name): a storyboard card's title.
    void navigate_to_shots_page_signal(const QString& shot_name, const QVariant& shot_id);

private:
    PageAbilities m_abilities;
};

} // namespace ui
