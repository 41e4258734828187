#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QAbstractItemView;
class QWidget;

namespace SQLite
{
class Database;
}

// The entry behind "Add New Shot": the first-shot form for an empty project, otherwise the
// insert form relative to the one selected row's shot. GUI thread; the dialog does all writing.
namespace shots
{

class DetailContainerWrapper;

// True when the shots table holds at least one row; false when it holds none or cannot be read
// (printed as "Error checking database for shots: <error>"). Never creates a database.
bool check_database_has_shots(const QString& db_path);

// Reads the shot names (column 2) of the distinct selected rows of a shots table.
class QtShotDetailsManager final
{
public:
    QtShotDetailsManager(const QString& project_path, QAbstractItemView* shots_table);

    QStringList get_selected_shot_names(const QAbstractItemView* shots_table) const;

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }

private:
    QString m_project_path;
    QString m_db_path;
    QAbstractItemView* m_shots_table = nullptr;
};

// The reference shot of an insertion.
struct ReferenceShot
{
    enum class Status {
        Found,
        NotFound,
        Error, // a statement failed; `error` holds its text
    };
    Status status = Status::NotFound;
    QString shot_name;                  // the name handed to the dialog
    std::optional<qint64> order_number; // no value when the stored order_number is NULL
    QString error;
};

// The reference by its shot id (what a selected row carries): its stored name and order number.
ReferenceShot resolve_reference_by_id(SQLite::Database& db, qint64 shot_id);
// The reference by a name alone (a row without an id): an id-like name ("12", "shot_12") is
// tried as an id first, any other name by name first and then, when it reads as an integer, as an id.
ReferenceShot resolve_reference_by_name(SQLite::Database& db, const QString& name);

// The modal first-shot form ("NEW_SHOT", order 1); its shot_added goes to refresh_callback.
void create_first_shot_form(const QString& project_path, const QString& db_path,
                            const std::function<void()>& refresh_callback);
// The modal insert form for the given reference.
void create_add_shot_form(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                          const QString& db_path, const std::function<void()>& refresh_callback);

// The entry: first-shot form when the project has no shots; otherwise exactly one selected row
// (its shot id in column 0, its name in column 2) is the reference. Selection problems and
// lookup failures go to `processing_status_label` and, for selection problems, an instruction
// panel in `detail_container` (either may be null). refresh_callback runs when a shot was committed.
void add_new_shot_handler(const QString& project_path, const QString& db_path, QAbstractItemView* shots_table,
                          DetailContainerWrapper* detail_container, QLabel* processing_status_label,
                          const std::function<void()>& refresh_callback);

} // namespace shots
