/*
 * Writes the project's tables as time-stamped CSV files under data/csv. There are two exports: one
 * for the whole project, which adds a summary and falls back to a single shots file when the
 * folder can't be completed, and one for the page, which honours its section filter. In both, each
 * table is read through a read-only connection of its own, and a failure in one of the secondary
 * tables is printed and skipped so the others still get their turn. The CSV files all go through
 * write_table_csv.
 */
#include "shots/bulk/export_manager.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/base/sections.h"
#include "core/store/shot_store.h"

#include <QDateTime>
#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots::export_manager
{

namespace
{

struct ExportStepError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw ExportStepError(text.toStdString());
}

// Runs one read on a read-only connection of its own; a failure to open throws.
template <typename Read> DataTable read_table(const QString& db_path, const Read& read)
{
    // The connection is local and closes as soon as the table is returned, so read must give back
    // data that doesn't refer to it.
    const core::Connection db = core::open_reader(db_path);
    return read(*db);
}

DataTable read_project_table(const QString& db_path, core::ProjectTable table)
{
    return read_table(db_path, [table](SQLite::Database& db) { return core::load_project_table(db, table); });
}

void write_or_fail(const QString& path, const DataTable& table)
{
    QString error;
    if (!write_table_csv(path, table, &error)) {
        fail(error);
    }
}

} // namespace

// Writes the header and rows, or a file of zero bytes for a table without columns, which is what
// load_data_from_db gives back after an error.
bool write_table_csv(const QString& path, const DataTable& table, QString* error)
{
    if (table.columns.isEmpty()) {
        // A table without columns: no names and no rows.
        return core::write_file_atomic(path, QByteArray(), error);
    }
    return core::write_csv_file(path, table.columns, core::text_rows(table), error);
}

// A failed read doesn't throw: it is printed and gives an empty table, and export_shots_to_csv
// then writes an empty shots file and goes on.
DataTable load_data_from_db(const QString& project_path)
{
    try {
        return read_table(core::project_db_path(project_path),
                          [](SQLite::Database& db) { return core::load_shot_list_table(db); });
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error loading data from database: ") + core::error_text(e)));
        return {};
    }
}

// The shots file and the summary are required: failing to write either throws to the outer catch
// block and starts the fallback. The four tables in between are optional. After a successful
// fallback ok is true as well, with is_fallback set and error still holding the first failure.
core::TableExportResult export_shots_to_csv(const QString& project_path)
{
    core::TableExportResult result;
    const QString db_path = core::project_db_path(project_path);
    const QString folder = QDir(project_path).filePath(QStringLiteral("data/csv"));
    try {
        // Taken once, so every file of this export carries the same stamp and the set can be
        // recognised by name.
        const QString stamp = core::clock::local_stamp();
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder)));
        }
        QStringList exported;
        const QString shots_name = QStringLiteral("shots_%1.csv").arg(stamp);
        const QString shots_path = QDir(folder).filePath(shots_name);
        write_or_fail(shots_path, load_data_from_db(project_path));
        exported << shots_name;
        core::console(QString(QStringLiteral("Exported shots data to: ") + QDir::toNativeSeparators(shots_path)));

        static const struct
        {
            core::ProjectTable table;
            const char* warning;
        } guarded[] = {
            {core::ProjectTable::Takes, "Warning: Could not export takes table: "},
            {core::ProjectTable::Assets, "Warning: Could not export assets table: "},
            {core::ProjectTable::Meta, "Warning: Could not export meta table: "},
            {core::ProjectTable::DeletedShots, "Warning: Could not export deleted_shots table (may not exist): "},
        };
        // A name enters exported only after its file is written, so the summary lists just those.
        // With takes and assets written but meta and deleted_shots failing, it lists three files,
        // the shots file included.
        for (const auto& step : guarded) {
            const QString table_name = core::project_table_name(step.table);
            try {
                const DataTable table = read_project_table(db_path, step.table);
                const QString name = QStringLiteral("%1_%2.csv").arg(table_name, stamp);
                const QString path = QDir(folder).filePath(name);
                write_or_fail(path, table);
                exported << name;
                core::console(
                    QStringLiteral("Exported %1 data to: %2").arg(table_name, QDir::toNativeSeparators(path)));
            } catch (const std::exception& e) {
                core::console(QString(QLatin1String(step.warning) + core::error_text(e)));
            }
        }

        QString summary = QStringLiteral("ZEPRA CSV Export Summary\n");
        summary += QString(QStringLiteral("Export Date: ") + core::clock::local_seconds() + QLatin1Char('\n'));
        summary +=
            QString(QStringLiteral("Project Path: ") + QDir::toNativeSeparators(project_path) + QLatin1Char('\n'));
        summary += QString(QStringLiteral("Database Path: ") + QDir::toNativeSeparators(db_path) + QLatin1Char('\n'));
        summary += QStringLiteral("\nExported Files:\n");
        for (const QString& name : exported) {
            summary += QString(QStringLiteral("- ") + name + QLatin1Char('\n'));
        }
        summary += QStringLiteral("\nTotal Tables Exported: %1\n").arg(exported.size());
        QString error;
        // A failure here also starts the fallback, although CSV files are already in the folder;
        // they stay there.
        if (!core::write_file_atomic(QDir(folder).filePath(QStringLiteral("export_summary_%1.txt").arg(stamp)),
                                     summary.toLocal8Bit(), &error)) {
            fail(error);
        }
        result.ok = true;
        result.path = QDir::toNativeSeparators(folder);
        return result;
    } catch (const std::exception& e) {
        result.error = core::error_text(e);
        core::console(QString(QStringLiteral("Error during CSV export: ") + result.error));
    }
    // The export folder could not be completed: the shots alone, under a fixed name in data/.
    result.is_fallback = true;
    result.path = QDir::toNativeSeparators(QDir(project_path).filePath(QStringLiteral("data/shots.csv")));
    QString error;
    // error stays empty when mkpath fails, as the write is then skipped; the message below
    // supplies its own text for that case.
    if (!QDir().mkpath(QDir(project_path).filePath(QStringLiteral("data"))) ||
        !write_table_csv(result.path, load_data_from_db(project_path), &error)) {
        result.ok = false;
        result.error += QStringLiteral("; the shots file could not be written either: ") +
                        (error.isEmpty() ? QStringLiteral("Cannot write %1").arg(result.path) : error);
        return result;
    }
    result.ok = true;
    return result;
}

// Returns ok once the shots file is written. paths[0] is that file, and paths[1] to paths[3]
// belong to takes, assets and meta in that order.
PageExportResult export_page_shots_to_csv(const QString& project_path, const QString& section_filter)
{
    PageExportResult result;
    const QString db_path = core::project_db_path(project_path);
    const QString folder = QDir(project_path).filePath(QStringLiteral("data/csv"));
    // UTC with minute precision, so two exports within one minute use the same file names.
    const QString stamp =
        QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(core::clock::now().time_since_epoch()).count(), Qt::UTC)
            .toString(QStringLiteral("yyyyMMdd_HHmm"));
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // The page manager's loader: its section filter, every column but created_date.
    DataTable shots;
    try {
        const bool filtered = core::section_filter_in_force(section_filter);
        const std::optional<QString> section = filtered ? std::optional<QString>(section_filter) : std::nullopt;
        shots = read_table(db_path, [&section](SQLite::Database& db) {
            return core::load_shots_table(db, section, core::RealValues::AsText);
        });
        core::drop_column(shots, QStringLiteral("created_date"));
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error loading shots data: ") + core::error_text(e)));
        // An empty table keeps the export going: the shots file is still written, with no content.
        shots = DataTable{};
    }
    const QString shots_path = QDir(folder).filePath(QStringLiteral("shots_%1.csv").arg(stamp));
    if (!write_table_csv(shots_path, shots, &result.error)) {
        return result;
    }
    result.paths[0] = QDir::toNativeSeparators(shots_path);
    static const core::ProjectTable tables[] = {core::ProjectTable::Takes, core::ProjectTable::Assets,
                                                core::ProjectTable::Meta};
    for (size_t i = 0; i < std::size(tables); ++i) {
        const QString table = core::project_table_name(tables[i]);
        try {
            // The read comes before the path is stored, so a table that can't be read leaves its
            // slot unset. The error is printed and the loop moves on; it doesn't change ok.
            const DataTable data = read_project_table(db_path, tables[i]);
            const QString path = QDir(folder).filePath(QStringLiteral("%1_%2.csv").arg(table, stamp));
            result.paths[i + 1] = QDir::toNativeSeparators(path);
            write_or_fail(path, data);
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error exporting %1 data: %2").arg(table, core::error_text(e)));
        }
    }
    result.ok = true;
    return result;
}

} // namespace shots::export_manager
