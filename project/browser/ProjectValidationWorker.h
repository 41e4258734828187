#pragma once

#include "core/base/cancel_check.h"

#include <QString>

#include <optional>

// The project browser's validation of one folder: three quick checks of the folder layout, the
// facts of its database, then the whole project validation. Runs on a pool thread through the
// shared background-work helper; touches no widget and shares nothing after start.
namespace project
{

// What the information panel shows; a meta key without a row has its default, a NULL value is empty.
struct ProjectInfo
{
    QString project_name;
    QString description;
    QString author;
    QString created_at;
    QString schema_version;
    QString app_version;
    qint64 shot_count = 0;
    qint64 media_count = 0;
    bool validation_passed = false;
    qint64 validation_errors = 0;
    qint64 validation_warnings = 0;
};

// One run's result, for the folder it was asked for (in the text form the request used).
struct ValidationOutcome
{
    QString project_path;
    bool success = false;
    QString message;
    std::optional<ProjectInfo> project_info; // only with success
};

class ProjectValidationWorker final
{
public:
    // `project_path` as the user gave it; a relative path is taken from the working folder.
    explicit ProjectValidationWorker(QString project_path);

    const QString& project_path() const { return m_project_path; }

    // The checks in order; the first that fails ends the run. Success means the validation ran,
    // passed or not. Stops early (unsuccessful) once `cancelled` answers true, which the whole
    // validation asks at every folder, file and row.
    ValidationOutcome run(const core::CancelCheck& cancelled = {}) const;

private:
    QString m_project_path;
};

} // namespace project
