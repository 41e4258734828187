#include "core/store/project_layout.h"

namespace core
{

bool create_project_structure(const QString&) { return false; }
bool validate_project_name(const QString&) { return false; }
bool validate_timecode_format(const QString&) { return false; }

} // namespace core
