/*
 * Rebuilds paths component by component and bases the validators' path texts and names on that
 * form.
 */
#include "validation/file_system.h"

namespace validation::fs
{

stdfs::path clean(const stdfs::path& path)
{
    stdfs::path result;
    for (const stdfs::path& part : path) {
        if (part == "." || part.empty()) {
            continue;
        }
        result /= part;
    }
    // A path such as "./." loses all its components; it becomes "." so that it still names a
    // folder.
    if (result.empty() && !path.empty()) {
        return stdfs::path(".");
    }
    return result;
}

QString path_text(const stdfs::path& path)
{
    return to_text(clean(path));
}

QStringList file_names(const stdfs::path& folder)
{
    QStringList names;
    for (const auto& entry : list(folder)) {
        if (entry_is_file(entry)) {
            names.append(name_of(entry.path()));
        }
    }
    return names;
}

QString name_of(const stdfs::path& path)
{
    // Cleaned first because "a/b/" has an empty filename, while "a/b" gives "b".
    return to_text(clean(path).filename());
}

} // namespace validation::fs
