#pragma once

#include "project/wizard/project_creation.h"

#include <QWizardPage>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace project
{

// The wizard's last page: whether to import the new project's shots from a CSV file, and which
// file, with the file's columns judged when it is picked. Only collects the choice; the import
// runs during creation. GUI thread; owned by the wizard.
class ProjectConfigurationPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit ProjectConfigurationPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProjectConfigurationPage)

    CsvData get_csv_data() const;
    bool validatePage() override;

    void toggle_csv_options(bool checked);
    void browse_csv_file();
    void validate_csv_file(const QString& file_path);

private:
    void setup_ui();
    void show_feedback(const QString& text, const char* style);

    QCheckBox* m_csv_import_check = nullptr;
    QLineEdit* m_csv_file_edit = nullptr;
    QPushButton* m_csv_browse_button = nullptr;
    QLabel* m_csv_feedback = nullptr;
};

} // namespace project
