#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "core/base/file_status.h"
#include "project/exports/folder_walk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <minizip/zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString could_not_archive(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("Warning: Could not archive ") + what + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

// Opens `path` for reading only when it is a regular file: a named pipe put in its place would
// otherwise block the open (and the archive) for good.
bool open_regular_file(QFile& file, const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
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
    QFile source;
    if (!open_regular_file(source, entry.path, error)) {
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
                                            const ArchiveListOptions& options, QStringList* left_out)
{
    std::vector<ArchiveEntry> entries;
    QStringList skipped;
    const QDir project(project_path);
    const QString project_name = core::path_file_name(project_path);
    const QString target = core::normal_path_text(QFileInfo(archive_path).absoluteFilePath());
    const QString resolved_target = QFileInfo(archive_path).canonicalFilePath();
    const auto visit = [&](const QString& folder, const QFileInfoList& files) {
        const QString relative_folder = project.relativeFilePath(folder);
        if (relative_folder != QLatin1String(".") && excluded(relative_folder, options.excluded_words)) {
            return true;
        }
        for (const QFileInfo& file : files) {
            if (core::normal_path_text(file.absoluteFilePath()) == target ||
                (!resolved_target.isEmpty() && file.canonicalFilePath() == resolved_target)) {
                continue;
            }
            if (!file.isFile()) {
                skipped << could_not_archive(QStringLiteral("file"), file.filePath(),
                                             file.exists() ? QStringLiteral("not a regular file")
                                                           : QStringLiteral("the link leads to nothing"));
                continue;
            }
            const QString relative = project.relativeFilePath(file.filePath());
            entries.push_back(
                {file.filePath(), options.under_project_name ? project_name + QLatin1Char('/') + relative : relative});
        }
        return true;
    };
    const auto folder_left_out = [&](const QFileInfo& folder, const QString& reason) {
        const QString relative = project.relativeFilePath(folder.filePath());
        if (!excluded(relative, options.excluded_words)) {
            skipped << could_not_archive(QStringLiteral("folder"), folder.filePath(), reason);
        }
    };
    walk_following_links(project_path, visit, folder_left_out);
    if (left_out) {
        *left_out = skipped;
    }
    return entries;
}

namespace
{

// The file the zip is written to before it takes the target's place; null (with the reason) when
// none can be made.
std::unique_ptr<QTemporaryFile> temporary_beside(const QString& archive_path, QString* error)
{
    auto file = std::make_unique<QTemporaryFile>(archive_path + QStringLiteral(".XXXXXX"));
    file->setAutoRemove(false);
    if (!file->open()) {
        *error = file->errorString();
        return nullptr;
    }
    file->close();
    return file;
}

// Puts the finished zip in the target's place in one step, with the permissions of the file it
// replaces (else those of a new file).
bool replace_target(const QString& written, const QString& archive_path, QString* error)
{
    const QFileInfo old(archive_path);
    const QFileDevice::Permissions permissions =
        old.isFile() ? old.permissions()
                     : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(written, permissions);
    std::error_code failure;
    std::filesystem::rename(core::fs::to_path(written), core::fs::to_path(archive_path), failure);
    if (failure) {
        *error = QString::fromStdString(failure.message());
        return false;
    }
    return true;
}

} // namespace

ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options)
{
    ArchiveOutcome outcome;
    QString create_error;
    const std::unique_ptr<QTemporaryFile> temporary = temporary_beside(archive_path, &create_error);
    const QString written = temporary ? temporary->fileName() : QString();
    zipFile zip = temporary ? zipOpen64(QFile::encodeName(written).constData(), APPEND_STATUS_CREATE) : nullptr;
    const auto fail = [&](const QString& error) {
        outcome.error = error;
        outcome.cancelled = false;
        if (!written.isEmpty()) {
            QFile::remove(written);
        }
        return outcome;
    };
    if (!zip) {
        return fail(QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path) +
                    (create_error.isEmpty() ? QString() : QStringLiteral(": ") + create_error));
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
            zipClose(zip, nullptr);
            return fail(QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error);
        }
        outcome.warnings << could_not_archive(QStringLiteral("file"), entry.path, error);
    }
    if (zipClose(zip, nullptr) != ZIP_OK) {
        return fail(QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path));
    }
    if (outcome.cancelled && core::is_cancelled(options.discard_on_cancel)) {
        QFile::remove(written);
        outcome.discarded = true;
        return outcome;
    }
    QString error;
    if (!replace_target(written, archive_path, &error)) {
        return fail(QStringLiteral("the archive could not be put in place at ") +
                    QDir::toNativeSeparators(archive_path) + QStringLiteral(": ") + error);
    }
    outcome.completed = !outcome.cancelled;
    return outcome;
}

} // namespace project::exports
