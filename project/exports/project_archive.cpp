#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "project/exports/folder_walk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

#include <cstring>

namespace project::exports
{

namespace
{

constexpr qint64 CHUNK_BYTES = 1 << 20;
constexpr int DEFAULT_MEM_LEVEL = 8;
constexpr unsigned long MADE_BY_UNIX = (3ul << 8) | 20ul;
constexpr unsigned long UTF8_NAMES_FLAG = 0x800;
constexpr qint64 ZIP64_SIZE = 0xffffffffLL;

bool excluded(const QString& relative_folder, const QStringList& words)
{
    for (const QString& word : words) {
        if (relative_folder.contains(word)) {
            return true;
        }
    }
    return false;
}

// True when `path` (resolved) lies inside `folder` (resolved).
bool inside(const QString& folder, const QString& path)
{
    return !path.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

unsigned long unix_mode(const QFileInfo& file)
{
    const QFileDevice::Permissions p = file.permissions();
    unsigned long mode = 0100000; // a regular file
    const std::pair<QFileDevice::Permission, unsigned long> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 0040}, {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
        {QFileDevice::ReadOther, 0004}, {QFileDevice::WriteOther, 0002}, {QFileDevice::ExeOther, 0001},
    };
    for (const auto& [permission, bit] : bits) {
        if (p.testFlag(permission)) {
            mode |= bit;
        }
    }
    return mode;
}

// Adds one file; false with `error` when it could not be added whole.
bool add_file(zipFile zip, const ArchiveEntry& entry, QByteArray& buffer, QString* error)
{
    QFile source(entry.path);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    const QFileInfo info(entry.path);
    const QDateTime modified = info.lastModified().toLocalTime();
    if (modified.date().year() < 1980) {
        *error = QStringLiteral("ZIP does not support timestamps before 1980");
        return false;
    }
    zip_fileinfo zi;
    std::memset(&zi, 0, sizeof zi);
    zi.tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
    zi.tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
    zi.tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
    zi.tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
    zi.tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
    zi.tmz_date.tm_year = static_cast<uInt>(modified.date().year());
    zi.external_fa = unix_mode(info) << 16;

    const QByteArray name = entry.arcname.toUtf8();
    bool ascii = true;
    for (const char c : name) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    const int zip64 = source.size() >= ZIP64_SIZE ? 1 : 0;
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEFAULT_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                MADE_BY_UNIX, ascii ? 0 : UTF8_NAMES_FLAG, zip64) != ZIP_OK) {
        *error = QStringLiteral("the archive refused the entry");
        return false;
    }
    bool whole = true;
    while (whole) {
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            *error = source.errorString();
            whole = false;
        } else if (read == 0) {
            break;
        } else if (zipWriteInFileInZip(zip, buffer.constData(), static_cast<unsigned>(read)) != ZIP_OK) {
            *error = QStringLiteral("the archive could not be written");
            whole = false;
        }
    }
    if (zipCloseFileInZip(zip) != ZIP_OK && whole) {
        *error = QStringLiteral("the archive could not be written");
        whole = false;
    }
    return whole;
}

} // namespace

std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options)
{
    std::vector<ArchiveEntry> entries;
    const QDir project(project_path);
    const QString project_name = core::path_file_name(project_path);
    const QString resolved_project = QFileInfo(project_path).canonicalFilePath();
    const QString target = core::normal_path_text(QFileInfo(archive_path).absoluteFilePath());
    const QString resolved_target = QFileInfo(archive_path).canonicalFilePath();
    walk_top_down(project_path, [&](const QString& folder, const QFileInfoList& files) {
        const QString relative_folder = project.relativeFilePath(folder);
        if (relative_folder != QLatin1String(".") && excluded(relative_folder, options.excluded_words)) {
            return true;
        }
        for (const QFileInfo& file : files) {
            if (core::normal_path_text(file.absoluteFilePath()) == target ||
                (!resolved_target.isEmpty() && file.canonicalFilePath() == resolved_target)) {
                continue;
            }
            if (file.isSymLink() && file.exists() && !inside(resolved_project, file.canonicalFilePath())) {
                continue;
            }
            const QString relative = project.relativeFilePath(file.filePath());
            entries.push_back({file.filePath(),
                               options.under_project_name ? project_name + QLatin1Char('/') + relative : relative});
        }
        return true;
    });
    return entries;
}

ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options)
{
    ArchiveOutcome outcome;
    const QByteArray target = QFile::encodeName(archive_path);
    zipFile zip = zipOpen64(target.constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        outcome.error = QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path);
        return outcome;
    }
    QByteArray buffer(CHUNK_BYTES, Qt::Uninitialized);
    for (const ArchiveEntry& entry : entries) {
        if (core::is_cancelled(options.cancelled)) {
            outcome.cancelled = true;
            break;
        }
        if (options.on_file) {
            options.on_file(outcome.archived + 1, QFileInfo(entry.arcname).fileName());
        }
        QString error;
        if (add_file(zip, entry, buffer, &error)) {
            ++outcome.archived;
            continue;
        }
        if (options.stop_at_first_failure) {
            outcome.error = QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error;
            zipClose(zip, nullptr);
            return outcome;
        }
        outcome.warnings << QStringLiteral("Warning: Could not archive file ") + QDir::toNativeSeparators(entry.path) +
                                QStringLiteral(": ") + error;
    }
    if (zipClose(zip, nullptr) != ZIP_OK) {
        outcome.error = QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path);
        outcome.cancelled = false;
        return outcome;
    }
    outcome.completed = !outcome.cancelled;
    return outcome;
}

} // namespace project::exports
