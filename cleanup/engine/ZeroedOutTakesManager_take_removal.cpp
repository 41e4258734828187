// Zeroed-out takes: the removal of what the user confirmed, rows first in one transaction, then
// the empty files. Every change is made inside the engine's write gate, one file or the whole
// transaction at a time, so a stop waits for at most that one and none begins after it.

#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/cleanup_paths.h"
#include "cleanup/engine/cleanup_store.h"
#include "cleanup/engine/media_tree.h"
#include "core/store/asset_store.h"
#include "core/store/shot_records.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QSet>

#include <exception>
#include <optional>

namespace cleanup
{
namespace
{

// Serves as both log line and result text for a stop at any of three points: before the database
// is opened, when the write gate refuses, or between two takes.
const QString ROWS_STOPPED = QStringLiteral("Zeroed-out takes removal stopped before it changed the database");

// Builds a new result instead of editing the running one, so counts and takes gathered before the
// roll back are dropped when the caller assigns it. A stop is logged as information, not as an
// error.
TakeRemoval stopped_before_the_rows(const CleanupLog& log)
{
    log.info(ROWS_STOPPED);
    TakeRemoval stopped;
    stopped.rolled_back = true;
    stopped.database_removal_errors = QStringList{ROWS_STOPPED};
    return stopped;
}

} // namespace

// Runs in two phases: remove_take_rows settles the rows and collects the empty files, then the
// loop deletes those files. With remove_files false the list stays empty and the loop does
// nothing; with remove_rows false the files can go while their rows stay.
TakeRemoval ZeroedOutTakesManager::remove_zeroed_out_takes(const QStringList& take_ids, bool remove_files,
                                                           bool remove_rows, const core::CancelCheck& cancelled) const
{
    TakeRemoval result;
    QStringList files;
    if (!remove_take_rows(take_ids, remove_files, remove_rows, cancelled, result, files)) {
        return result;
    }
    // Files go only once their rows are committed, so a failed run never leaves a take without its
    // file; after a stop the rest stay.
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Cancellation is asked first, so the gate is not entered after a cancel. False here means
        // stopped, not failed: remove_empty_take_file records its own errors, and the loop goes on
        // to the next file.
        const bool removed = !step_cancelled(cancelled) &&
                             m_writes->write([this, &files, i, &result] { remove_empty_take_file(files[i], result); });
        if (!removed) {
            // The current file was not touched, so it counts as left over: with 5 files and a stop
            // at i = 2, 3 are reported. The rows are already committed and stay removed.
            note_removal_stopped(m_logger, result.file_removal_errors, QStringLiteral("Zeroed-out takes removal"),
                                 files.size() - i, QStringLiteral("files"));
            return result;
        }
    }
    m_logger.info(QStringLiteral("Zeroed-out takes removal complete: %1 takes removed").arg(result.removed_count));
    return result;
}

// Returns true only after a commit. On false the result already tells why, and the caller must not
// use the file list, which may still hold paths from a run that was rolled back.
bool ZeroedOutTakesManager::remove_take_rows(const QStringList& take_ids, bool remove_files, bool remove_rows,
                                             const core::CancelCheck& cancelled, TakeRemoval& result,
                                             QStringList& files) const
{
    // Declared before the transaction so that it is destroyed after it: a roll back needs a live
    // connection. The optional lets the transaction begin inside the try block and end early
    // through reset().
    core::Connection db;
    std::optional<core::ImmediateTransaction> transaction;
    try {
        if (step_cancelled(cancelled)) {
            result = stopped_before_the_rows(m_logger);
            return false;
        }
        db = open_for_removal();
        transaction.emplace(*db); // may wait for another connection's write, outside the gate
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error removing zeroed-out takes: ") + error_text(e);
        m_logger.error(message);
        // The transaction must end before log_roll_back looks at the connection, because that
        // method reports whether one is still open.
        transaction.reset();
        log_roll_back(db.get());
        result = TakeRemoval();
        result.rolled_back = true;
        result.database_removal_errors = QStringList{message};
        return false;
    }
    // Two separate answers: `open` says whether the gate let the work run, `committed` how the
    // work ended. If it ran and failed, write_take_rows has already filled the result, which must
    // not be overwritten below.
    bool committed = false;
    const bool open = m_writes->write([&] {
        committed = write_take_rows(*db, transaction, take_ids, remove_files, remove_rows, cancelled, result, files);
    });
    if (!open) {
        // Stopped before its first change: the transaction ends as it began, writing nothing.
        transaction.reset();
        result = stopped_before_the_rows(m_logger);
    }
    return committed;
}

// Errors have two levels. One take's failure is recorded and the others still commit: of three
// takes where the second has no file path, the first and third are removed and one error is
// listed. A failure in the shared-file check or in the commit undoes the whole run.
bool ZeroedOutTakesManager::write_take_rows(SQLite::Database& db,
                                            std::optional<core::ImmediateTransaction>& transaction,
                                            const QStringList& take_ids, bool remove_files, bool remove_rows,
                                            const core::CancelCheck& cancelled, TakeRemoval& result,
                                            QStringList& files) const
{
    QStringList removal_take_ids; // the takes whose files are to go
    try {
        for (const QString& take_id : take_ids) {
            if (step_cancelled(cancelled)) {
                transaction.reset(); // rolls back what the run changed
                result = stopped_before_the_rows(m_logger);
                return false;
            }
            try {
                const std::optional<QString> file = remove_take_row(db, take_id, remove_rows, result);
                // An empty optional is not always a skip: the row may be deleted while its file
                // was already missing, which leaves nothing to delete on disk.
                if (file && remove_files) {
                    files << *file;
                    removal_take_ids << take_id;
                }
            } catch (const std::exception& e) {
                const QString message =
                    QStringLiteral("Error processing take ") + take_id + QStringLiteral(": ") + error_text(e);
                result.database_removal_errors << message;
                m_logger.error(message);
            }
        }
        // Runs after the deletions on the same connection, so it sees the rows as the commit will
        // leave them, and before the commit, so a failed read still rolls everything back.
        keep_files_named_elsewhere(db, removal_take_ids, files);
        transaction->commit();
        return true;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error removing zeroed-out takes: ") + error_text(e);
        m_logger.error(message);
        transaction.reset(); // rolls back what the run changed
        log_roll_back(&db);
        result = TakeRemoval();
        result.rolled_back = true;
        result.database_removal_errors = QStringList{message};
        files.clear();
        return false;
    }
}

void ZeroedOutTakesManager::keep_files_named_elsewhere(SQLite::Database& db, const QStringList& removal_take_ids,
                                                       QStringList& files) const
{
    if (files.isEmpty()) {
        return;
    }
    // Another take (of this shot or another one) or an asset may name the same file: it stays for them.
    const QSet<QString> removal(removal_take_ids.begin(), removal_take_ids.end());
    QSet<QString> named;
    for (const core::Take& take : core::all_takes(db)) {
        if (!take.file_path.isNull() && !removal.contains(take.take_id)) {
            named.insert(paths::take_full_path(m_project_path, take.file_path));
        }
    }
    for (const core::Asset& asset : core::all_assets(db)) {
        if (!asset.file_path.isNull()) {
            named.insert(paths::take_full_path(m_project_path, asset.file_path));
        }
    }
    // Returning true drops the path from the deletion list, which means the file stays on disk.
    files.removeIf([this, &named](const QString& path) {
        if (!named.contains(path)) {
            return false;
        }
        m_logger.warning(QStringLiteral("File ") + path +
                         QStringLiteral(" is still named by another database entry, skipping file removal"));
        return true;
    });
}

// Returns a path only when an empty file is left to delete. A take that is not found, has content
// or loses no row gives nothing, and a take without a path throws, which the caller records for
// that take alone.
std::optional<QString> ZeroedOutTakesManager::remove_take_row(SQLite::Database& db, const QString& take_id,
                                                              bool remove_rows, TakeRemoval& result) const
{
    const std::optional<store::TakeOfShot> found = store::find_take_with_shot(db, take_id);
    if (!found) {
        m_logger.warning(QStringLiteral("Take ") + take_id + QStringLiteral(" not found in database"));
        return std::nullopt;
    }
    if (found->take.file_path.isNull()) {
        throw std::runtime_error("the take has no file path");
    }
    const QString path = paths::take_full_path(m_project_path, found->take.file_path);
    // Tested again inside the write transaction: a take whose file has content again is kept whole.
    const tree::FileState state = tree::file_state(tree::to_path(path));
    // Missing and Empty both count as zeroed-out and go on; a folder at the path keeps its take.
    if (state == tree::FileState::NonEmpty || state == tree::FileState::NotAFile) {
        m_logger.warning(QStringLiteral("File ") + path + QStringLiteral(" is not zeroed-out, keeping take ") +
                         take_id);
        return std::nullopt;
    }
    if (remove_rows) {
        if (store::delete_take(db, take_id) == 0) {
            m_logger.warning(QStringLiteral("No database entry removed for take: ") + take_id);
            return std::nullopt;
        }
        // These entries are provisional until the commit, since a roll back replaces the whole
        // result. The shot name and type come from the record read before the deletion.
        result.removed_count += 1;
        result.removed_takes.push_back({take_id, found->shot_name, found->take.take_type, found->take.file_path});
        m_logger.info(QStringLiteral("Removed database entry for take: ") + take_id);
    }
    if (state == tree::FileState::Missing) {
        return std::nullopt;
    }
    return path;
}

// Tests the file afresh, because it may have changed since the row phase. The media folder check
// is made only here, so a path outside it yields a file error without affecting the committed row.
void ZeroedOutTakesManager::remove_empty_take_file(const QString& path, TakeRemoval& result) const
{
    try {
        const QString outside = paths::outside_media_reason(m_project_path, path);
        if (!outside.isEmpty()) {
            throw std::runtime_error(outside.toStdString());
        }
        const tree::FileState state = tree::file_state(tree::to_path(path));
        // Two removed takes can name the same file, which then is listed twice; the second pass
        // finds it gone and ends quietly.
        if (state == tree::FileState::Missing) {
            return;
        }
        if (state != tree::FileState::Empty) {
            m_logger.warning(QStringLiteral("File ") + path +
                             QStringLiteral(" is not zeroed-out, skipping file removal"));
            return;
        }
        std::filesystem::remove(tree::to_path(path));
        result.removed_files << path;
        m_logger.info(QStringLiteral("Removed zeroed-out file: ") + path);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error removing file ") + path + QStringLiteral(": ") + error_text(e);
        result.file_removal_errors << message;
        m_logger.error(message);
    }
}

// Only reports how a roll back ended and performs none itself, so callers reset the transaction
// first. One that is still open afterwards means the roll back failed.
void ZeroedOutTakesManager::log_roll_back(SQLite::Database* db) const
{
    if (!db) {
        m_logger.error(QStringLiteral("Failed to rollback transaction: no database connection"));
    } else if (core::transaction_is_open(*db)) {
        m_logger.error(QStringLiteral("Failed to rollback transaction: ") + core::last_error_message(*db));
    } else {
        m_logger.warning(QStringLiteral("Transaction rolled back due to error"));
    }
}

} // namespace cleanup
