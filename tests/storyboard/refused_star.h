#pragma once

// The database refusing one shot's star, for the tests of the galleries' automatic stars: a
// trigger that raises on setting the starred flag of that shot's takes; and another window's star
// set while the automatic stars run, with a read that keeps their write from its commit.

#include "core/base/cancel_check.h"
#include "core/base/console.h"
#include "core/base/database.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace storyboard_testing
{

struct StarRefusal
{
    const char* name;
    const char* raise;   // the trigger's RAISE
    bool others_starred; // the other shots of the write end starred
};

inline constexpr StarRefusal STAR_REFUSALS[] = {
    {"the star's statement refused", "ABORT", true},
    // A failure that ends the whole transaction takes the stars before it along, and nothing after
    // it is written outside a transaction.
    {"the whole write ended", "ROLLBACK", false},
};

// The statement that makes the trigger refuse every star of the shot `shot_id`.
inline QString refuse_stars_of(qint64 shot_id, const StarRefusal& refusal)
{
    return QStringLiteral("CREATE TRIGGER refuse_star BEFORE UPDATE OF starred ON takes WHEN NEW.starred = 1 AND "
                          "NEW.shot_id = %1 BEGIN SELECT RAISE(%2, 'star refused'); END")
        .arg(shot_id)
        .arg(QLatin1String(refusal.raise));
}

// How many console lines hold `fragment`.
inline qsizetype lines_with(const core::ConsoleCapture& cap, const QString& fragment)
{
    const QStringList lines = cap.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&fragment](const QString& line) { return line.contains(fragment); });
}

// The two ends of the automatic stars' write that WorkMeanwhile gives: its commit, or its commit
// failing as busy while another window's read holds the database.
struct CommitCase
{
    const char* name;
    bool commit_fails;
};
inline constexpr CommitCase COMMIT_CASES[] = {
    {"committed", false},
    {"the commit failed", true},
};

// Another window at work between the automatic stars' read and their write. On the first call of
// check() (the automatic stars ask it once their read is done, before their write), `star_sql`
// stars a take through a connection of its own; with `hold_commit`, a read then starts that keeps
// the database's shared lock while this object lives, so that the write's commit waits for it
// until its busy wait (shortened here) ends and fails as busy.
class WorkMeanwhile final
{
public:
    WorkMeanwhile(const QString& project_path, QString star_sql, bool hold_commit)
        : m_db_path(core::project_db_path(project_path).toStdString()), m_star_sql(std::move(star_sql)),
          m_hold_commit(hold_commit)
    {
    }
    WorkMeanwhile(const WorkMeanwhile&) = delete;
    WorkMeanwhile& operator=(const WorkMeanwhile&) = delete;

    core::CancelCheck check()
    {
        return [this] {
            if (!m_done) {
                m_done = true;
                SQLite::Database(m_db_path, SQLite::OPEN_READWRITE).exec(m_star_sql.toStdString());
                if (m_hold_commit) {
                    m_reader.emplace(m_db_path, SQLite::OPEN_READONLY);
                    m_reading.emplace(*m_reader, "SELECT take_id FROM takes");
                    m_reading->executeStep();
                }
            }
            return false;
        };
    }

private:
    core::ScopedDelay m_short_wait{core::DB_BUSY_TIMEOUT, std::chrono::milliseconds(200)};
    std::string m_db_path;
    QString m_star_sql;
    bool m_hold_commit;
    bool m_done = false;
    std::optional<SQLite::Database> m_reader;
    std::optional<SQLite::Statement> m_reading; // declared after its connection: ends first
};

} // namespace storyboard_testing
