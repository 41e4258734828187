#pragma once

#include "core/base/clock.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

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

// Sets a file's (or folder's) modification and access times to whole seconds since the epoch.
inline void set_mtime(const QString& path, qint64 seconds)
{
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// Whole seconds of a file's modification time, -1 when it cannot be read.
inline qint64 mtime_seconds(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return st.st_mtim.tv_sec;
}

} // namespace testing_support
