/*
 * Lets tests read and change a project's database, JSON files and file times directly, with
 * failures reported through GoogleTest. Reads go through a read-only connection and exec through a
 * writable one. A failed ASSERT returns only from the helper it stands in, so the calling test
 * runs on.
 */
#pragma once

// Small helpers shared by the project store tests.

#include "core/base/database.h"
#include "core/base/json_file.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace store_test
{

// Every row of a query, each cell as text ("NULL" for a null value).
inline std::vector<QStringList> rows(const QString& db_path, const char* sql)
{
    std::vector<QStringList> out;
    auto db = core::open_database(db_path, core::DbOpen::ReadOnly);
    if (!db) {
        ADD_FAILURE() << "cannot open " << db_path.toStdString();
        return out;
    }
    SQLite::Statement query(*db, sql);
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const SQLite::Column c = query.getColumn(i);
            row.append(c.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(c.getText()));
        }
        out.push_back(row);
    }
    return out;
}

// Takes the first cell of the first row. A query without rows gives an empty string, which
// compares equal to an empty text cell, while a null cell gives "NULL".
inline QString scalar(const QString& db_path, const char* sql)
{
    const auto r = rows(db_path, sql);
    return r.empty() || r.front().isEmpty() ? QString() : r.front().front();
}

inline void exec(const QString& db_path, const char* sql)
{
    auto db = core::open_database(db_path, core::DbOpen::ReadWrite);
    ASSERT_NE(db, nullptr);
    db->exec(sql);
}

// A failed read fails the test but still returns the result's value, so the caller goes on with
// it.
inline core::Json read_json(const QString& path)
{
    const core::JsonReadResult r = core::read_json_file(path);
    EXPECT_TRUE(r.ok()) << path.toStdString() << ": " << r.error.toStdString();
    return r.value;
}

// Sets a file's (or folder's) modification and access times to whole seconds since the epoch.
inline void set_mtime(const QString& path, qint64 seconds)
{
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// Drops the fraction of a second; -1 means that stat failed, for example because the path does not
// exist.
inline qint64 mtime_seconds(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return st.st_mtim.tv_sec;
}

// Runs the scope under another TZ and restores the previous one afterwards.
class ScopedTimeZone final
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            // Copied because the setenv call below may invalidate the pointer getenv gave.
            m_old = std::string(old);
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // Tells an unset TZ from an empty one, so a variable that was absent before is removed
        // again.
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace store_test
