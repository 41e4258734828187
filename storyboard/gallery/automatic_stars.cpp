#include "storyboard/gallery/automatic_stars.h"
#include "storyboard/gallery/automatic_stars_store.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QSet>

#include <exception>
#include <optional>
#include <utility>

namespace storyboard
{
namespace
{

using Outcome = AutomaticStar::Outcome;
using automatic_stars_store::Pick;

// One call's automatic stars: the read of every shot, then the one write of those to star.
class StarRun final
{
public:
    StarRun(const QString& project_path, const AutomaticStarKind& kind, const core::CancelCheck& cancelled)
        : m_project_path(project_path), m_kind(kind), m_cancelled(cancelled)
    {
    }

    std::map<qint64, AutomaticStar> run(const std::vector<qint64>& shot_ids);

private:
    bool stopped() const { return core::is_cancelled(m_cancelled); }
    void print(const QString& line, qint64 shot_id, const QString& second, const QString& third = QString()) const;

    void read(const std::vector<qint64>& shot_ids);
    void read_one(SQLite::Database& db, qint64 shot_id);
    void write();
    // False when a stop ended the wait of the shot's star.
    bool star_one(SQLite::Database& db, qint64 shot_id, const QString& shot_name);
    void refuse(qint64 shot_id, const QString& shot_name);

    void found(qint64 shot_id, Outcome outcome, const core::Take& take);
    void fail(qint64 shot_id, const QString& error);
    // After a write that ended without its commit: the stars the write found are the database's,
    // and stay; those it wrote are gone.
    void keep_stars_found_in_write();

    const QString& m_project_path;
    const AutomaticStarKind& m_kind;
    const core::CancelCheck& m_cancelled;
    std::map<qint64, AutomaticStar> m_results;
    QSet<qint64> m_reported;                           // shots whose failure has its console line already
    std::vector<std::pair<qint64, QString>> m_to_star; // shot id and name, in the order asked
    // What the write found or did for each shot, told once it is committed.
    struct Written
    {
        Outcome outcome;
        core::Take take;
        QString shot_name;
    };
    std::map<qint64, Written> m_written;
};

void StarRun::print(const QString& line, qint64 shot_id, const QString& second, const QString& third) const
{
    if (line.isEmpty()) {
        return;
    }
    // Filled in one pass, so that a name holding a place-marker stays as it is; each line takes as
    // many values as it has markers.
    const QString id = QString::number(shot_id);
    if (line.contains(QLatin1String("%3"))) {
        core::console(line.arg(id, second, third));
    } else if (line.contains(QLatin1String("%2"))) {
        core::console(line.arg(id, second));
    } else {
        core::console(line.arg(id));
    }
}

std::map<qint64, AutomaticStar> StarRun::run(const std::vector<qint64>& shot_ids)
{
    try {
        read(shot_ids);
        if (m_to_star.empty() || stopped()) {
            return m_results;
        }
        write();
        return m_results;
    } catch (const std::exception& e) {
        keep_stars_found_in_write();
        if (stopped()) {
            return m_results; // a stop, not a failure: nothing of the write was kept
        }
        // Every shot without an outcome of its own: nothing of the write was kept.
        for (const qint64 shot_id : shot_ids) {
            const auto result = m_results.find(shot_id);
            if (result == m_results.end() || result->second.outcome == Outcome::Failed) {
                fail(shot_id, core::error_text(e));
            }
        }
        return m_results;
    }
}

void StarRun::read(const std::vector<qint64>& shot_ids)
{
    const core::Connection db = core::open_project_reader(m_project_path);
    // A stop gives up waiting for another connection's write.
    const automatic_stars_store::CancellableWait stop_waits(*db, m_cancelled);
    for (const qint64 shot_id : shot_ids) {
        if (m_results.contains(shot_id)) {
            continue; // named twice
        }
        try {
            read_one(*db, shot_id);
        } catch (const std::exception& e) {
            if (stopped()) {
                return;
            }
            fail(shot_id, core::error_text(e)); // this shot alone: the others are read on
        }
    }
}

void StarRun::read_one(SQLite::Database& db, qint64 shot_id)
{
    const std::optional<core::Shot> shot = core::find_shot(db, shot_id);
    if (!shot) {
        m_results[shot_id].outcome = Outcome::NoShot;
        print(m_kind.no_shot_line, shot_id, QString());
    } else if (const auto starred = automatic_stars_store::take_of(db, shot_id, m_kind.take_type, Pick::Starred)) {
        // A star the map did not hear of (a failed map read, another window) is the user's.
        found(shot_id, Outcome::AlreadyStarred, *starred);
    } else if (!automatic_stars_store::take_of(db, shot_id, m_kind.take_type, Pick::FirstByTakeId)) {
        m_results[shot_id].outcome = Outcome::NoTake;
        print(m_kind.no_take_line, shot_id, shot->shot_name);
    } else {
        m_results[shot_id]; // Failed until its star is committed
        m_to_star.emplace_back(shot_id, shot->shot_name);
    }
}

void StarRun::write()
{
    const core::Connection db = core::open_for_writing_or_throw(m_project_path);
    // A stop gives up waiting for other connections' locks, and drops the write until its commit
    // has its lock: the stars are written whole or not at all.
    const automatic_stars_store::CancellableWait stop_waits(*db, m_cancelled);
    core::ImmediateTransaction transaction(*db);
    for (const auto& [shot_id, shot_name] : m_to_star) {
        if (stopped() || !star_one(*db, shot_id, shot_name)) {
            keep_stars_found_in_write();
            return; // rolled back
        }
    }
    if (stopped()) {
        keep_stars_found_in_write();
        return; // rolled back
    }
    transaction.commit();
    for (const auto& [shot_id, written] : m_written) {
        found(shot_id, written.outcome, written.take);
        if (written.outcome == Outcome::Starred) {
            print(m_kind.starred_line, shot_id, written.shot_name, m_results.at(shot_id).path);
        }
    }
}

bool StarRun::star_one(SQLite::Database& db, qint64 shot_id, const QString& shot_name)
{
    try {
        // One savepoint per shot: a shot that fails leaves the others of the write starred.
        core::Savepoint savepoint(db, "automatic_star");
        // Read again inside the write: a star set meanwhile is kept.
        if (const auto starred = automatic_stars_store::take_of(db, shot_id, m_kind.take_type, Pick::Starred)) {
            m_written[shot_id] = {Outcome::AlreadyStarred, *starred, shot_name};
            return true;
        }
        const auto first = automatic_stars_store::take_of(db, shot_id, m_kind.take_type, Pick::FirstByTakeId);
        if (!first) {
            m_results[shot_id].outcome = Outcome::NoTake; // gone since the read
            print(m_kind.no_take_line, shot_id, shot_name);
        } else if (!core::star_take(db, shot_id, first->take_id, m_kind.take_type)) {
            refuse(shot_id, shot_name);
        } else {
            savepoint.release();
            m_written[shot_id] = {Outcome::Starred, *first, shot_name};
        }
        return true;
    } catch (const std::exception& e) {
        if (stopped()) {
            return false; // a stop ended a wait of the shot's star
        }
        fail(shot_id, core::error_text(e));
        // A failure that ended the whole transaction (a full disk, an I/O error) takes the stars
        // written before it along: the write fails as a whole instead of going on outside any
        // transaction.
        if (!core::transaction_is_open(db)) {
            throw;
        }
        return true;
    }
}

void StarRun::refuse(qint64 shot_id, const QString& shot_name)
{
    if (m_kind.refused_line.isEmpty()) {
        fail(shot_id, QStringLiteral("no take was starred"));
        return;
    }
    m_results[shot_id] = AutomaticStar{};
    m_reported.insert(shot_id);
    print(m_kind.refused_line, shot_id, shot_name);
}

void StarRun::found(qint64 shot_id, Outcome outcome, const core::Take& take)
{
    AutomaticStar& result = m_results[shot_id];
    result.outcome = outcome;
    result.take_id = take.take_id;
    result.path = core::media_file_path(m_project_path, take.file_path);
}

void StarRun::fail(qint64 shot_id, const QString& error)
{
    m_results[shot_id] = AutomaticStar{};
    if (!m_reported.contains(shot_id)) {
        m_reported.insert(shot_id);
        print(m_kind.failed_line, shot_id, error);
    }
}

void StarRun::keep_stars_found_in_write()
{
    for (const auto& [shot_id, written] : std::exchange(m_written, {})) {
        if (written.outcome == Outcome::AlreadyStarred) {
            found(shot_id, written.outcome, written.take);
        }
    }
}

} // namespace

std::map<qint64, AutomaticStar> star_first_takes(const QString& project_path, const std::vector<qint64>& shot_ids,
                                                 const AutomaticStarKind& kind, const core::CancelCheck& cancelled)
{
    return StarRun(project_path, kind, cancelled).run(shot_ids);
}

} // namespace storyboard
