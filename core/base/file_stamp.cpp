/*
 * Condenses one stat call into a plain value, and turns the time held in it back into text. An
 * empty path, a missing one and one that leads through a file give the default stamp without an
 * error; other failures fill in the error text.
 */
#include "core/base/file_stamp.h"

#include "core/base/clock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace core
{

FileStamp stat_file(const QString& path)
{
    FileStamp stamp;
    if (path.isEmpty()) {
        return stamp;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            stamp.error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return stamp;
    }
    stamp.exists = true;
    stamp.is_file = S_ISREG(st.st_mode);
    stamp.size = stamp.is_file ? qint64(st.st_size) : 0;
    stamp.inode = quint64(st.st_ino);
    // The nanoseconds count forward even before 1970: -1 s with 999,999,600 ns joins to -400 ns,
    // which rounds to 0.
    const qint64 ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Round half away from zero to the microsecond; times before 1970 are negative.
    stamp.modified_us = ns >= 0 ? (ns + 500) / 1000 : (ns - 500) / 1000;
    return stamp;
}

QString modified_time_text(const FileStamp& stamp)
{
    const clock::TimePoint when{
        std::chrono::duration_cast<clock::TimePoint::duration>(std::chrono::microseconds(stamp.modified_us))};
    return clock::utc_iso_micros(when);
}

} // namespace core
