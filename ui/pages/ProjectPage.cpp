/*
 * Gives the base answers of a project page: the five ability operations throw std::logic_error
 * with their name, while the shot table is null and the two closing steps do nothing, so a page
 * may leave those three alone.
 */
#include "ui/pages/ProjectPage.h"

#include <QTableView>

#include <stdexcept>
#include <string>

namespace ui
{
namespace
{

// Being noreturn lets section_filter() end in this call without returning a value.
[[noreturn]] void not_offered(const char* operation)
{
    throw std::logic_error(std::string("the page does not offer ") + operation);
}

} // namespace

ProjectPage::ProjectPage(PageAbilities abilities, QWidget* parent) : QWidget(parent), m_abilities(abilities) {}

ProjectPage::~ProjectPage() = default;

void ProjectPage::refresh_data(const std::optional<QString>&, bool)
{
    not_offered("refresh_data");
}

void ProjectPage::update_section_filter(const QString&)
{
    not_offered("update_section_filter");
}

std::optional<QString> ProjectPage::section_filter() const
{
    not_offered("section_filter");
}

void ProjectPage::set_section_filter(const QString&)
{
    not_offered("section_filter");
}

void ProjectPage::navigate_to_shot(int, const QString&)
{
    not_offered("navigate_to_shot");
}

QTableView* ProjectPage::shots_table() const
{
    return nullptr;
}

void ProjectPage::request_stop() {}

void ProjectPage::stop_before_unlock() {}

} // namespace ui
