#pragma once

#include "shots/bulk/bulk_common.h"

#include <QString>
#include <QStringList>

class QWidget;

// CSV import of shots into the open project: choosing, validating, confirming and importing.
// Cells are read as the text written; an empty cell is no value. GUI thread.
namespace shots
{

struct CsvValidationResult
{
    bool valid = false;
    QString error;   // the short reason when not valid
    QString details; // rich text for a second box; empty when there is none
    int shot_count = 0;
};

// Checks the file against the shots CSV rules; only reads it; never throws.
CsvValidationResult validate_csv_for_import(const QString& csv_file_path);

struct CsvImportResult
{
    bool success = false;
    int imported_count = 0;
    QStringList imported_shots; // names in file order
    QString error;
};

// Appends every row as a shot numbered after the existing ones (below 999990), each with
// media/<shot_id>/, three empty placeholder files, three takes rows and a mapping entry. All rows
// in one transaction; a failure removes what this import created, rolls back, appends
// "[<time>] [ERROR] CSV Import Failed: <error>" to the project log and leaves the mapping alone.
// Passes the own-write check first.
CsvImportResult import_shots_from_csv(const QString& project_path, const QString& db_path,
                                      const QString& csv_file_path);

// Validation, the confirmation box, the import, the reload and every report.
void process_csv_import(QWidget* page, const QString& project_path, const QString& db_path,
                        const QString& csv_file_path, const PageHooks& hooks);

// The "Import CSV" button: the file dialog "Select CSV File to Import", then process_csv_import.
void import_csv(QWidget* page, const QString& project_path, const QString& db_path, const PageHooks& hooks);

} // namespace shots
