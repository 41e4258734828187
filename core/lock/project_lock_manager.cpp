/*
 * Keeps a project's lock file and the project-switch fields of config.json. Switch fields go
 * through the app config helpers; the lock file is filled by build_lock_data, published by
 * create_exclusive and judged by judge_lock, which is_project_locked runs at most twice. A lock
 * gives way once its expiry has passed or its process on this host is gone, while content that
 * cannot be parsed counts as held. Ownership is a separate question, answered from process id and
 * host by lock_names_this_process; replacing an existing lock and renewing one both depend on it.
 */
#include "core/lock/project_lock_manager.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/config/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace core
{
namespace
{

// Maps a JSON scalar to the matching QVariant type; null becomes an invalid QVariant, and an array
// or object becomes its JSON text, so a caller can show any value without failing.
QVariant json_to_variant(const Json& value)
{
    if (value.is_null())
        return QVariant();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>();
    // Integers are tested before numbers in general, because is_number() is true for them too and
    // would turn them into doubles.
    if (value.is_number_integer())
        return QVariant::fromValue(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    return QString::fromStdString(dump_json(value, -1));
}

// The fallback stands in for a missing key only. A key that is present with null gives an invalid
// QVariant, so a lock with "locked_by": null does not come out as "unknown".
QVariant member_or(const Json& object, const char* key, const QVariant& fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    return json_to_variant(*it);
}

// Reads config.json into an object. Missing is reported through `missing`, not as a failure.
bool read_config_object(const QString& path, Json* object, bool* missing, QString* error)
{
    std::optional<Json> config = read_app_config_object(error, missing, path);
    // A missing file also returns false; callers that care must look at `missing` to tell it from
    // a failure.
    if (!config || *missing)
        return false;
    *object = std::move(*config);
    return true;
}

// Tells whether a time names its zone at the end: "2024-05-01T10:00:00Z" and "...+02:00" or
// "...+0200" pass, "...10:00:00" and "...+02" do not. judge_lock needs this because a time without
// an offset is no fixed instant to compare with the clock.
bool has_utc_offset(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"((Z|[+-]\d{2}:?\d{2})$)"));
    return re.match(text.trimmed()).hasMatch();
}

// The host part of "<user>@<host>", split at the last "@"; empty when there is none.
QString host_of(const QString& locked_by)
{
    // The last "@" counts because a user name may hold one itself: "ann@corp@box" gives "box".
    const int at = locked_by.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : locked_by.mid(at + 1);
}

// The process id as a whole number: a number is truncated toward zero, a text must hold a decimal
// integer. std::nullopt when it cannot be taken as one.
std::optional<qint64> process_id_value(const Json& process_id)
{
    if (process_id.is_boolean())
        return process_id.get<bool>() ? 1 : 0;
    // An unsigned value above LLONG_MAX is capped instead of wrapping to a negative id;
    // is_process_running then rejects it as too large.
    if (process_id.is_number_integer())
        return process_id.is_number_unsigned() && process_id.get<std::uint64_t>() > std::uint64_t(LLONG_MAX)
                   ? std::optional<qint64>(LLONG_MAX)
                   : std::optional<qint64>(process_id.get<qint64>());
    if (process_id.is_number_float()) {
        const double v = std::trunc(process_id.get<double>());
        if (!std::isfinite(v))
            return std::nullopt;
        // Converting a double outside the range of qint64 is undefined, so values beyond 9e18
        // either way are capped before the cast. In range, 4242.9 has already become 4242.
        return v > 9e18 ? LLONG_MAX : (v < -9e18 ? LLONG_MIN : qint64(v));
    }
    if (process_id.is_string()) {
        bool ok = false;
        // Surrounding blanks are accepted, so " 4242 " gives 4242, while "42.5" and "12ab" leave
        // ok false and end in std::nullopt.
        const qint64 v = QString::fromStdString(process_id.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// exists() follows links and is false for a dangling one, hence the second test: such a link still
// occupies the name and must count as a lock file.
bool lock_file_present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Carries the same keys as the held map of judge_lock, plus error, so readers of a held state need
// no special case for an unreadable file.
QVariantMap held_unreadable(const QString& error)
{
    QVariantMap map;
    map.insert(QStringLiteral("locked"), true);
    map.insert(QStringLiteral("locked_by"), QStringLiteral("unknown"));
    map.insert(QStringLiteral("locked_at"), QString(""));
    map.insert(QStringLiteral("expires_at"), QString(""));
    map.insert(QStringLiteral("project_path"), QString(""));
    map.insert(QStringLiteral("process_running"), QVariant());
    map.insert(QStringLiteral("error"), error);
    return map;
}

QVariantMap stale(const char* reason)
{
    QVariantMap map;
    map.insert(QStringLiteral("locked"), false);
    map.insert(QStringLiteral("expired"), true);
    map.insert(QStringLiteral("reason"), QString::fromLatin1(reason));
    return map;
}

// Writes every byte and flushes them to the disk; on false, errno still holds the reason, which
// the caller must save before its next system call.
bool write_all(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked: if 100 of 250 go out, done becomes 100 and the
        // next round offers the remaining 150.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return ::fsync(fd) == 0;
}

QString errno_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Exists is kept apart from Failed because create_lock_file may still replace a lock that is its
// own.
enum class CreateResult {
    Created,
    Exists,
    Failed,
};

// Writes the bytes to a new file at `path` that must not exist yet: a temporary file hard-linked
// to the name (the link fails when the name exists), or, where the file system has no hard links,
// an exclusive open. Either way two writers cannot both succeed.
CreateResult create_exclusive(const QString& path, const QByteArray& bytes, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file lies beside the target, since a hard link cannot cross file systems;
    // process id and random number keep concurrent writers from sharing one.
    const QByteArray temp = QFile::encodeName(
        QString(path + QStringLiteral(".%1.%2.tmp").arg(::getpid()).arg(QRandomGenerator::global()->generate())));
    const int tfd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (tfd < 0) {
        *error = errno_text(errno);
        return CreateResult::Failed;
    }
    const bool written = write_all(tfd, bytes);
    // Saved at once, because close and unlink may overwrite errno before the text is made.
    const int write_errno = errno;
    ::close(tfd);
    if (!written) {
        ::unlink(temp.constData());
        *error = errno_text(write_errno);
        return CreateResult::Failed;
    }
    // The name appears only after the content is complete and flushed, so a reader that finds the
    // lock through this path sees all of it.
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return CreateResult::Created;
    }
    const int link_errno = errno;
    ::unlink(temp.constData());
    if (link_errno == EEXIST)
        return CreateResult::Exists;
    // These codes are taken to mean that linking is not possible here, which leads to the
    // exclusive open below; any other code is a real failure.
    if (link_errno != EPERM && link_errno != ENOTSUP && link_errno != EOPNOTSUPP && link_errno != EXDEV &&
        link_errno != EMLINK) {
        *error = errno_text(link_errno);
        return CreateResult::Failed;
    }
    // O_EXCL keeps the creation exclusive, but here the name exists before its content. A reader
    // arriving in between finds JSON it cannot parse, which judge_lock reports as held.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return CreateResult::Exists;
        *error = errno_text(errno);
        return CreateResult::Failed;
    }
    const bool ok = write_all(fd, bytes);
    const int err = errno;
    ::close(fd);
    // A partly written lock must not stay behind: it would count as held, and as it cannot be
    // parsed it would neither expire nor be recognised as this instance's own.
    if (!ok) {
        ::unlink(target.constData());
        *error = errno_text(err);
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

} // namespace

ProjectLockManager::ProjectLockManager() : config_file(QString::fromLatin1(APP_CONFIG_FILE)), lock_timeout_hours(12) {}

namespace
{

// The one place that sets the four switch fields, so set_project_lock and record_project_switch
// store them alike.
void mark_switch(Json& config, const QString& reason, const QString& source, const QString& locked_at)
{
    config[config_key::PROJECT_LOCKED] = true;
    config[config_key::LOCK_REASON] = to_std(reason);
    config[config_key::LOCKED_AT] = to_std(locked_at);
    config[config_key::LOCKED_BY] = to_std(source);
}

} // namespace

bool ProjectLockManager::set_project_lock(const QString& reason, const QString& source)
{
    // Taken once, outside the callback, so the stored time and the one printed afterwards are the
    // same.
    const QString locked_at = clock::utc_iso_seconds(clock::now());
    const auto mark = [&](Json& config) {
        mark_switch(config, reason, source, locked_at);
        return true;
    };
    QString error;
    if (update_app_config(mark, &error, work_file(config_file)) != JsonUpdate::Written) {
        console(QString("Error setting project lock: " + error));
        return false;
    }
    console(QString("Project locked: " + reason + " at " + locked_at));
    return true;
}

bool ProjectLockManager::record_project_switch(const QString& project_path, const QString& reason,
                                               const QString& source, QString* error)
{
    const QString locked_at = clock::utc_iso_seconds(clock::now());
    const auto mark = [&](Json& config) {
        mark_switch(config, reason, source, locked_at);
        config[config_key::PROJECT_PATH] = to_std(project_path);
        return true;
    };
    return update_app_config(mark, error, work_file(config_file)) == JsonUpdate::Written;
}

bool ProjectLockManager::clear_project_lock()
{
    // A missing file, or one with no switch in progress, is not rewritten.
    const auto clear = [](Json& config) {
        // Returning false from the callback asks for no write, which comes back as Unchanged and
        // counts as success: there was nothing to clear.
        const auto it = config.find(config_key::PROJECT_LOCKED);
        if (it == config.end() || !json_truthy(*it))
            return false;
        config[config_key::PROJECT_LOCKED] = false;
        // The details are set to null rather than erased, so the keys stay in the file;
        // project_path is left alone, as the project remains the current one.
        config[config_key::LOCK_REASON] = nullptr;
        config[config_key::LOCKED_AT] = nullptr;
        config[config_key::LOCKED_BY] = nullptr;
        return true;
    };
    QString error;
    switch (update_app_config(clear, &error, work_file(config_file))) {
    case JsonUpdate::Unchanged:
        return true;
    case JsonUpdate::Failed:
        console(QString("Error clearing project lock: " + error));
        return false;
    case JsonUpdate::Written:
        break;
    }
    console(QStringLiteral("Project lock cleared"));
    return true;
}

QVariantMap ProjectLockManager::get_lock_info()
{
    Json config;
    bool missing = false;
    QString error;
    QVariantMap map;
    if (!read_config_object(work_file(config_file), &config, &missing, &error)) {
        if (missing)
            return map;
        console(QString("Error getting lock info: " + error));
        map.insert(QStringLiteral("locked"), false);
        map.insert(QStringLiteral("error"), error);
        return map;
    }
    const auto it = config.find(config_key::PROJECT_LOCKED);
    // Without a truthy flag the other switch fields are not reported, even if the file still holds
    // values for them.
    if (it == config.end() || !json_truthy(*it)) {
        map.insert(QStringLiteral("locked"), false);
        return map;
    }
    map.insert(QStringLiteral("locked"), true);
    map.insert(QStringLiteral("reason"), member_or(config, config_key::LOCK_REASON, QVariant()));
    map.insert(QStringLiteral("locked_at"), member_or(config, config_key::LOCKED_AT, QVariant()));
    map.insert(QStringLiteral("locked_by"), member_or(config, config_key::LOCKED_BY, QVariant()));
    return map;
}

QString ProjectLockManager::get_current_project_path()
{
    Json config;
    bool missing = false;
    QString error;
    if (!read_config_object(work_file(config_file), &config, &missing, &error))
        return QString("");
    const auto it = config.find(config_key::PROJECT_PATH);
    if (it == config.end())
        return QString("");
    if (!it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

// std::nullopt and an empty path differ: the first asks config.json for the current project, the
// second goes straight to the working folder. A null or empty stored path ends there as well.
QString ProjectLockManager::get_lock_file_path(const std::optional<QString>& project_path)
{
    const QString project = project_path ? *project_path : get_current_project_path();
    if (project.isEmpty())
        return work_file(QString::fromLatin1(LOCK_FILE_NAME));
    return work_file(QDir(project).filePath(QString::fromLatin1(LOCK_FILE_NAME)));
}

QString ProjectLockManager::host_name()
{
    return QSysInfo::machineHostName();
}

// The environment is asked first, in this order, and the first non-empty variable wins; the
// password database serves only when none is set.
QString ProjectLockManager::login_name()
{
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    struct passwd pwd;
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with `found` null when the user id has no entry, so success alone does
    // not mean there is a name to read.
    if (::getpwuid_r(::getuid(), &pwd, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("unknown");
}

Json ProjectLockManager::build_lock_data(const QString& project_path, const std::optional<QString>& username) const
{
    const QString user = username ? *username : login_name();
    const QString host = host_name();
    const QFileInfo info(work_file(project_path));
    // canonicalFilePath resolves links but is empty for a path that does not exist; the cleaned
    // absolute path then takes its place.
    QString absolute = info.canonicalFilePath();
    if (absolute.isEmpty())
        absolute = QDir::cleanPath(info.absoluteFilePath());
    Json data = Json::object();
    data[lock_key::LOCKED] = true;
    data[lock_key::LOCKED_BY] = to_std(QString(user + QLatin1Char('@') + host));
    // Both times are written with their offset, because judge_lock refuses an expiry without one.
    // With the default of 12 hours, a lock taken at 08:00 UTC expires at 20:00 UTC.
    data[lock_key::LOCKED_AT] = to_std(clock::utc_iso_offset(clock::now()));
    data[lock_key::PROJECT_PATH] = to_std(QDir::toNativeSeparators(absolute));
    data[lock_key::PROCESS_ID] = qint64(::getpid());
    data[lock_key::EXPIRES_AT] = to_std(clock::utc_iso_offset(clock::now() + std::chrono::hours(lock_timeout_hours)));
    return data;
}

bool ProjectLockManager::create_lock_file(const QString& project_path, const std::optional<QString>& username,
                                          QString* error)
{
    const auto fail = [error](const QString& text) {
        console(QString("Error creating lock file: " + text));
        if (error)
            *error = text;
        return false;
    };
    const QString path = get_lock_file_path(project_path);
    // A lock written without a host would end in a bare "@", and lock_names_this_process would
    // never match it, so this instance could not renew or replace its own lock.
    if (host_name().isEmpty())
        return fail(QStringLiteral("the host name cannot be read"));
    const Json data = build_lock_data(project_path, username);
    const QByteArray bytes = QByteArray::fromStdString(dump_json(data, 2));
    QString failure;
    switch (create_exclusive(path, bytes, &failure)) {
    case CreateResult::Created:
        break;
    case CreateResult::Failed:
        return fail(failure);
    case CreateResult::Exists:
        // Only a lock of this very instance may be replaced here; any other one is judged (and
        // removed) by its test or by a confirmed override first.
        if (!read_lock_file(project_path).own())
            return fail(QString("a lock file already exists: " + path));
        if (!write_file_atomic(path, bytes, &failure))
            return fail(failure);
        break;
    }
    console(QString("Project locked: " + project_path + " by " + json_string(data, lock_key::LOCKED_BY)));
    return true;
}

// Ownership is read from the file each time, not remembered, so an instance whose lock was
// overridden and taken by another does not write over the new holder's.
bool ProjectLockManager::renew_lock_file(const QString& project_path, QString* error)
{
    const LockFileState lock = read_lock_file(project_path);
    if (!lock.own()) {
        if (error)
            *error = QStringLiteral("the lock file no longer names this instance");
        return false;
    }
    // Keeps the user name the lock was created with, which may not be the login name: "ann@box"
    // gives "ann", and build_lock_data adds the host again. own() has just matched a non-empty
    // host, so there is an "@" to cut at.
    QString by = lock.locked_by();
    by.truncate(by.lastIndexOf(QLatin1Char('@')));
    const Json data = build_lock_data(project_path, by);
    return write_file_atomic(lock.path, QByteArray::fromStdString(dump_json(data, 2)), error);
}

// Does not ask whose lock it is; the caller must have settled that. An absent file counts as
// success, so a repeated call does no harm.
bool ProjectLockManager::remove_lock_file(const QString& project_path)
{
    const QString path = get_lock_file_path(project_path);
    if (!lock_file_present(path))
        return true;
    QFile file(path);
    if (!file.remove()) {
        console(QString("Error removing lock file: " + file.errorString()));
        return false;
    }
    console(QString("Lock file removed: " + path));
    return true;
}

// Unlike remove_lock_file, returns false when there is no lock, since nothing was overridden. It
// removes a lock of any owner and creates none, so taking the project still needs
// create_lock_file.
bool ProjectLockManager::override_lock(const QString& project_path)
{
    const QString path = get_lock_file_path(project_path);
    if (!lock_file_present(path))
        return false;
    QFile file(path);
    if (!file.remove()) {
        console(QString("Error overriding lock: " + file.errorString()));
        return false;
    }
    console(QString("Lock overridden for project: " + project_path));
    return true;
}

bool ProjectLockManager::is_process_running(const Json& process_id)
{
    const std::optional<qint64> pid = process_id_value(process_id);
    // kill gives ids of 0 and below a different meaning, namely process groups or all processes.
    // Ids above INT_MAX would be cut down by the cast to pid_t: 4294967297 could become 1, a
    // process that does exist.
    if (!pid || *pid <= 0 || *pid > qint64(INT_MAX))
        return false;
    // The null signal only asks whether the id exists; EPERM means it exists under another user.
    if (::kill(pid_t(*pid), 0) == 0)
        return true;
    return errno == EPERM;
}

QVariantMap ProjectLockManager::is_project_locked(const QString& project_path)
{
    // A stale lock is removed only while the file still holds what was judged, so a fresh lock
    // that another instance wrote in between is judged anew instead of being deleted unseen.
    for (int attempt = 0;; ++attempt) {
        bool changed = false;
        // The first pass may report a change and is followed by a second; that one runs as the
        // last attempt, never sets `changed`, and so ends the loop.
        QVariantMap state = judge_lock(project_path, attempt > 0, &changed);
        if (!changed)
            return state;
    }
}

// One pass over the lock file: read, parse, test the expiry, then the host, then the process. The
// expiry comes first, so a lapsed lock is removed even while its process still runs. `changed` is
// set only when the caller should judge again, and the returned map is then empty.
QVariantMap ProjectLockManager::judge_lock(const QString& project_path, bool last_attempt, bool* changed)
{
    const QString path = get_lock_file_path(project_path);
    if (!lock_file_present(path)) {
        QVariantMap map;
        map.insert(QStringLiteral("locked"), false);
        return map;
    }
    auto fail_closed = [](const QString& error) {
        console(QString("Error checking lock status: " + error));
        return held_unreadable(error);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail_closed(file.errorString());
    // The raw bytes are kept, not just the parsed object, because remove_stale compares them with
    // the file to notice a lock written since.
    const QByteArray judged = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail_closed(file.errorString());
    file.close();
    const JsonReadResult read = parse_json_bytes(judged);
    if (!read.ok())
        return fail_closed(read.error.isEmpty() ? QStringLiteral("the lock file cannot be read") : read.error);
    const Json& data = read.value;
    if (!data.is_object())
        return fail_closed(QStringLiteral("the lock file does not hold a JSON object"));

    auto remove_stale = [&](const char* reason) {
        QFile again(path);
        const QByteArray now = again.open(QIODevice::ReadOnly) ? again.readAll() : QByteArray();
        if (again.isOpen() && now != judged) {
            // On the first pass a changed file is handed back for a new judgement; on the last one
            // it is reported as held, so two busy instances cannot keep the loop going.
            if (!last_attempt) {
                *changed = true;
                return QVariantMap();
            }
            return fail_closed(QStringLiteral("the lock file changed while it was tested"));
        }
        remove_lock_file(project_path);
        return stale(reason);
    };

    const auto expires_it = data.find(lock_key::EXPIRES_AT);
    const QString expires_text = expires_it != data.end() && expires_it->is_string()
                                     ? QString::fromStdString(expires_it->get<std::string>())
                                     : QString();
    const std::optional<clock::TimePoint> expires =
        has_utc_offset(expires_text) ? clock::parse_iso(expires_text) : std::nullopt;
    // Without a usable expiry nothing tells when the lock ends, so it is held instead of being
    // taken as expired. A missing or non-text expires_at arrives here as an empty string.
    if (!expires)
        return fail_closed(QString("Invalid isoformat string: '" + expires_text + "'"));

    // A lock still holds at the exact moment of its expiry; only a later time removes it.
    if (clock::now() > *expires)
        return remove_stale("timeout");

    QVariantMap held;
    held.insert(QStringLiteral("locked"), true);
    held.insert(QStringLiteral("locked_by"), member_or(data, lock_key::LOCKED_BY, QStringLiteral("unknown")));
    held.insert(QStringLiteral("locked_at"), member_or(data, lock_key::LOCKED_AT, QString("")));
    held.insert(QStringLiteral("expires_at"), member_or(data, lock_key::EXPIRES_AT, QString("")));
    held.insert(QStringLiteral("project_path"), member_or(data, lock_key::PROJECT_PATH, QString("")));
    held.insert(QStringLiteral("process_running"), QVariant());

    // A process id means something only on the machine that wrote it: a lock of another (or an
    // unnamed) host holds until it expires.
    const QString host = host_of(json_string(data, lock_key::LOCKED_BY));
    if (host.isEmpty() || host.compare(host_name(), Qt::CaseInsensitive) != 0)
        return held;

    const auto pid_it = data.find(lock_key::PROCESS_ID);
    // With no usable id there is no process to ask about, so the lock stays held until its expiry,
    // with process_running left invalid.
    if (pid_it == data.end() || !json_truthy(*pid_it))
        return held;
    // An id below 1 names no process (is_process_running answers false without signalling), so
    // such a lock is removed like one whose process has ended.
    if (is_process_running(*pid_it)) {
        held.insert(QStringLiteral("process_running"), true);
        return held;
    }
    return remove_stale("process_terminated");
}

bool lock_names_this_process(const Json& lock_data)
{
    if (!lock_data.is_object())
        return false;
    const auto pid_it = lock_data.find(lock_key::PROCESS_ID);
    // Stricter than is_process_running: only a JSON integer can match, so an id stored as the text
    // "4242" or as 4242.0 never makes a lock this process's own.
    if (pid_it == lock_data.end() || !pid_it->is_number_integer() || pid_it->get<qint64>() != qint64(::getpid()))
        return false;
    const QString host = host_of(json_string(lock_data, lock_key::LOCKED_BY));
    const QString mine = ProjectLockManager::host_name();
    // The host must match too, since another machine can have a process with the same id. An
    // unreadable host name must not match a lock that names no host, hence the test for empty.
    return !mine.isEmpty() && host.compare(mine, Qt::CaseInsensitive) == 0;
}

bool LockFileState::own() const
{
    return data && !is_link && lock_names_this_process(*data);
}

QString LockFileState::locked_by() const
{
    return data ? json_string(*data, lock_key::LOCKED_BY, QStringLiteral("unknown")) : QStringLiteral("unknown");
}

QString LockFileState::locked_at() const
{
    return data ? json_string(*data, lock_key::LOCKED_AT) : QString();
}

LockFileState read_lock_file(const QString& project_path)
{
    LockFileState state;
    // A temporary manager is enough: with a path given, get_lock_file_path uses neither of its
    // settings.
    state.path = ProjectLockManager().get_lock_file_path(project_path);
    const QFileInfo info(state.path);
    state.is_link = info.isSymLink();
    state.present = info.exists() || state.is_link;
    state.is_folder = info.isDir();
    if (state.present && !state.is_folder) {
        JsonReadResult read = read_json_file(state.path);
        // The reason for a failed read is dropped and data stays empty; own() is then false, so a
        // lock that cannot be read is never replaced or renewed.
        if (read.ok() && read.value.is_object())
            state.data = std::move(read.value);
    }
    return state;
}

QString lock_refusal_text(const QString& operation_type, const QString& locked_by, const QString& locked_at)
{
    return QString("Cannot perform '" + operation_type + "' operation. Project is currently locked by " + locked_by +
                   " since " + locked_at + ". Only one user can access a project at a time.");
}

} // namespace core
