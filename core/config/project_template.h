#pragma once

#include <QString>

// The default project that the full configuration reset copies (templates/project_default):
// made with the project store's own code so that it is a complete project.
namespace core
{

// Makes a fresh default project in `folder` (an existing folder there is replaced): the folder
// layout, the database with its schema and default meta rows, and project_config.json.
// False with `error` filled on failure.
bool write_project_template(const QString& folder, QString* error = nullptr);

} // namespace core
