#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QAbstractItemView;

// What the bulk operations share: the selected rows of the shots table, the page's hooks and a
// small table of query results.
namespace shots
{

// One selected row: the shot id of column 0 (no value when the cell holds no integer) and the
// shot name of column 2.
struct SelectedShot
{
    std::optional<qint64> shot_id;
    QString shot_name;
};

// Readers of a shots table through its model, for the page's own view as for any item view
// over the same columns.
// The text a cell shows; no value where the cell holds nothing.
std::optional<QString> table_cell_text(const QAbstractItemView* table, int row, int column);
// The shot id a row shows in column 0; no value when the cell holds no integer.
std::optional<qint64> table_shot_id(const QAbstractItemView* table, int row);
// The distinct rows of the selected cells, ascending.
std::set<int> table_selected_rows(const QAbstractItemView* table);

// The distinct selected rows that have a column-2 cell, in ascending row order.
std::vector<SelectedShot> selected_shots(const QAbstractItemView* table);

// The calls back into the Shots page. Each may be empty; none is expected to throw.
struct PageHooks
{
    // update_event_info(message, event_type): the page's event line in the project log.
    std::function<void(const QString& message, const QString& event_type)> update_event_info;
    // log_to_project_log(message, log_type): the page manager's own project-log line.
    std::function<void(const QString& message, const QString& log_type)> log_to_project_log;
    // load_initial_data(): the full reload of the table from the database.
    std::function<void()> load_initial_data;
};

// Rows of a query with named columns (the project store's table type).
using DataTable = core::DataTable;

// Python-like list text of quoted items: ['a', 'b'] (a quote or backslash inside is escaped).
QString bracketed_list(const QStringList& items);

} // namespace shots
