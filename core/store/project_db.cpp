/*
 * Defines the schema of a project's database, creates it, and looks after the file data/shots.db.
 * Index statements for both the schema and the Videos page are built from one constant table, so a
 * definition is changed in one place. init_project_db runs the statement lists partly by position,
 * which ties their order to its code. Changes to an existing database run in immediate
 * transactions, while backup and recovery deal with the file as a whole. Exceptions do not leave
 * the operations that open or copy the database; they become false or an empty optional.
 */
#include "core/store/project_db.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/store/store_writer.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <string_view>

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{
namespace
{

QString created_date_column()
{
    // A fragment for the end of a column list, shared by the shots, takes, assets and
    // deleted_shots tables so that their dates default alike.
    return QStringLiteral("created_date TEXT DEFAULT ") + QLatin1String(CREATED_DATE_DEFAULT_SQL);
}

struct IndexDefinition
{
    const char* name;
    const char* table;
    // Pasted as it stands between the parentheses of the statement, so several columns are written
    // with commas, as in "shot_id, take_type".
    const char* columns;
    bool in_schema; // made by init_project_db; the others only by the Videos page
};

// Every index of the database, each defined once; the schema's in the order init_project_db runs
// them.
constexpr IndexDefinition INDEXES[] = {
    {"idx_shots_shot_name", "shots", "shot_name", true},
    {"idx_shots_order", "shots", "order_number", true},
    {"idx_shots_section", "shots", "section", true},
    {"idx_takes_shot_id", "takes", "shot_id", true},
    {"idx_takes_type", "takes", "take_type", true},
    {"idx_takes_starred", "takes", "starred", true},
    {"idx_deleted_shots_old_id", "deleted_shots", "old_shot_id", true},
    {"idx_takes_shot_type", "takes", "shot_id, take_type", false},
};

// The definition under `name`; a name without one fails the build where this is a constant.
constexpr const IndexDefinition& index_named(std::string_view name)
{
    for (const IndexDefinition& index : INDEXES) {
        // `name` is a string_view, so this compares characters; two plain char pointers would
        // compare addresses.
        if (index.name == name) {
            return index;
        }
    }
    throw std::logic_error("no index of that name");
}

// Five of the schema's own indexes and the one on a shot's takes of one type, in creation order.
constexpr const IndexDefinition* VIDEO_PAGE_INDEXES[] = {
    &index_named("idx_shots_section"), &index_named("idx_shots_order"),   &index_named("idx_takes_shot_id"),
    &index_named("idx_takes_type"),    &index_named("idx_takes_starred"), &index_named("idx_takes_shot_type"),
};

QString index_statement(const IndexDefinition& index)
{
    // The last entry, for example, becomes CREATE INDEX IF NOT EXISTS idx_takes_shot_type ON
    // takes(shot_id, take_type).
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
        .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.columns));
}

void exec(SQLite::Database& db, const QString& sql)
{
    db.exec(sql.toStdString());
}

} // namespace

QString deleted_shots_table_statement()
{
    // old_shot_id is neither unique nor a foreign key, so a row can outlive its shot and the same
    // old id may appear more than once.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS deleted_shots ("
                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "old_shot_id INTEGER NOT NULL, "
                          "shot_name TEXT, ") +
           created_date_column() + QLatin1Char(')');
}

// shots must stay first: init_project_db runs entry 0 and then two indexes on it before the other
// tables. IF NOT EXISTS leaves a table that is already there untouched, so a column added here
// reaches new databases only.
QStringList schema_table_statements()
{
    // AUTOINCREMENT keeps SQLite from giving a deleted shot's id to a later shot. The foreign key
    // of takes is enforced only on connections that have enforcement switched on.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS shots ("
                       "shot_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "order_number INTEGER, "
                       "shot_name TEXT, "
                       "section TEXT, "
                       "description TEXT, "
                       "image_prompt TEXT, "
                       "colour_scheme_image TEXT, "
                       "time_of_day TEXT, "
                       "location TEXT, "
                       "country TEXT, "
                       "year TEXT, "
                       "video_prompt TEXT, ") +
            created_date_column() + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE IF NOT EXISTS takes ("
                       "take_id TEXT PRIMARY KEY, "
                       "shot_id INTEGER, "
                       "take_type TEXT, "
                       "file_path TEXT, "
                       "starred INTEGER DEFAULT 0, ") +
            created_date_column() + QStringLiteral(", FOREIGN KEY (shot_id) REFERENCES shots(shot_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS assets ("
                       "id_key TEXT PRIMARY KEY, "
                       "asset_name TEXT, "
                       "asset_type TEXT, "
                       "file_path TEXT, "
                       "starred INTEGER DEFAULT 0, ") +
            created_date_column() + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)"),
        deleted_shots_table_statement(),
    };
}

QStringList schema_index_statements()
{
    QStringList statements;
    for (const IndexDefinition& index : INDEXES) {
        // Seven of the eight definitions pass; idx_takes_shot_type is left to the Videos page. The
        // first two must be on shots, since init_project_db runs them before the other tables
        // exist.
        if (index.in_schema) {
            statements << index_statement(index);
        }
    }
    return statements;
}

namespace
{

// True when every index of the Videos page already stands under its name.
bool has_video_page_indexes(SQLite::Database& db)
{
    // The name alone decides, just as it does for IF NOT EXISTS, so an index of that name over
    // other columns also counts as present.
    SQLite::Statement present(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
    for (const IndexDefinition* index : VIDEO_PAGE_INDEXES) {
        present.bind(1, index->name);
        // COUNT(*) gives one row even when nothing matches, so a missing index shows as 0 rather
        // than as no row.
        if (!present.executeStep() || present.getColumn(0).getInt64() == 0) {
            return false;
        }
        // SQLite refuses a new binding on a statement that has been stepped and not reset, so the
        // next name needs this.
        present.reset();
    }
    return true;
}

} // namespace

QStringList video_page_index_statements()
{
    QStringList statements;
    for (const IndexDefinition* index : VIDEO_PAGE_INDEXES) {
        // Indexes the schema has already made are listed as well; their statements then do
        // nothing.
        statements << index_statement(*index);
    }
    return statements;
}

bool create_video_page_indexes(const QString& project_path, const QString& db_path, QString* error)
{
    try {
        // Only a missing index needs a write: a project held elsewhere, or one that cannot be
        // written, that already has them all is left as it is.
        if (has_video_page_indexes(*open_reader(db_path))) {
            return true;
        }
        // The reader was a temporary of the condition above, so it is closed before this
        // connection opens.
        auto db = open_for_writing_or_throw(project_path, db_path);
        // One transaction for all six statements: a failure part way leaves none of the new
        // indexes behind.
        ImmediateTransaction transaction(*db);
        for (const QString& statement : video_page_index_statements()) {
            exec(*db, statement);
        }
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = error_text(e);
        }
        return false;
    }
}

// Works in two stages with a connection each. The first makes the folder, tables, indexes and
// default meta rows and decides the result; the second stamps created_at, and its failure is only
// printed, so the function still returns true.
bool init_project_db(const QString& project_path)
{
    const QString db_path = get_database_path(project_path);
    try {
        const QString data_dir = QDir(project_path).filePath(QStringLiteral("data"));
        // mkpath also succeeds when the folder is already there, so a repeated call gets past this
        // point.
        if (!QDir().mkpath(data_dir)) {
            throw std::runtime_error(
                QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(data_dir)).toStdString());
        }
        QString error;
        auto db = open_database(db_path, DbOpen::CreateIfMissing, &error);
        if (!db) {
            throw std::runtime_error(error.toStdString());
        }
        const QStringList tables = schema_table_statements();
        const QStringList indexes = schema_index_statements();
        // Tables and the first two indexes take effect at once, outside any transaction.
        exec(*db, tables.at(0));
        // Entries 0 and 1 are idx_shots_shot_name and idx_shots_order, both on the shots table
        // just made.
        exec(*db, indexes.at(0));
        exec(*db, indexes.at(1));
        // Starts at 1 because shots, entry 0, has been made above.
        for (int i = 1; i < tables.size(); ++i) {
            exec(*db, tables.at(i));
        }
        // The default meta rows and the remaining indexes commit together; a failure rolls
        // both back (the transaction's destructor) and leaves the tables above in place.
        ImmediateTransaction transaction(*db);
        const std::pair<const char*, const char*> defaults[] = {
            {"schema_version", "1"},
            {"app_version", "1.0"},
            {"comfyui_output_path", DEFAULT_COMFYUI_OUTPUT_PATH},
            {"comfyui_URL", DEFAULT_COMFYUI_URL},
            {"project_info", DEFAULT_PROJECT_INFO},
        };
        // `key` is the primary key, so running this on an existing project sets these five keys
        // back to their defaults and leaves other meta rows alone.
        SQLite::Statement insert(*db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
        for (const auto& [key, value] : defaults) {
            insert.bind(1, key);
            insert.bind(2, value);
            insert.exec();
            insert.reset();
        }
        // Starts at 2, after the two indexes already made, and runs the other five,
        // idx_shots_section to idx_deleted_shots_old_id.
        for (int i = 2; i < indexes.size(); ++i) {
            exec(*db, indexes.at(i));
        }
        transaction.commit();
    } catch (const std::exception& e) {
        console(QStringLiteral("Error initializing database: %1").arg(error_text(e)));
        return false;
    }

    // The first connection was local to the block above and is closed by now.
    try {
        auto db = store_detail::open_writer(db_path);
        const QString created_at = clock::utc_iso_seconds(clock::now());
        // Declared after the connection and so destroyed before it: a rollback needs the
        // connection still open.
        ImmediateTransaction transaction(*db);
        SQLite::Statement insert(*db, "INSERT OR REPLACE INTO meta (key, value) VALUES ('created_at', ?)");
        bind_text(insert, 1, created_at);
        insert.exec();
        transaction.commit();
        console(QStringLiteral("Database initialized at: %1").arg(QDir::toNativeSeparators(db_path)));
        console(QStringLiteral("Created_at timestamp set to: %1").arg(created_at));
    } catch (const std::exception& e) {
        console(QStringLiteral("Error setting created_at timestamp: %1").arg(error_text(e)));
    }
    return true;
}

// Writes all rows or none. When a key occurs twice in `rows` the later value stays, and an empty
// list commits nothing and returns true.
bool write_meta_rows(const QString& project_path, const std::vector<std::pair<QString, QString>>& rows, QString* error)
{
    try {
        auto db = store_detail::open_writer(get_database_path(project_path));
        ImmediateTransaction transaction(*db);
        SQLite::Statement insert(*db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
        for (const auto& [key, value] : rows) {
            bind_text(insert, 1, key);
            bind_text(insert, 2, value);
            insert.exec();
            // Needed before the next pair can be bound.
            insert.reset();
        }
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = error_text(e);
        }
        return false;
    }
}

QString get_database_path(const QString& project_path)
{
    // Has to give the same path as project_db_path, which the readers use.
    return QDir(project_path).filePath(QStringLiteral("data/shots.db"));
}

bool check_database_exists(const QString& project_path)
{
    // Looks only for something at the path; it does not open it or check that it is a database.
    return QFileInfo::exists(get_database_path(project_path));
}

// Returns true only when a journal was found and is gone afterwards. No journal, a failed open and
// a failed read all give false, so false does not by itself mean damage.
bool recover_interrupted_write(const QString& db_path)
{
    // SQLite names the rollback journal after the database file: shots.db has shots.db-journal
    // beside it.
    const QString journal = db_path + QStringLiteral("-journal");
    if (!QFileInfo(db_path).isFile() || !QFileInfo(journal).isFile()) {
        return false;
    }
    // Rolling back changes the database file and removes the journal, so a read-only connection
    // would not do.
    const Connection db = open_database(db_path, DbOpen::ReadWrite);
    if (!db) {
        return false;
    }
    try {
        // The first read takes the shared lock, and with it the engine rolls a hot journal back.
        db->execAndGet("PRAGMA schema_version");
    } catch (const std::exception&) {
        return false; // the read-only checks that follow report what is wrong
    }
    // A journal that was not hot is not rolled back and may remain, which also gives false.
    return !QFileInfo::exists(journal);
}

std::optional<QString> backup_database(const QString& project_path, const std::optional<QString>& backup_name,
                                       QString* error)
{
    const QString db_path = get_database_path(project_path);
    // Tested ahead of the try block, so a missing database is reported through `error` alone,
    // without the console line that other failures print.
    if (!QFileInfo::exists(db_path)) {
        if (error) {
            *error = QStringLiteral("No such file: '%1'").arg(QDir::toNativeSeparators(db_path));
        }
        return std::nullopt;
    }
    try {
        const QString backup_dir = QDir(project_path).filePath(QStringLiteral("data/backup"));
        // mkdir makes a single level, which is enough because data/ holds the database just found.
        if (!QFileInfo(backup_dir).isDir() && !QDir().mkdir(backup_dir)) {
            throw std::runtime_error(
                QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(backup_dir)).toStdString());
        }
        // Only an absent name gets the time stamp; a name given as empty text is kept and refused
        // below.
        const QString name =
            backup_name.value_or(QStringLiteral("shots-db-backup_%1.db").arg(clock::local_stamp(clock::now())));
        // The name lands in data/backup/ and nowhere else.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name == QLatin1String(".") || name == QLatin1String("..")) {
            // A name such as ../old.db is caught by its slash, while . and .. contain none and
            // need tests of their own.
            throw std::runtime_error(QStringLiteral("Invalid backup file name '%1'").arg(name).toStdString());
        }
        const QString target = QDir(backup_dir).filePath(name);
        QString copy_error;
        if (!copy_file_atomic(db_path, target, CopiedMetadata::TimesAndPermissions, &copy_error)) {
            // Thrown so that a failed copy takes the same way out as the other failures: one
            // console line, `error` filled, no path returned.
            throw std::runtime_error(copy_error.toStdString());
        }
        return target;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error creating database backup: %1").arg(error_text(e)));
        if (error) {
            *error = error_text(e);
        }
        return std::nullopt;
    }
}

} // namespace core
