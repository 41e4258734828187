/*
 * Narrows loaded shots in memory and returns new tables, leaving the input as it was. The section
 * step compares one column as a whole, while the search step marks the rows that match in a picked
 * column and then collects them with a report line. Both compare lower-cased text on both sides
 * and skip cells that are absent or null.
 */
#include "shots/page/shot_filter.h"

#include "shots/page/NumericTableWidgetItem.h"

#include "core/base/sections.h"

#include <QRegularExpression>

#include <vector>

namespace shots
{

DataTable filter_rows_by_section(const DataTable& data, const std::optional<QString>& section_filter)
{
    if (!core::section_filter_in_force(section_filter)) {
        return data;
    }
    DataTable result;
    result.columns = data.columns;
    const int section_column = data.column_index(QStringLiteral("section"));
    // An active filter on a table without this column yields the columns and no rows, not the
    // whole table.
    if (section_column < 0) {
        return result;
    }
    const QString wanted = section_filter->toLower();
    for (const QVariantList& row : data.rows) {
        if (section_column >= row.size()) {
            continue;
        }
        const QVariant& value = row.at(section_column);
        if (!value.isNull() && value.isValid() && cell_text(value).toLower() == wanted) {
            result.rows.push_back(row);
        }
    }
    return result;
}

SearchOutcome search_rows(const DataTable& data, const QString& search_text, const QStringList& picked_columns)
{
    SearchOutcome outcome;
    const QString lowered = search_text.toLower();
    const int total = int(data.rows.size());
    if (lowered.isEmpty() || picked_columns.isEmpty()) {
        outcome.rows = data;
        outcome.report = picked_columns.isEmpty()
                             ? QStringLiteral("✅ Showing all %1 shots (no columns selected for search)").arg(total)
                             : QStringLiteral("✅ Showing all %1 shots").arg(total);
        return outcome;
    }

    // The option makes classes such as \w and \d go by Unicode properties, so accented letters
    // count as word characters.
    const QRegularExpression pattern(lowered, QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) {
        // Rows and report stay empty here, so a caller has to test pattern_ok before it shows
        // them.
        outcome.pattern_ok = false;
        outcome.pattern_error =
            QStringLiteral("%1 at offset %2").arg(pattern.errorString()).arg(pattern.patternErrorOffset());
        return outcome;
    }

    // One flag per row: a shot that matches in two picked columns appears once, and the result
    // follows the table's order, not the order of the picks.
    std::vector<char> matched(data.rows.size(), 0);
    for (const QString& name : picked_columns) {
        const int column = data.column_index(name);
        // An unknown name is passed over, yet it still counts in the column number of the report.
        if (column < 0) {
            continue;
        }
        for (size_t r = 0; r < data.rows.size(); ++r) {
            if (matched[r]) {
                continue;
            }
            const QVariantList& row = data.rows[r];
            if (column >= row.size() || row.at(column).isNull() || !row.at(column).isValid()) {
                continue;
            }
            if (pattern.match(cell_text(row.at(column)).toLower()).hasMatch()) {
                matched[r] = 1;
            }
        }
    }

    outcome.rows.columns = data.columns;
    for (size_t r = 0; r < data.rows.size(); ++r) {
        if (matched[r]) {
            outcome.rows.rows.push_back(data.rows[r]);
        }
    }
    const int found = int(outcome.rows.rows.size());
    outcome.report = found > 0
                         ? QStringLiteral("🔍 Found %1 matching shots out of %2 in %3 column(s)")
                               .arg(found)
                               .arg(total)
                               .arg(picked_columns.size())
                         : QStringLiteral("🔍 No shots found matching '%1' in selected column(s)").arg(search_text);
    return outcome;
}

} // namespace shots
