#pragma once

#include <QString>

#include <functional>

namespace core
{

// The boot log as its three writers: the session separator, an INFO line and an ERROR line. The
// application's component registry holds the one instance (application_boot_log(), bound at
// start) and hands it, by reference, to everyone who writes boot lines: start-up's steps, the
// start-up dialog, the main window and the configuration loader. A test hands writers of its own.
// An empty writer means that kind of line is not written.
struct BootLog
{
    std::function<void()> separator;
    std::function<void(const QString& message)> message;
    std::function<void(const QString& message)> error;

    // All three writers are set.
    bool available() const { return separator && message && error; }

    // Each writes through its writer when that writer is set, and does nothing otherwise.
    void log_message(const QString& text) const;
    void log_error(const QString& text) const;
};

// The logging module's boot log, logs/boot_up.log: log_boot_separator, log_boot_message and
// log_boot_error, which never throw.
BootLog application_boot_log();

} // namespace core
