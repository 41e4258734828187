#pragma once

#include "shots/bulk/bulk_common.h"
#include "shots/bulk/export_manager.h"

#include <QString>

#include <functional>
#include <optional>

class QTableView;
class QTextEdit;
class QWidget;

namespace shots
{

// The plain manager behind the Shots page: loads the shots of its section filter from the project
// database, builds the shots table and writes the page's own lines to the project log. Not a Qt
// object; owned by its page; GUI thread. Each load opens and closes its own read-only connection.
class ShotsManager final
{
public:
    ShotsManager(const QString& project_path, std::optional<QString> section_filter = std::nullopt,
                 std::function<void()> section_refresh_callback = {});
    Q_DISABLE_COPY_MOVE(ShotsManager)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    const std::optional<QString>& section_filter() const { return m_section_filter; }
    void set_section_filter(const std::optional<QString>& section_filter) { m_section_filter = section_filter; }
    const std::function<void()>& section_refresh_callback() const { return m_section_refresh_callback; }
    bool processing_active() const { return m_processing_active; }

    // Every column of `shots` but created_date, rows by order_number, only the filter's section
    // (matched with SQLite's LOWER) when the filter is active. Never fails: an unreadable
    // database prints "Error loading shots data: <error>" and yields a table without columns.
    DataTable load_data_from_db() const;

    // A new table view, a child of `parent_widget` (none when null), over a ShotsTableModel,
    // configured for the page and filled from load_data_from_db().
    QTableView* create_shots_table(QWidget* parent_widget) const;
    // The same, filled from rows already loaded (the page reads once while it is built).
    QTableView* create_shots_table(QWidget* parent_widget, const DataTable& data) const;

    // Appends "<UTC time with six fraction digits>Z [<log_type>] <message>" to the project log
    // through the shared log writer (the logs folder made first when missing). A failed write is
    // printed as "Error writing to project log: <error>" and returns false.
    bool log_to_project_log(const QString& message, const QString& log_type = QStringLiteral("INFO")) const;

    // A read-only multi-line log box, 300 pixels high at most.
    QTextEdit* create_processing_log_widget() const;

    // shots (of the filter), takes, assets and meta as <table>_<UTC %Y%m%d_%H%M>.csv in data/csv/.
    export_manager::PageExportResult export_shots_to_csv() const;

private:
    QString m_project_path;
    QString m_db_path;
    bool m_processing_active = false;
    std::optional<QString> m_section_filter;
    std::function<void()> m_section_refresh_callback;
};

// The columns 0 to 6 start at these widths; the others keep the header's default.
inline constexpr int INITIAL_COLUMN_WIDTHS[] = {80, 100, 150, 200, 200, 120, 200};

class ShotsTableModel;

// The model of a table made by create_shots_table; nullptr for any other view.
ShotsTableModel* shots_model(const QTableView* table);

// Sets the table's columns from the loaded table: count, header labels and initial widths.
void set_shots_table_columns(QTableView* table, const QStringList& columns);

// Shows the given rows as the rows 0..n-1, in order (values beyond the last column are dropped,
// missing ones leave the cell empty). Sorting is switched off meanwhile and restored, so every
// row keeps its own cells and a chosen sort column sorts the new rows once.
void fill_shots_rows(QTableView* table, const DataTable& data);

// "<UTC %Y-%m-%dT%H:%M:%S.ffffff>Z": always six fraction digits.
QString page_log_time_stamp();

} // namespace shots
