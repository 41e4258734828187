#include "validation/media_tree.h"

#include "validation/file_system.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace validation
{

namespace
{

bool not_found(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// A folder's entries (without "." and ".."), in listing order; false with errno when it could
// not be listed whole.
bool list_folder(const QByteArray& native, std::vector<std::pair<QByteArray, unsigned char>>& entries, int& error)
{
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        error = errno;
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        entries.emplace_back(QByteArray(name), entry->d_type);
        errno = 0;
    }
    error = errno;
    ::closedir(dir);
    return error == 0;
}

} // namespace

MediaTree::MediaTree(const QString& media_text) : m_media_text(media_text) {}

const std::vector<MediaTree::Item>& MediaTree::items()
{
    if (!m_walked) {
        m_walked = true;
        walk_folder(m_media_text, QString(), fs::name_of(fs::to_path(m_media_text)));
    }
    return m_items;
}

bool MediaTree::exists(const QString& text)
{
    items();
    const auto found = m_present.constFind(text);
    if (found != m_present.constEnd()) {
        return found.value();
    }
    return fs::exists(fs::to_path(text));
}

void MediaTree::walk_folder(const QString& text, const QString& relative, const QString& name)
{
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    int error = 0;
    if (!list_folder(QFile::encodeName(text), entries, error)) {
        if (!entries.empty()) {
            // Listed only in part: the walk cannot go on reliably.
            m_items.push_back({Kind::Stop, false, error, text, relative, name});
            m_stopped = true;
        } else {
            m_items.push_back({Kind::Unlistable, false, error, text, relative, name});
        }
        return;
    }
    m_items.push_back({Kind::Folder, entries.empty(), 0, text, relative, name});
    for (const auto& [entry_name, type] : entries) {
        if (!walk_entry(text, relative, entry_name, type) || m_stopped) {
            return;
        }
    }
}

bool MediaTree::walk_entry(const QString& folder_text, const QString& relative, const QByteArray& raw_name,
                           unsigned char type)
{
    const QString name = QFile::decodeName(raw_name);
    const QString text = folder_text + QLatin1Char('/') + name;
    const QString child_relative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
    bool is_link = type == DT_LNK;
    mode_t mode = 0;
    if (type == DT_UNKNOWN) {
        struct stat status;
        if (::lstat(QFile::encodeName(text).constData(), &status) != 0) {
            if (not_found(errno)) {
                return true; // vanished since the listing
            }
            m_items.push_back({Kind::Stop, false, errno, text, child_relative, name});
            m_stopped = true;
            return false;
        }
        is_link = S_ISLNK(status.st_mode);
        mode = status.st_mode;
    }
    bool present = true;
    if (is_link) {
        struct stat status;
        if (::stat(QFile::encodeName(text).constData(), &status) == 0) {
            mode = status.st_mode;
        } else if (not_found(errno)) {
            present = false; // a link that leads nowhere
            mode = 0;
        } else {
            m_items.push_back({Kind::Stop, false, errno, text, child_relative, name});
            m_stopped = true;
            return false;
        }
    } else if (type == DT_REG) {
        mode = S_IFREG;
    } else if (type == DT_DIR) {
        mode = S_IFDIR;
    }
    m_present.insert(text, present);
    if (S_ISREG(mode)) {
        m_items.push_back({Kind::File, false, 0, text, child_relative, name});
    } else if (S_ISDIR(mode) && !is_link) {
        walk_folder(text, child_relative, name);
    }
    return true;
}

} // namespace validation
