#pragma once

#include "core/base/clock.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace testing_support
{

// Sets the access and modification times of a file or folder (links not followed).
inline bool set_modification_time(const QString& path, core::clock::TimePoint when)
{
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(when.time_since_epoch()).count();
    const timespec stamp{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const timespec times[2] = {stamp, stamp};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace testing_support
