#include "validation/file_system.h"

#include <QFile>

namespace validation::fs
{

namespace
{

// Absence, a path through a file, and a loop of links all read as "nothing there".
bool not_found(const std::error_code& ec)
{
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::too_many_symbolic_link_levels;
}

stdfs::file_status checked_status(const stdfs::path& path)
{
    std::error_code ec;
    const stdfs::file_status status = stdfs::status(path, ec);
    if (ec && !not_found(ec)) {
        throw stdfs::filesystem_error("cannot read the status of", path, ec);
    }
    return status;
}

} // namespace

stdfs::path to_path(const QString& text)
{
    return stdfs::path(QFile::encodeName(text).toStdString());
}

QString to_text(const stdfs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

stdfs::path clean(const stdfs::path& path)
{
    stdfs::path result;
    for (const stdfs::path& part : path) {
        if (part == "." || part.empty()) {
            continue;
        }
        result /= part;
    }
    if (result.empty() && !path.empty()) {
        return stdfs::path(".");
    }
    return result;
}

QString path_text(const stdfs::path& path)
{
    return to_text(clean(path));
}

bool exists(const stdfs::path& path)
{
    return stdfs::exists(checked_status(path));
}

bool is_directory(const stdfs::path& path)
{
    return stdfs::is_directory(checked_status(path));
}

std::vector<stdfs::directory_entry> list(const stdfs::path& folder)
{
    std::vector<stdfs::directory_entry> entries;
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder)) {
        entries.push_back(entry);
    }
    return entries;
}

bool entry_is_file(const stdfs::directory_entry& entry)
{
    std::error_code ec;
    const bool file = entry.is_regular_file(ec);
    if (ec && !not_found(ec)) {
        throw stdfs::filesystem_error("cannot tell the kind of", entry.path(), ec);
    }
    return file;
}

bool entry_is_directory(const stdfs::directory_entry& entry)
{
    std::error_code ec;
    const bool directory = entry.is_directory(ec);
    if (ec && !not_found(ec)) {
        throw stdfs::filesystem_error("cannot tell the kind of", entry.path(), ec);
    }
    return directory;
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
    return to_text(clean(path).filename());
}

QString failure_text(const std::exception& failure)
{
    return QString::fromUtf8(failure.what());
}

} // namespace validation::fs
