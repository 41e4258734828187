#pragma once

#include "shots/bulk/bulk_common.h"

#include <QString>
#include <QStringList>

#include <optional>

// The in-memory narrowing of the Shots page: the section filter and the search over picked
// columns, both over the rows of the page's last database load. Logic only; no widgets.
namespace shots
{

// The rows whose `section` equals the filter, ignoring letter case (whole value, no trimming);
// every row when the filter is not active. A row without a section never matches.
DataTable filter_rows_by_section(const DataTable& data, const std::optional<QString>& section_filter);

struct SearchOutcome
{
    bool pattern_ok = true;
    QString pattern_error; // the pattern's error text when !pattern_ok
    DataTable rows;        // the rows to show, in their kept order
    QString report;        // the page event that describes the result
};

// Keeps the rows in which at least one picked column, as lower-case text, holds a match of the
// lower-cased search text read as a regular expression (anywhere in the text; a missing value
// never matches). An empty text or an empty pick keeps every row. A pattern error keeps nothing
// and reports nothing (pattern_ok false).
SearchOutcome search_rows(const DataTable& data, const QString& search_text, const QStringList& picked_columns);

} // namespace shots
