#pragma once

#include "core/base/json_file.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

// The small built-in new-project form that the recovery dialog uses until the application
// installs its full new project wizard: name, location, author and description on one page;
// accepting creates the project and then points config.json at it. GUI thread, modal.
namespace core
{

class NewProjectStandIn final : public QDialog
{
    Q_OBJECT

public:
    explicit NewProjectStandIn(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NewProjectStandIn)

    // The location field, trimmed, joined with the project name; empty when the location is empty.
    QString get_project_path() const;
    // project_name, author and description, each trimmed.
    Json get_project_data() const;

    QLineEdit* name_edit() const { return m_name; }
    QLineEdit* location_edit() const { return m_location; }
    QLineEdit* author_edit() const { return m_author; }

signals:
    void project_created(const QString& project_path);

public slots:
    // The Finish step: creates the project; stays open with an error box when that fails.
    void accept() override;

private:
    void browse_location();

    QLineEdit* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_author = nullptr;
    QPlainTextEdit* m_description = nullptr;
};

// Creates a new project folder (layout, database, project_config.json) and, only once that has
// succeeded, records it in config.json with the project-switch lock fields. Refuses a folder that
// already holds a project. False with `error` filled on failure.
bool create_project(const Json& project_data, const QString& project_path, QString* error = nullptr);

} // namespace core
