#pragma once

#include <QString>
#include <QWizardPage>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace project
{

// The wizard's second page: the folder inside which the project folder (named after the project
// name) is made, with two presets (Documents/ZEPRA Projects, the program's folder) and a folder
// chooser. Refuses an empty location and asks before using a folder that exists; writes nothing
// to disk. GUI thread; owned by the wizard.
class ProjectLocationPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit ProjectLocationPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProjectLocationPage)

    // The trimmed location joined with the project name; empty when the location is empty.
    QString get_project_path() const;
    bool validatePage() override;
    void initializePage() override;

    void browse_location();
    void set_default_location();
    void set_current_location();
    void update_folder_preview();

private:
    void setup_ui();
    // The project name from the wizard's name page; "my_project" outside a wizard.
    QString project_name() const;

    QLineEdit* m_location_edit = nullptr;
    QLabel* m_folder_preview = nullptr;
    QRadioButton* m_default_button = nullptr;
    QRadioButton* m_current_button = nullptr;
};

// "<home>/Documents/ZEPRA Projects" in native form.
QString default_project_location();

} // namespace project
