#pragma once

#include <QLatin1String>

namespace core
{

// The section choice that stands for every section: the first entry of the section selector, the
// stored choice when none was made, and a filter that narrows nothing. Usable wherever a QString is
// (it converts implicitly) and compared with one directly.
inline constexpr QLatin1String ALL_SECTIONS{"All Sections"};

} // namespace core
