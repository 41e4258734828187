#pragma once

#include "validation/media_tree.h"
#include "validation/run/ValidationReporter.h"
#include "validation/schema/DatabaseValidator.h"
#include "validation/validators/EmptyFolderValidator.h"
#include "validation/validators/FileValidator.h"
#include "validation/validators/FolderValidator.h"

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace validation
{

// What a validation run found, as the start-up gate, the File menu and the project browser read it.
struct ValidationSummary
{
    QString project_path;
    bool validation_passed = true;
    qsizetype error_count = 0;
    qsizetype warning_count = 0;
    qsizetype info_count = 0;
    QStringList errors;
    QStringList warnings;
    QStringList info;
};

// Decides whether a project folder may be opened: runs the folder, database, file and empty-folder
// checks in that order, merges their findings, writes the validation log and a markdown report
// (once per object), and answers passed or failed. Only reads the project (after letting SQLite
// roll back a write that a crash left unfinished in its database); its other writes lie in the
// working folder. One object per validation, used by one thread (the GUI thread, or the project
// browser's worker); a report or log that cannot be written is reported on the console and never
// changes the verdict. The checks that run beside the calling thread run at its priority, and it
// waits for them; a run's cancel check is asked at every folder of the walk of media/ and every
// row and file its checks look at, so that a stopped run ends within one of them.
class ProjectValidator final
{
public:
    explicit ProjectValidator(const QString& project_path);

    // The verdict. A failure of the existence test of the project folder throws
    // std::filesystem::filesystem_error; the checks catch their own failures. Once `cancelled`
    // answers true the run ends as soon as its checks reach their next question, writes no report,
    // logs "Validation cancelled" and answers false.
    bool validate_project(const core::CancelCheck& cancelled = {});

    ValidationSummary get_validation_summary() const;

    // The results block of the last run on the console; returns the verdict.
    bool print_validation_results() const;

    QString project_path() const;
    bool validation_passed() const { return m_validation_passed; }
    const QStringList& validation_errors() const { return m_validation_errors; }
    const QStringList& validation_warnings() const { return m_validation_warnings; }
    const QStringList& validation_info() const { return m_validation_info; }
    const ValidationReporter& reporter() const { return m_reporter; }

    // A check's findings, made on a worker thread, or the text of the failure it threw.
    struct CheckOutcome
    {
        ValidationResult result;
        bool database_missing = false;
        std::optional<QString> failure;
    };

private:
    void _validate_project_structure();
    void _validate_database_schema(const CheckOutcome& outcome);
    void _validate_files_and_integrity(const CheckOutcome& outcome);
    void _validate_empty_folders();
    void _setup_logging();
    void write_report();
    // The verdict and the findings of a failed run in the validation log.
    void log_verdict() const;

    // Entries of the run's own: "[<UTC time>] ERROR: <message>" and the like.
    void _add_error(const QString& message);
    void _add_warning(const QString& message);
    void _add_info(const QString& message);
    // Takes over a validator's record: its errors only when it failed (and then the verdict fails).
    void merge(const ValidationResult& result);
    void log(const QString& message) const;

    std::filesystem::path m_project_path;
    std::filesystem::path m_db_path;
    bool m_validation_passed = true;
    QStringList m_validation_errors;
    QStringList m_validation_warnings;
    QStringList m_validation_info;
    FolderValidator m_folder_validator;
    DatabaseValidator m_database_validator;
    FileValidator m_file_validator;
    EmptyFolderValidator m_empty_folder_validator;
    ValidationReporter m_reporter;
    std::unique_ptr<MediaTree> m_media; // the walk of media/ during a run
    bool m_report_generated = false;
};

// The line every check gives when it found a write that a crash, a kill or a power cut left
// unfinished in data/shots.db and let SQLite roll it back before reading (see
// core::recover_interrupted_write): the read-only checks then see the committed rows.
inline constexpr const char* ROLLED_BACK_LINE = "Rolled back an interrupted write to data/shots.db";

// Rolls back such a write in the database at `db_path`; prints ROLLED_BACK_LINE through `say` when
// it did. The command-line checks call it first, as validate_project does.
void recover_before_checks(const QString& db_path, const std::function<void(const QString&)>& say);

// Runs a full validation of a project folder and prints its results block; true when it passed.
// A missing folder prints "Error: Project path does not exist: <path>" and answers false; any
// other failure prints "Error during validation: <error>" and answers false. Never throws.
bool validate_project_cli(const QString& project_path);

} // namespace validation
