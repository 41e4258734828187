// The section filter of the status bar and its propagation to the pages.

#include "app/window/section_selector.h"

#include "app/startup/components.h"
#include "app/startup/page_signals.h"
#include "app/window/page_navigator.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/sections.h"
#include "ui/pages/ProjectPage.h"

#include <QComboBox>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>

#include <exception>
#include <stdexcept>

namespace app
{
namespace
{

// "['a', 'b']"
QString list_text(const QStringList& items)
{
    // An empty list gives "[]", so a console line still shows that there were no sections.
    QStringList quoted;
    for (const QString& item : items) {
        quoted << QStringLiteral("'") + item + QStringLiteral("'");
    }
    return QStringLiteral("[") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]");
}

} // namespace

// The project path is kept as a reference, so each later load, save or database read uses the
// path's value at that moment. Nothing is read here: the combo stays null until build_combo and
// the section unset until restore_choice or a first choice.
SectionSelector::SectionSelector(const Components& registry, const QString& project_path, PageSignals& page_signals,
                                 QTabWidget& tabs, const PageNavigator& navigator, QObject* parent)
    : QObject(parent), m_registry(registry), m_project_path(project_path), m_signals(page_signals), m_tabs(tabs),
      m_navigator(navigator)
{
}

// Gives a combo that already lists the project's sections. No section is in effect on a first
// build, so the default entry is shown but neither stored in m_current_section nor saved.
QComboBox* SectionSelector::build_combo(QWidget* parent)
{
    m_sect_combo = new QComboBox(parent);
    m_sect_combo->setObjectName(QStringLiteral("sect_combo"));
    m_sect_combo->setFixedWidth(200);
    m_sect_combo->setToolTip(QStringLiteral("Select section to filter shots"));
    m_sect_combo->addItem(core::ALL_SECTIONS);
    m_sect_combo->setCurrentText(core::ALL_SECTIONS);
    // Connected only after the first entry is in: adding to an empty combo box selects that entry
    // and emits currentTextChanged, and the handler would save the default as if the user had
    // chosen it.
    connect(m_sect_combo, &QComboBox::currentTextChanged, this, &SectionSelector::_on_section_changed);
    _update_section_combo();
    return m_sect_combo;
}

// The saved choice, shown in the combo (filled without handling its changes).
void SectionSelector::restore_choice()
{
    // The choice is loaded before the refill because the refill selects its entry from
    // m_current_section. The combo must exist by now, so build_combo comes first. A saved section
    // the project no longer offers is replaced during the refill.
    load_section_choice();
    _update_section_combo();
}

// A restored section other than the default reaches the saved selection and the pages once.
void SectionSelector::apply_restored_choice()
{
    // The combo was filled with its signals blocked, so no page has heard of the restored section
    // yet. If the refill in restore_choice already gave up a vanished section, m_current_section
    // is the default by now and nothing is sent a second time.
    if (m_current_section && *m_current_section != core::ALL_SECTIONS) {
        _on_section_changed(*m_current_section);
    }
}

// Takes the first source the registry offers: the project config manager, then the fallback
// loader, then the default section. Only m_current_section changes here; showing and sending the
// choice are left to restore_choice and apply_restored_choice.
void SectionSelector::load_section_choice()
{
    if (m_registry.project_config_manager_available() && m_registry.load_section_selection) {
        m_current_section = m_registry.load_section_selection(m_project_path);
    } else if (m_registry.fallback_load_section_selection) {
        m_current_section = m_registry.fallback_load_section_selection(m_project_path);
    } else {
        m_current_section = core::ALL_SECTIONS;
    }
}

void SectionSelector::save_section_choice(const QString& section)
{
    // project_config.json belongs to the project: written only while this process holds it.
    QString refusal;
    // A registry without lock_is_own skips the ownership check and goes on to write. When the
    // check refuses, only the saving is dropped: _on_section_changed still sends the section to
    // the pages, so it holds for this session but is not stored.
    if (m_registry.lock_is_own && !m_registry.lock_is_own(m_project_path, &refusal)) {
        core::console(QStringLiteral("Error saving section selection: ") +
                      (refusal.isEmpty() ? QStringLiteral("the project is held by another owner") : refusal));
        return;
    }
    if (m_registry.project_config_manager_available() && m_registry.save_section_selection) {
        m_registry.save_section_selection(m_project_path, section);
    } else if (m_registry.fallback_save_section_selection) {
        m_registry.fallback_save_section_selection(m_project_path, section);
    }
}

QStringList SectionSelector::section_list_from_db()
{
    // Thrown instead of returning an empty list, which callers would take for a project without
    // sections and so give up the chosen one. Each caller runs this inside its own try block and
    // reports the error.
    if (!m_registry.get_sections_from_db) {
        throw std::runtime_error("get_sections_from_db is not available");
    }
    return m_registry.get_sections_from_db(m_project_path);
}

// Refills the combo with its change signal blocked, so that its intermediate states are never
// taken for a choice. When the section in effect is no longer offered, "All Sections" takes its
// place through the ordinary choice handling (saved and sent to the pages).
void SectionSelector::_update_section_combo()
{
    // Only noted inside the try block and acted on after it, when the signal blocker is gone and
    // an error from saving or sending the choice can no longer be mistaken for a failed refill.
    bool lost = false;
    try {
        QStringList entries;
        if (m_registry.database_operations_available()) {
            entries << core::ALL_SECTIONS << section_list_from_db();
        } else {
            core::console(
                QStringLiteral("Warning: Database operations module not available for section combo - using fallback"));
            if (!m_registry.fallback_get_sections_from_db) {
                throw std::runtime_error("fallback_get_sections_from_db is not available");
            }
            // The fallback lists only the database's own sections; the no-filter entry leads.
            entries << core::ALL_SECTIONS << m_registry.fallback_get_sections_from_db(m_project_path);
        }
        const QSignalBlocker blocker(m_sect_combo);
        m_sect_combo->clear();
        for (const QString& entry : entries) {
            m_sect_combo->addItem(entry);
        }
        if (m_current_section) {
            // findText matches the whole text and its case by default, so a section renamed from
            // "Intro" to "intro" counts as gone. With entries for A and B and C in effect, the
            // index is -1, the default is shown and lost becomes true.
            const int index = m_sect_combo->findText(*m_current_section);
            if (index >= 0) {
                m_sect_combo->setCurrentIndex(index);
            } else {
                m_sect_combo->setCurrentText(core::ALL_SECTIONS);
                lost = *m_current_section != core::ALL_SECTIONS;
            }
        } else {
            // No choice has been loaded or made yet: the default is only displayed, and
            // m_current_section stays unset so that this fill is not taken for a choice.
            m_sect_combo->setCurrentText(core::ALL_SECTIONS);
        }
    } catch (const std::exception& e) {
        // The combo falls back to the default entry alone, but m_current_section is left as it was
        // and nothing is saved or sent. If A was in effect, a later refill that finds A again
        // selects it.
        core::console(QStringLiteral("Error updating section combo: ") + core::error_text(e));
        const QSignalBlocker blocker(m_sect_combo);
        m_sect_combo->clear();
        m_sect_combo->addItem(core::ALL_SECTIONS);
        m_sect_combo->setCurrentText(core::ALL_SECTIONS);
        return;
    }
    if (lost) {
        _on_section_changed(core::ALL_SECTIONS);
    }
}

// The one path by which a choice takes effect, whether it comes from the combo, a restored project
// or a section that vanished. It does not touch the combo, so callers other than the combo's
// signal set the displayed entry themselves.
void SectionSelector::_on_section_changed(const QString& section)
{
    // A combo left without a current entry reports an empty text; that is no choice and must not
    // overwrite the saved section.
    if (section.isEmpty()) {
        return;
    }
    core::console(QStringLiteral("Section changed to: ") + section);
    // Set before the signal and the page update, since _update_current_page_section takes the
    // section from this member and slots may ask for current_section().
    m_current_section = section;
    save_section_choice(section);
    emit m_signals.section_changed(section);
    _update_current_page_section();
    core::console(QStringLiteral("Section filter applied: ") + section);
}

void SectionSelector::refresh_section_filter()
{
    // Without the database the list cannot be judged, so the combo and the section in effect stay
    // as they are.
    if (!m_registry.database_operations_available()) {
        core::console(QStringLiteral("Warning: Database operations module not available for section filter refresh"));
        return;
    }
    try {
        const QStringList new_sections = section_list_from_db();
        const QStringList new_section_options = QStringList{core::ALL_SECTIONS} + new_sections;
        // Keeps the section in effect while it is still offered, otherwise falls back to the
        // default. With A and B in the database, B stays B and C becomes the default; an unset
        // section counts as the default.
        const QString current_selection = m_current_section.value_or(core::ALL_SECTIONS);
        const QString new_value =
            new_section_options.contains(current_selection) ? current_selection : core::ALL_SECTIONS;
        // Refills when no section was set, when the section gave way or when the options differ.
        // The lists are compared in order, so sections that merely changed places also cause a
        // refill.
        if (!m_current_section || new_value != *m_current_section ||
            _get_current_section_options() != new_section_options) {
            // The old value is kept because the member is replaced before the refill. The refill
            // then looks for the new value and finds it, so it does not report a loss itself and
            // the change is announced once, below. An unset old value is not announced.
            const std::optional<QString> before = m_current_section;
            m_current_section = new_value;
            _update_section_combo();
            core::console(QStringLiteral("Section filter refreshed. Options: ") + list_text(new_section_options) +
                          QStringLiteral(", Current: ") + new_value);
            // A section that gave way reaches the saved selection and the pages.
            if (before && *before != new_value) {
                _on_section_changed(new_value);
            }
        } else {
            core::console(QStringLiteral("Section filter unchanged. Keeping: ") + current_selection);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error refreshing section filter: ") + core::error_text(e));
    }
}

// Reads the entries from the combo itself, the default included, so the result is what the user
// sees and not the last database answer. Before the combo is built, it is the default alone.
QStringList SectionSelector::_get_current_section_options() const
{
    if (!m_sect_combo) {
        return {core::ALL_SECTIONS};
    }
    QStringList options;
    for (int i = 0; i < m_sect_combo->count(); ++i) {
        options << m_sect_combo->itemText(i);
    }
    return options;
}

void SectionSelector::check_section_updates()
{
    if (!m_registry.database_operations_available()) {
        core::console(QStringLiteral("Warning: Database operations module not available for section updates check"));
        return;
    }
    try {
        const QStringList new_sections = section_list_from_db();
        QStringList current_sections = _get_current_section_options();
        // The database list is compared without the no-filter entry, which the combo adds on its
        // own; left in, it would make the two sets differ at every check.
        current_sections.removeAll(core::ALL_SECTIONS);
        // Compared as sets, so order and duplicates do not matter here: a combo with A, B against
        // a database giving B, A needs no refresh, while A, B, C does.
        const QSet<QString> new_set(new_sections.begin(), new_sections.end());
        const QSet<QString> current_set(current_sections.begin(), current_sections.end());
        if (new_set != current_set) {
            core::console(QStringLiteral("Section changes detected: ") + list_text(current_sections) +
                          QStringLiteral(" -> ") + list_text(new_sections));
            refresh_section_filter();
        } else {
            core::console(QStringLiteral("No section changes detected, skipping refresh"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error checking section updates: ") + core::error_text(e));
        // A failed check cannot tell whether the sections changed, so the refresh is tried anyway.
        // It reads the database again and, if that fails too, reports the error and leaves the
        // combo alone.
        refresh_section_filter();
    }
}

// Goes through the tabs present at the time of the call, so it belongs after the pages are added.
// It should run once per set of pages: each run adds another connection, and a page connected
// twice would handle every change twice.
void SectionSelector::_connect_section_signals()
{
    try {
        const int count = m_tabs.count();
        for (int i = 0; i < count; ++i) {
            auto* page = qobject_cast<ui::ProjectPage*>(m_tabs.widget(i));
            const QString text = m_tabs.tabText(i);
            // RefreshData is tested first, so a page offering both abilities is connected for
            // refresh_data only. The cast gives null for a tab that is not a ProjectPage.
            if (page && page->offers(ui::PageAbility::RefreshData)) {
                _connect_page_section_signal(page, QStringLiteral("refresh_data"), text);
            } else if (page && page->offers(ui::PageAbility::UpdateSectionFilter)) {
                _connect_page_section_signal(page, QStringLiteral("update_section_filter"), text);
            } else if (m_tabs.widget(i) == m_navigator.page_of(PageId::Routing)) {
                core::console(QStringLiteral("Connected section signal to Routing page (lightweight routing matrix)"));
            } else {
                core::console(QStringLiteral("No section update method found for ") + text + QStringLiteral(" page"));
            }
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error connecting section signals: ") + core::error_text(e));
    }
}

// One slot per page, bound to the page, the operation chosen for it and its tab title. The page
// is the connection's context, so the slot goes with it; a failing page is reported and the
// other pages' slots still run.
void SectionSelector::_connect_page_section_signal(ui::ProjectPage* page, const QString& method_name,
                                                   const QString& title)
{
    // The name is reduced to a flag once, here, so the slot captures a bool and does not compare
    // strings at each change.
    const bool refresh = method_name == QStringLiteral("refresh_data");
    connect(&m_signals, &PageSignals::section_changed, page, [page, refresh, title](const QString& section) {
        try {
            if (refresh) {
                // Abilities are asked for again at each change, so a page that has stopped
                // offering the operation since it was connected is passed over.
                if (!page->offers(ui::PageAbility::RefreshData)) {
                    return;
                }
                if (page->offers(ui::PageAbility::SectionFilterThenRefresh) &&
                    page->offers(ui::PageAbility::SectionFilter)) {
                    // The filter goes first because this refresh_data call carries no section.
                    // Pages without this pair of abilities get the section as an argument instead.
                    page->set_section_filter(section);
                    page->refresh_data();
                    core::console(QStringLiteral("Updated ") + title + QStringLiteral(" page section filter to: ") +
                                  section);
                } else {
                    page->refresh_data(section, true);
                }
            } else if (page->offers(ui::PageAbility::UpdateSectionFilter)) {
                page->update_section_filter(section);
            }
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error updating ") + title + QStringLiteral(" page section: ") +
                          core::error_text(e));
        }
    });
    core::console(QStringLiteral("Connected section signal to ") + title + QStringLiteral(" page (") + method_name +
                  QStringLiteral(")"));
}

void SectionSelector::_update_current_page_section()
{
    try {
        const int index = m_tabs.currentIndex();
        // A tab widget without pages has the current index -1.
        if (index < 0) {
            return;
        }
        auto* page = qobject_cast<ui::ProjectPage*>(m_tabs.widget(index));
        const QString text = m_tabs.tabText(index);
        const QString section = m_current_section.value_or(QString());
        if (page && page->offers(ui::PageAbility::RefreshData)) {
            // A page that can report its filter is refreshed only when the filter differs: one
            // already on A is left alone when A is applied again, for instance after its slot
            // handled the signal. A page that cannot report it is refreshed regardless, and so is
            // one offering SectionFilterThenRefresh.
            const bool filtered = page->offers(ui::PageAbility::SectionFilter);
            if (page->offers(ui::PageAbility::SectionFilterThenRefresh)) {
                if (filtered) {
                    page->set_section_filter(section);
                }
                page->refresh_data();
                core::console(QStringLiteral("Updated ") + text + QStringLiteral(" page section to: ") + section);
            } else if (!filtered || page->section_filter() != section) {
                page->refresh_data(section, true);
                core::console(QStringLiteral("Updated current page (") + text + QStringLiteral(") with section: ") +
                              section);
            }
        } else if (page && page->offers(ui::PageAbility::UpdateSectionFilter)) {
            page->update_section_filter(section);
            core::console(QStringLiteral("Updated current page (") + text + QStringLiteral(") with section: ") +
                          section);
        } else if (m_tabs.widget(index) == m_navigator.page_of(PageId::Routing)) {
            core::console(QStringLiteral("Updated current page (Routing) with section: ") + section);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error updating current page section: ") + core::error_text(e));
    }
}

} // namespace app
