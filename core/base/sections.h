#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

namespace core
{

// The section choice that stands for every section: the first entry of the section selector, the
// stored choice when none was made, and a filter that narrows nothing. Usable wherever a QString is
// (it converts implicitly) and compared with one directly.
inline constexpr QLatin1String ALL_SECTIONS{"All Sections"};

// True when a section filter narrows the shots: set, not empty and not exactly "All Sections".
inline bool section_filter_in_force(const std::optional<QString>& section_filter)
{
    return section_filter && !section_filter->isEmpty() && *section_filter != ALL_SECTIONS;
}

} // namespace core
