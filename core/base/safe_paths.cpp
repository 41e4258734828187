#include "core/base/safe_paths.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace core
{
namespace
{

constexpr int MAX_LINK_DEPTH = 16;

// Resolves symbolic links in the longest existing prefix of `path`, keeping the rest as is.
// A link whose target does not exist (yet) counts as existing: where it points decides, since
// a write through it would create its target.
QString resolve_existing_prefix(const QString& path, int depth = 0)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const QFileInfo info(existing);
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        const QString parent = info.path();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    const QFileInfo info(existing);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() && info.isSymLink() && depth < MAX_LINK_DEPTH) {
        canonical = resolve_existing_prefix(info.symLinkTarget(), depth + 1);
    }
    if (canonical.isEmpty()) {
        canonical = existing;
    }
    return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
}

// A path text that QDir::cleanPath() leaves as it is, with "/" as its only separator: no empty,
// "." or ".." component and no trailing separator; `rooted` allows (only) a leading "/".
bool is_plain(QStringView path, bool rooted)
{
    const QChar* const begin = path.data();
    const QChar* const end = begin + path.size();
    if (begin == end) {
        return false;
    }
    const QChar* part = begin;
    if (*part == QLatin1Char('/')) {
        if (!rooted) {
            return false;
        }
        if (++part == end) {
            return true; // the root itself
        }
    }
    for (const QChar* c = part;; ++c) {
        if (c != end && *c != QLatin1Char('/')) {
            if (*c == QLatin1Char('\\')) {
                return false;
            }
            continue;
        }
        const qsizetype length = c - part;
        const bool dots = length <= 2 && part[0] == QLatin1Char('.') && (length == 1 || part[1] == QLatin1Char('.'));
        if (length == 0 || dots) {
            return false;
        }
        if (c == end) {
            return true;
        }
        part = c + 1;
    }
}

// is_plain(folder, true) for the folder of the last join on this thread, which is nearly always
// the same project folder.
bool is_plain_folder(const QString& folder)
{
    thread_local QString last_plain;
    if (folder == last_plain) {
        return true;
    }
    if (!is_plain(folder, true)) {
        return false;
    }
    last_plain = folder;
    return true;
}

bool is_prefix(const QString& root, const QString& path)
{
    if (path == root) {
        return true;
    }
    const QString with_slash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(with_slash);
}

} // namespace

bool is_inside(const QString& root, const QString& path)
{
    if (root.isEmpty()) {
        return false;
    }
    const QString clean_root = QDir::cleanPath(QDir(root).absolutePath());
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir(clean_root).filePath(path);
    const QString clean = QDir::cleanPath(absolute);
    if (!is_prefix(clean_root, clean)) {
        return false;
    }
    return is_prefix(resolve_existing_prefix(clean_root), resolve_existing_prefix(clean));
}

QString safe_file_name_component(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        name += (separator || c.category() == QChar::Other_Control) ? QLatin1Char('_') : c;
    }
    return name.replace(QLatin1String(".."), QLatin1String("_"));
}

QString resolve_inside(const QString& root, const QString& relative)
{
    const QString clean_root = QDir::cleanPath(QDir(root).absolutePath());
    const QString candidate = QDir::cleanPath(media_file_path(clean_root, relative));
    if (!is_inside(clean_root, candidate)) {
        return QString();
    }
    return candidate;
}

QString media_file_path(const QString& project_path, const QString& stored_path)
{
    // The common case, a clean relative path below a clean folder, is already its own clean form.
    if (is_plain(stored_path, false) && is_plain_folder(project_path)) {
        return project_path == QLatin1String("/") ? QString(project_path + stored_path)
                                                  : QString(project_path + QLatin1Char('/') + stored_path);
    }
    QString stored = stored_path;
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (stored.startsWith(QLatin1Char('/')) || project_path.isEmpty()) {
        return QDir::cleanPath(stored);
    }
    return QDir::cleanPath(project_path + QLatin1Char('/') + stored);
}

QString canonical_path(const QString& path)
{
    if (path.isEmpty()) {
        return QString();
    }
    return resolve_existing_prefix(QDir::cleanPath(QDir(path).absolutePath()));
}

bool remove_tree_no_follow(const QString& folder, QString* error)
{
    std::error_code ec;
    const std::filesystem::path p(folder.toStdString());
    const auto status = std::filesystem::symlink_status(p, ec);
    if (ec || !std::filesystem::exists(status)) {
        return true;
    }
    // remove_all does not follow symbolic links: a link is removed itself, its target stays.
    std::filesystem::remove_all(p, ec);
    if (ec) {
        if (error) {
            *error = QString::fromStdString(ec.message());
        }
        return false;
    }
    return true;
}

} // namespace core
