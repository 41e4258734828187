#pragma once

#include "project/wizard/project_creation.h"

#include <QWizardPage>

class QLabel;
class QLineEdit;
class QTextEdit;

namespace project
{

// The wizard's first page: the project name (letters, digits, "_" and "-" only, judged as it is
// typed), the author and a short description; Next stays disabled until all three are filled in.
// Keeps no copy of the values outside its widgets. GUI thread; owned by the wizard.
class ProjectNamePage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit ProjectNamePage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProjectNamePage)

    void setup_ui();
    // Refreshes the verdict line, emits completeChanged and returns the completeness.
    bool validate_page();
    bool isComplete() const override;
    ProjectData get_project_data() const;

private:
    QLineEdit* m_name_edit = nullptr;
    QLabel* m_name_feedback = nullptr;
    QLineEdit* m_author_edit = nullptr;
    QTextEdit* m_desc_edit = nullptr;
};

} // namespace project
