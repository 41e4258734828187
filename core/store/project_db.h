#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The project database data/shots.db: its schema (five tables, seven indexes, default meta rows),
// its path, and byte-copy backups into data/backup/. All functions are stateless and run on the
// caller's thread; each opens and closes its own connection.
namespace core
{

// Default value of the meta row `comfyui_URL`: a ComfyUI server on the loopback interface.
inline constexpr const char* DEFAULT_COMFYUI_URL = "http://127.0.0.1:8188/";
inline constexpr const char* DEFAULT_COMFYUI_OUTPUT_PATH = "C:/ComfyUI/output";
inline constexpr const char* DEFAULT_PROJECT_INFO = "Add detailed project information here...";

// SQL default of every created_date column: the UTC time to the second with a trailing "Z".
// ('now' alone yields UTC; adding 'utc' would shift the time by the machine's offset.)
inline constexpr const char* CREATED_DATE_DEFAULT_SQL = "(strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))";

// The CREATE TABLE IF NOT EXISTS statements, in creation order: shots, takes, assets, meta, deleted_shots.
QStringList schema_table_statements();
// The CREATE INDEX IF NOT EXISTS statements, in the order init_project_db runs them.
QStringList schema_index_statements();

// The indexes the Videos page's queries lean on: five of the schema's own (made again where an
// older project lacks them) and the one on a shot's takes of one type.
QStringList video_page_index_statements();
// Creates those of them that are missing, in one write transaction, through the own-write check of
// the open project (read first: nothing is written when all six stand). False with `error` set when
// the database cannot be read, the write is refused or a statement fails; nothing is then kept.
bool create_video_page_indexes(const QString& project_path, const QString& db_path, QString* error = nullptr);
// The deleted_shots table statement alone (also used by the deleted-shot register).
QString deleted_shots_table_statement();

// Creates data/ (and the project folder) when missing, then the database with every missing
// table and index, resets the default meta rows and writes `created_at`. True when the tables,
// indexes and the five default rows were committed (also when only the created_at step failed).
bool init_project_db(const QString& project_path);

// Writes `rows` (key, value) into the meta table of an existing database with
// "INSERT OR REPLACE", in the given order, in one transaction. False with `error` (SQLite's
// message) when the database cannot be opened or a row cannot be written; nothing is then kept.
bool write_meta_rows(const QString& project_path, const std::vector<std::pair<QString, QString>>& rows,
                     QString* error = nullptr);

// "<project_path>/data/shots.db"; touches no file.
QString get_database_path(const QString& project_path);

// True when anything (file or folder) exists at get_database_path(project_path).
bool check_database_exists(const QString& project_path);

// Lets SQLite roll back a write that a crash, a kill or a power cut left unfinished in the
// database at `db_path`: when a journal lies beside it, the database is opened once for reading
// and writing (never created) and read, which makes the engine undo the cut-off transaction and
// remove the journal, so that read-only checks see the committed rows instead of failing. Touches
// nothing when there is no journal. True when a journal was there before and is gone after.
bool recover_interrupted_write(const QString& db_path);

// Copies data/shots.db byte for byte into data/backup/ as `backup_name`, or as
// "shots-db-backup_<local %Y%m%d_%H%M%S>.db" when none is given; keeps the source's times and
// permissions. Returns the backup's path, or no value (with the reason in `error`) when there is no
// database or the copy failed. A backup_name that is not a plain file name (a folder part, "..") is
// refused.
std::optional<QString> backup_database(const QString& project_path,
                                       const std::optional<QString>& backup_name = std::nullopt,
                                       QString* error = nullptr);

} // namespace core
