#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace SQLite
{
class Database;
class Statement;
} // namespace SQLite

// Queries and changes of the shots table. The functions that take a connection run on it (inside
// the caller's transaction, when it has one) and throw the library's exception on a database
// failure; the functions that take a database path open their own read-only connection (never
// creating a database), catch every failure and report it through `error`.
namespace core
{

// ---- reading one shot ----

std::optional<Shot> find_shot(SQLite::Database& db, qint64 shot_id);
// Every shot bearing exactly this name (case-sensitive), by ascending shot_id.
std::vector<Shot> find_shots_named(SQLite::Database& db, const QString& shot_name);

// The outcome of resolving a name the user typed to a shot.
struct ShotLookup
{
    enum class Status {
        Found,
        NotFound,
        Ambiguous, // several shots bear the name
    };
    Status status = Status::NotFound;
    Shot shot;          // when Found
    bool by_id = false; // when Found through the id fallback of resolve_shot_name_or_id
    QString error;      // "No shot named <name>" or "Several shots are named <name>"

    bool found() const { return status == Status::Found; }
};

// The one shot that bears `shot_name`; NotFound or Ambiguous otherwise.
ShotLookup resolve_shot_name(SQLite::Database& db, const QString& shot_name);
// resolve_shot_name, and when no shot bears the name and `as_id` reads it as an integer, the shot
// with that id (`by_id` set).
ShotLookup resolve_shot_name_or_id(SQLite::Database& db, const QString& text,
                                   std::optional<qint64> (*as_id)(const QString&));

// The shot's row with every column as stored (SELECT *), in the table's column order.
std::optional<Record> shot_record(SQLite::Database& db, qint64 shot_id);

// ---- reading many shots ----

qint64 count_shots(SQLite::Database& db);
// Shot names by order_number; a NULL name is a null QString.
QStringList shot_names_in_order(SQLite::Database& db);
// The distinct non-empty sections, in the database's order.
QStringList distinct_sections(SQLite::Database& db);

// The shot ids by order_number: every shot without a section, else the shots whose section equals
// `section` without regard to letter case.
std::vector<qint64> shot_ids_in_order(SQLite::Database& db, const std::optional<QString>& section);
// The highest integer order number below `bound`, or no value when no shot has one.
std::optional<qint64> max_order_number_below(SQLite::Database& db, qint64 bound);

// ---- changing shots ----

// The values of a new shots row. `order_number` is bound as it is given (an integer, or a text
// that the column's integer affinity converts when it can); a null QString text is stored as NULL;
// a null `created_date` leaves the column's default.
struct NewShot
{
    QVariant order_number;
    QString shot_name;
    ShotFields fields;
    QString created_date;
};

// Inserts the row and returns its shot_id.
qint64 insert_shot(SQLite::Database& db, const NewShot& shot);

// The shots insert prepared once for many rows (an import): run() inserts one row as insert_shot()
// does and returns its shot_id. Each of the two forms (with and without created_date) is prepared
// at its first use. Lives no longer than its connection.
class ShotInsert final
{
public:
    explicit ShotInsert(SQLite::Database& db);
    ~ShotInsert();
    Q_DISABLE_COPY_MOVE(ShotInsert)

    qint64 run(const NewShot& shot);

private:
    SQLite::Database& m_db;
    std::unique_ptr<SQLite::Statement> m_with_date;
    std::unique_ptr<SQLite::Statement> m_without_date;
};

enum class OrderShift {
    After,     // shots whose order number is greater than the reference move
    AtOrAfter, // shots whose order number is the reference or greater move
};
// Adds 1 to the order number of the shots after (or at and after) `reference`: room for a new shot.
void make_room_in_order(SQLite::Database& db, qint64 reference, OrderShift shift);

// Moves the shot from `current` to `target`, shifting the shots in between by one toward the gap
// it leaves, and gives the shot `target`.
void move_shot_in_order(SQLite::Database& db, qint64 shot_id, qint64 current, qint64 target);

void rename_shot(SQLite::Database& db, qint64 shot_id, const QString& shot_name);

enum class FieldWrite {
    All,          // every field is written (a null or empty text as empty text)
    NonEmptyOnly, // only the non-empty fields are written; the others keep their value
};
// Writes the shot's descriptive fields; returns the number of rows changed (0 for an unknown id,
// and 0 without touching the database when NonEmptyOnly finds nothing to write).
int update_shot_fields(SQLite::Database& db, qint64 shot_id, const ShotFields& fields, FieldWrite mode);

// Removes the shot's takes rows and its shots row.
void delete_shot_rows(SQLite::Database& db, qint64 shot_id);
// Adds a row to the register of deleted shots.
void record_deleted_shot(SQLite::Database& db, qint64 old_shot_id, const QString& shot_name,
                         const QString& created_date);

// ---- tables for views and exports ----

// Every column of `shots` by order_number, only the shots whose section equals `section` without
// regard to case (SQLite's LOWER) when one is given.
DataTable load_shots_table(SQLite::Database& db, const std::optional<QString>& section, RealValues reals);
// order_number, shot_name, section, description, image_prompt, colour_scheme_image, time_of_day,
// location, country, year, video_prompt of every shot by order_number.
DataTable load_shot_list_table(SQLite::Database& db);

enum class ProjectTable {
    Shots,
    Takes,
    Assets,
    Meta,
    DeletedShots,
};
// The table's name in the database ("shots", "takes", "assets", "meta", "deleted_shots").
QString project_table_name(ProjectTable table);
// Every row and column of one table as stored (reals as text).
DataTable load_project_table(SQLite::Database& db, ProjectTable table);

// ---- with a connection of their own ----

// The shot with that id, or no value (also on failure, with `error`).
std::optional<Shot> read_shot(const QString& db_path, qint64 shot_id, QString* error = nullptr);
// The number of shots, or no value on failure.
std::optional<qint64> read_shot_count(const QString& db_path, QString* error = nullptr);
// distinct_sections, or no value on failure.
std::optional<QStringList> read_sections(const QString& db_path, QString* error = nullptr);
// The section a takes dialog shows in its header: "Unknown" without a shot id, without the shot,
// for an empty section, or when the read fails (printed as "Error getting section for shot
// <shot_name>: <error>").
QString read_shot_section(const QString& db_path, std::optional<qint64> shot_id, const QString& shot_name);
// The number of takes of one type of the shot (only while its shots row exists), or no value on
// failure.
std::optional<qint64> read_take_count(const QString& db_path, qint64 shot_id, const QString& take_type,
                                      QString* error = nullptr);

} // namespace core
