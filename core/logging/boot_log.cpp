/*
 * Passes boot lines to whichever writers a BootLog has set, and binds the application's own
 * instance to the logging module's boot functions.
 */
#include "core/logging/boot_log.h"

#include "core/logging/logging_manager.h"

namespace core
{

void BootLog::log_message(const QString& text) const
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (message) {
        message(text);
    }
}

void BootLog::log_error(const QString& text) const
{
    if (error) {
        error(text);
    }
}

BootLog application_boot_log()
{
    BootLog boot_log;
    boot_log.separator = [] { log_boot_separator(); };
    boot_log.message = [](const QString& text) { log_boot_message(text); };
    boot_log.error = [](const QString& text) { log_boot_error(text); };
    return boot_log;
}

} // namespace core
