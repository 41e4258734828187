#pragma once

#include "core/base/error_text.h"
#include "core/base/json_file.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace core
{

// The lock file in the project root, and its members in the order they are written.
inline constexpr const char* LOCK_FILE_NAME = ".zepra_lock";
namespace lock_key
{
inline constexpr const char* LOCKED = "locked";
inline constexpr const char* LOCKED_BY = "locked_by";
inline constexpr const char* LOCKED_AT = "locked_at";
inline constexpr const char* PROJECT_PATH = "project_path";
inline constexpr const char* PROCESS_ID = "process_id";
inline constexpr const char* EXPIRES_AT = "expires_at";
} // namespace lock_key

// Raised by the write-operation guard when it refuses an operation; carries only its message.
class ProjectLockError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit ProjectLockError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return error_text(*this); }
};

// The project lock file ".zepra_lock" (who holds a project, its process, when the lock lapses) and
// the project-switch fields of the application config.json. Holds no state but its two settings;
// any number may exist, they share nothing but files. GUI thread only.
//
// Lock-status map (is_project_locked), keys by form:
//   free:  locked=false
//   stale: locked=false, expired=true, reason="timeout"|"process_terminated" (the file was removed)
//   held:  locked=true, locked_by, locked_at, expires_at, project_path, process_running (true, or
//          an invalid QVariant when the lock names no usable local process)
// A lock file that cannot be read or understood counts as held (locked_by "unknown", empty
// times) after the console line "Error checking lock status: <error>": the lock fails closed.
//
// Lock-info map (get_lock_info): empty when config.json is missing; locked=false; locked=true with
// reason, locked_at, locked_by (an invalid QVariant for a missing or null value); or locked=false
// with error.
class ProjectLockManager final
{
public:
    ProjectLockManager();

    // Resolved against the working folder at each use.
    QString config_file;
    int lock_timeout_hours;

    // Project-switch fields of config.json.
    bool set_project_lock(const QString& reason, const QString& source = QStringLiteral("zepra_app"));
    // A project switch: the switch fields set as set_project_lock sets them, and project_path, in
    // one write (members missing from the file come last in that order). Prints nothing; false
    // with `error` when the file was left as it was.
    bool record_project_switch(const QString& project_path, const QString& reason, const QString& source,
                               QString* error = nullptr);
    bool clear_project_lock();
    QVariantMap get_lock_info();
    // The stored project_path: a null QString for a stored null or a value that is not text, the
    // empty string when the file or the key is missing or reading fails.
    QString get_current_project_path();

    // The lock file.
    QVariantMap is_project_locked(const QString& project_path);
    // "<project>/.zepra_lock"; without an argument for the project of config.json. An empty path
    // gives ".zepra_lock" in the working folder.
    QString get_lock_file_path(const std::optional<QString>& project_path = std::nullopt);
    // Creates the lock exclusively: fails when a lock file already exists, unless that file names
    // this process on this host (then it is replaced). `error` receives the failure's text.
    bool create_lock_file(const QString& project_path, const std::optional<QString>& username = std::nullopt,
                          QString* error = nullptr);
    bool remove_lock_file(const QString& project_path);
    bool override_lock(const QString& project_path);
    // Rewrites this instance's lock with fresh times; only while the file names this process and
    // host. Returns false (and fills `error`) otherwise.
    bool renew_lock_file(const QString& project_path, QString* error = nullptr);

    // Only asks the operating system: never signals, suspends or ends a process. A live process of
    // another user counts as running; an id of 0 or below, or one that is not a whole number, does not.
    static bool is_process_running(const Json& process_id);

    // The lock content this instance writes (six members, in order).
    Json build_lock_data(const QString& project_path, const std::optional<QString>& username) const;

    // The identity the lock names: the machine's host name (empty when it cannot be read), and the
    // login name ("unknown" when it cannot be had).
    static QString host_name();
    static QString login_name();

private:
    QVariantMap judge_lock(const QString& project_path, bool last_attempt, bool* changed);
};

// True when the lock content names this process id and this host.
bool lock_names_this_process(const Json& lock_data);

// One reading of a project's lock file, for the checks that ask whose it is.
struct LockFileState
{
    QString path;
    bool present = false;   // anything lies at the path, a dangling link included
    bool is_folder = false; // a folder, which can be neither read nor replaced as a lock
    bool is_link = false;
    std::optional<Json> data; // the object, when the entry is readable JSON holding one

    // The lock names this process and this host (never through a symbolic link).
    bool own() const;
    // The holder and time as the file names them: "unknown" and "" when it cannot be read.
    QString locked_by() const;
    QString locked_at() const;
};
LockFileState read_lock_file(const QString& project_path);

// The refusal text of a held lock, for the guard and the own-write check.
QString lock_refusal_text(const QString& operation_type, const QString& locked_by, const QString& locked_at);

} // namespace core
