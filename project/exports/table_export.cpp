/*
 * Reads tables from the project database and writes them as CSV files, whole tables or just the
 * starred takes. Both exports read all rows first, let the database reader go, and then pass the
 * rows through export_cells(), which settles a kind for each column before it turns any value into
 * text. They differ in how they fail: the table export reports a failed table on the console and
 * goes on with the next, while the starred takes export stops and hands the error back in its
 * result.
 */
#include "project/exports/table_export.h"

#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "project/exports/export_store.h"
#include "project/exports/value_forms.h"

#include <QDir>

#include <cmath>
#include <stdexcept>

namespace project::exports
{

namespace
{

// Expects a value already passed through typed_value(). NULL in a column of reals arrives here as
// NaN, so both NaN and null give an empty cell; an infinity is still written, as inf or -inf.
QString cell_text(const QVariant& value)
{
    if (value.isNull()) {
        return QString();
    }
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        return std::isnan(number) ? QString() : float_text(number);
    }
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        return QString::number(value.toLongLong());
    }
    return value.toString();
}

QString failure_line(const QString& table, const QString& error)
{
    if (table == QLatin1String("deleted_shots")) {
        return QStringLiteral("Warning: Could not export deleted_shots table (may not exist): ") + error;
    }
    // The two-argument arg() fills both places in one pass, so a percent sign with a digit inside
    // the error text is left alone.
    return QStringLiteral("Warning: Could not export %1 table: %2").arg(table, error);
}

} // namespace

// The kinds need a full pass over the rows before the first cell is written, because one late
// value can change its whole column: 12 and 7 give "12" and "7", but with a NULL in a later row
// they become "12.0" and "7.0".
std::vector<QStringList> export_cells(const core::DataTable& table)
{
    std::vector<ColumnKind> kinds;
    for (int c = 0; c < table.columns.size(); ++c) {
        kinds.push_back(column_kind(table, c));
    }
    std::vector<QStringList> cells;
    cells.reserve(table.rows.size());
    for (const QVariantList& row : table.rows) {
        QStringList line;
        for (int c = 0; c < table.columns.size(); ++c) {
            line << cell_text(typed_value(row.value(c), kinds.at(c)));
        }
        cells.push_back(std::move(line));
    }
    return cells;
}

QStringList export_tables_to_csv(const QString& db_path, const QString& csv_folder, const QString& stamp)
{
    QStringList written;
    for (const ExportTable& table : export_tables()) {
        const QString name = QString::fromLatin1(table.name);
        // The try block sits inside the loop so that a table that cannot be read or written costs
        // only its own file.
        try {
            // Declared outside the inner block so that the rows outlive the reader, which is
            // released before the file is written.
            core::DataTable rows;
            {
                auto db = core::open_reader(db_path);
                rows = read_export_table(*db, table);
            }
            // A table without rows leaves no file and no console line, and its name is missing
            // from the returned list.
            if (rows.rows.empty()) {
                continue;
            }
            const QString path = QDir::toNativeSeparators(
                QDir(csv_folder).filePath(name + QLatin1Char('_') + stamp + QStringLiteral(".csv")));
            QString error;
            if (!core::write_csv_file(path, rows.columns, export_cells(rows), &error, EXPORT_LINE_END)) {
                throw std::runtime_error(error.toStdString());
            }
            written << path;
            core::console(QStringLiteral("Exported %1 table to: %2").arg(name, path));
        } catch (const std::exception& e) {
            core::console(failure_line(name, core::error_text(e)));
        }
    }
    return written;
}

// The result has three outcomes: a path after success, an error after a failure, and neither when
// no take is starred. The CSV folder is created before the rows are read, so it exists even in
// that last case.
StarredTakesExport export_starred_takes(const QString& project_path, const QString& paths_folder, const QString& stamp)
{
    StarredTakesExport result;
    try {
        const QDir project(project_path);
        const QString csv_folder = project.filePath(QStringLiteral("data/csv"));
        if (!QDir().mkpath(csv_folder)) {
            throw std::runtime_error("Cannot create folder " + QDir::toNativeSeparators(csv_folder).toStdString());
        }
        const QString path = QDir::toNativeSeparators(
            QDir(csv_folder).filePath(QStringLiteral("starred_takes_") + stamp + QStringLiteral(".csv")));
        core::DataTable rows;
        {
            auto db = core::open_reader(project.filePath(QStringLiteral("data/shots.db")));
            rows = read_starred_takes(*db);
        }
        if (rows.rows.empty()) {
            core::console(QStringLiteral("No starred takes found to export"));
            return result;
        }
        const int file_column = rows.column_index(QStringLiteral("file_path"));
        for (QVariantList& row : rows.rows) {
            const QVariant stored = row.value(file_column);
            // One starred take without a path ends the whole export, and since this happens before
            // the write, no partial list is produced.
            if (stored.isNull()) {
                throw std::runtime_error("a starred take has no file_path");
            }
            // With an empty `paths_folder` the stored path is kept as it is, apart from its
            // separators.
            const QString full =
                paths_folder.isEmpty() ? stored.toString() : core::media_file_path(paths_folder, stored.toString());
            row[file_column] = QDir::toNativeSeparators(full);
        }
        QString error;
        if (!core::write_csv_file(path, rows.columns, export_cells(rows), &error, EXPORT_LINE_END)) {
            throw std::runtime_error(error.toStdString());
        }
        core::console(QStringLiteral("Exported %1 starred takes to: %2").arg(rows.rows.size()).arg(path));
        // Set only after the write has succeeded, so a path in the result means that the file was
        // written.
        result.path = path;
    } catch (const std::exception& e) {
        result.error = core::error_text(e);
    }
    return result;
}

} // namespace project::exports
