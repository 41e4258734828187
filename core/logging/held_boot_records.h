#pragma once

// What the boot log's hold of early records (core/logging/held_boot_records.cpp) takes from the
// boot log itself (core/logging/logging_manager.cpp). Internal to core/logging.

#include "core/base/clock.h"
#include "core/logging/logging_manager.h"

#include <QString>

namespace core::logging_detail
{

// One record into boot_up.log alone, now; never throws.
void write_boot_record_to_file(LogLevel level, const QString& message) noexcept;
// The boot log's line of a record made at `created`, without its line break.
QString boot_record_line(clock::TimePoint created, LogLevel level, const QString& message);
// The file the boot log writes: the application logger's once it exists, else the one it will make.
QString boot_log_path();

} // namespace core::logging_detail
