#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One status read of a file: whether it is there, its size and its modification time. The media
// caches key their entries by it (path, size and time tell a replaced file from the one that was
// read), and the file-facts records of videos carry its size and time.
//
//     const core::FileStamp stamp = core::stat_file(path);
//     if (stamp.is_file && stamp.size > 0) { ... core::modified_time_text(stamp) ... }
//
// Thread-safe, never throws; symbolic links are followed, as opening the file would.
namespace core
{

struct FileStamp
{
    bool exists = false;    // something is at the path (a file, a folder, a device)
    bool is_file = false;   // a regular file
    qint64 size = 0;        // bytes; 0 unless is_file
    qint64 modified_us = 0; // last modification, microseconds since the Unix epoch, rounded to the nearest
    quint64 inode = 0;      // a file put in its place by a rename has another
    QString error;          // why the status could not be read, when it exists but cannot be read

    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && is_file == other.is_file && size == other.size &&
               modified_us == other.modified_us && inode == other.inode;
    }
};

FileStamp stat_file(const QString& path);

// The modification time in UTC, ISO 8601 with "Z": "2024-05-01T12:34:56.123456Z", or
// "2024-05-01T12:34:56Z" when the microseconds are zero.
QString modified_time_text(const FileStamp& stamp);

} // namespace core

Q_DECLARE_METATYPE(core::FileStamp)
