#pragma once

#include "project/wizard/project_creation.h"

#include <QString>
#include <QWizard>

namespace project
{

class ProjectConfigurationPage;
class ProjectLocationPage;
class ProjectNamePage;

// The three-page "New Project Wizard" (name, location, shots CSV). Finish creates the whole
// project on the GUI thread behind a progress box, tells the user that the application closes and
// must be started again, announces the folder through project_created and asks the application
// to quit. A failed creation keeps the wizard open on its last page. Run modally by its callers.
class NewProjectWizard final : public QWizard
{
    Q_OBJECT

public:
    explicit NewProjectWizard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NewProjectWizard)

    ProjectData get_project_data() const;
    // The location joined with the project name, in native form; empty when the location is empty.
    QString get_project_path() const;
    CsvData get_csv_data() const;

    CreationResult create_project(const ProjectData& project_data, const QString& project_path,
                                  const CsvData& csv_data);

    // A caller that shows boxes of its own after the wizard (the project browser) asks the
    // application to quit itself: the wizard then only records that the restart notice was
    // confirmed.
    void set_quit_left_to_caller(bool left_to_caller) { m_quit_left_to_caller = left_to_caller; }
    bool quit_requested() const { return m_quit_requested; }

signals:
    // The new project's folder in native form; emitted once, after a successful creation.
    void project_created(const QString& project_path);

public slots:
    // The Finish step.
    void accept() override;

private:
    ProjectNamePage* m_name_page = nullptr;
    ProjectLocationPage* m_location_page = nullptr;
    ProjectConfigurationPage* m_config_page = nullptr;
    bool m_quit_left_to_caller = false;
    bool m_quit_requested = false;
};

NewProjectWizard* create_new_project_wizard(QWidget* parent = nullptr);

} // namespace project
