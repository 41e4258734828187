/*
 * Answers questions about paths with calls that report an error code, so that absence can be told
 * from a real failure. The path tests go through checked_status and the entry tests through
 * checked_kind; file_facts calls stat itself. All three sort failures by not_found: its codes
 * count as a plain "no", the rest throw. Each path test reads the status afresh, so two in a row
 * can disagree if the file changes between them.
 */
#include "core/base/file_status.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace core::fs
{
namespace
{

// Absence, a path through a file, and a loop of links all read as "nothing there".
bool not_found(const std::error_code& ec)
{
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::too_many_symbolic_link_levels;
}

stdfs::file_status checked_status(const stdfs::path& path, bool follow_links = true)
{
    std::error_code ec;
    const stdfs::file_status status = follow_links ? stdfs::status(path, ec) : stdfs::symlink_status(path, ec);
    if (ec && !not_found(ec)) {
        throw stdfs::filesystem_error("cannot read the status of", path, ec);
    }
    // After a loop of links the type may be none instead of not_found; the standard tests answer
    // false for both.
    return status;
}

// The parameter type picks the overload of the member test that takes an error code, not the one
// that throws.
bool checked_kind(const stdfs::directory_entry& entry,
                  bool (stdfs::directory_entry::*test)(std::error_code&) const noexcept)
{
    std::error_code ec;
    const bool kind = (entry.*test)(ec);
    if (ec && !not_found(ec)) {
        throw stdfs::filesystem_error("cannot tell the kind of", entry.path(), ec);
    }
    return kind;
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

bool exists(const stdfs::path& path)
{
    return stdfs::exists(checked_status(path));
}

bool is_directory(const stdfs::path& path)
{
    return stdfs::is_directory(checked_status(path));
}

bool is_regular_file(const stdfs::path& path)
{
    return stdfs::is_regular_file(checked_status(path));
}

bool exists_no_follow(const stdfs::path& path)
{
    return stdfs::exists(checked_status(path, false));
}

bool is_symlink(const stdfs::path& path)
{
    return stdfs::is_symlink(checked_status(path, false));
}

FileFacts file_facts(const stdfs::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        const std::error_code ec(errno, std::generic_category());
        if (not_found(ec)) {
            return {};
        }
        throw stdfs::filesystem_error("cannot read the status of", path, ec);
    }
    const bool regular = S_ISREG(status.st_mode);
    // Nanoseconds are cut to whole milliseconds, not rounded: 5 s and 1,999,999 ns give 5001.
    const qint64 changed_ms = qint64(status.st_ctim.tv_sec) * 1000 + qint64(status.st_ctim.tv_nsec) / 1000000;
    return {true, regular, regular ? static_cast<qint64>(status.st_size) : 0, changed_ms};
}

std::vector<stdfs::directory_entry> list(const stdfs::path& folder)
{
    std::vector<stdfs::directory_entry> entries;
    // Opening and advancing this iterator both throw on failure, so a listing that breaks off
    // midway never comes back as a shorter one.
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder)) {
        entries.push_back(entry);
    }
    return entries;
}

bool entry_is_file(const stdfs::directory_entry& entry)
{
    return checked_kind(entry, &stdfs::directory_entry::is_regular_file);
}

bool entry_is_directory(const stdfs::directory_entry& entry)
{
    return checked_kind(entry, &stdfs::directory_entry::is_directory);
}

} // namespace core::fs
