#include "core/store/media_titles.h"

namespace core
{

QString get_shot_name_from_file_path(const QString&, const QString&) { return {}; }

} // namespace core
