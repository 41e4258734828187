// The file analysis record and its printed form.
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "validation/console_analysis.h"
#include "validation/file_system.h"
#include "validation/validators/FileValidator.h"
#include "validation/validators/FolderValidator.h"
#include "validation/validators/file_store.h"

#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>

namespace validation
{

namespace
{

// The flags rise step by step and stop at the first failure. A directory or a file that cannot be
// opened has only exists set; a file holding just "{" ends with exists and readable but not
// valid_json. The existence test stands outside the try, so its exception reaches the caller.
FileAnalysis::ConfigFlags config_flags(const fs::stdfs::path& path)
{
    FileAnalysis::ConfigFlags flags;
    flags.exists = fs::exists(path);
    if (!flags.exists) {
        return flags;
    }
    try {
        QFile file(fs::to_text(path));
        if (fs::is_directory(path) || !file.open(QIODevice::ReadOnly)) {
            return flags;
        }
        flags.readable = true;
        const QByteArray bytes = file.readAll();
        // readAll() cannot report a failure itself, so the error state is asked as well; otherwise
        // the part read before an error might parse and count as valid.
        flags.valid_json = file.error() == QFileDevice::NoError && core::parse_json_bytes(bytes).ok();
    } catch (const std::exception&) {
        // The flags stay as far as they were set.
    }
    return flags;
}

QString status_of(const FileAnalysis::ConfigFlags& flags)
{
    if (!flags.exists) {
        return QStringLiteral("MISSING");
    }
    // An unreadable file and one with broken JSON both give WARNING, as valid_json can be set only
    // after readable.
    return flags.valid_json ? QStringLiteral("OK") : QStringLiteral("WARNING");
}

} // namespace

FileAnalysis FileValidator::get_file_analysis() const
{
    FileAnalysis analysis;
    for (const QString& name : expected_config_files()) {
        analysis.config_files.emplace_back(name, config_flags(m_project_path / fs::to_path(name)));
    }
    if (!fs::exists(m_db_path)) {
        analysis.database_status = QStringLiteral("missing");
    } else {
        // Any standard exception while opening the database or counting its tables gives
        // "corrupted".
        try {
            const core::Connection db = core::open_reader(db_text());
            analysis.database_status = QStringLiteral("valid (%1 tables)").arg(file_store::count_tables(*db));
        } catch (const std::exception&) {
            analysis.database_status = QStringLiteral("corrupted");
        }
    }
    if (fs::exists(m_db_path)) {
        // This part has its own connection and its own try, so a failure in reading the takes
        // leaves the status found above as it is.
        try {
            const core::Connection db = core::open_reader(db_text());
            analysis.media_files.referenced = file_store::count_take_files_with_path(*db);
            qint64 missing = 0;
            for (const core::Take& take : file_store::take_files_with_path(*db)) {
                if (!fs::exists(fs::to_path(full_text(take.file_path)))) {
                    ++missing;
                }
            }
            // Stored only after the whole loop: if a test throws halfway, missing stays 0 while
            // referenced keeps its count.
            analysis.media_files.missing = missing;
        } catch (const std::exception&) {
            // The counts stay as far as they were set.
        }
    }
    const fs::stdfs::path logs = m_project_path / "logs";
    if (fs::exists(logs)) {
        for (const auto& entry : fs::list(logs)) {
            const QString name = fs::name_of(entry.path());
            if (FolderValidator::legacy_log_files().contains(name)) {
                analysis.legacy_files.append(QStringLiteral("logs/") + name);
            }
        }
    }
    return analysis;
}

ValidationResult FileValidator::print_file_analysis() const
{
    console_analysis::print_title(QStringLiteral("FILE INTEGRITY ANALYSIS"));
    const ValidationResult result = validate_files();
    // The disk and the database are read again here, so the flags and counts can differ from the
    // validation if files change between the two calls. Both calls come before the first line
    // after the title, so no half-printed analysis is left if one throws.
    const FileAnalysis analysis = get_file_analysis();
    core::console(QStringLiteral("Project: ") + project_path());
    core::console(QString());
    core::console(QStringLiteral("Configuration Files:"));
    for (const auto& [name, flags] : analysis.config_files) {
        core::console(QStringLiteral("  %1 %2").arg(status_of(flags), name));
    }
    core::console(QString());
    core::console(QStringLiteral("Database Status: ") + analysis.database_status);
    core::console(QStringLiteral("Media Files: %1 referenced, %2 missing")
                      .arg(analysis.media_files.referenced)
                      .arg(analysis.media_files.missing));
    console_analysis::print_sections(result, QStringLiteral("FILE ERRORS:"), QStringLiteral("FILE WARNINGS:"),
                                     QStringLiteral("FILE INFO:"));
    console_analysis::print_rule();
    return result;
}

bool validate_file_integrity_cli(const QString& project_path)
{
    return console_analysis::run_check(QStringLiteral("Error during file validation: "), [&project_path] {
        // The answer comes from the validation alone; the flags and counts of the analysis are
        // printed but do not affect it.
        return FileValidator(project_path).print_file_analysis().passed;
    });
}

} // namespace validation
