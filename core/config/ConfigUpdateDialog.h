#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPushButton;

// A lightweight way to point config.json at a project folder that has moved: a dialog offering
// likely new locations and a folder chooser, and the operation that runs it and writes the choice.
// GUI thread; needs an existing QApplication.
namespace core
{

class ConfigUpdateDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigUpdateDialog(const QStringList& suggested_paths = {}, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConfigUpdateDialog)

    void setup_ui();
    void browse_for_project();
    void select_suggested_path(const QString& project_path);
    void validate_and_enable_update(const QString& text = QString());
    QString get_selected_path() const;

    QStringList suggested_paths() const { return m_suggested_paths; }
    QLineEdit* browse_path() const { return m_browse_path; }
    QPushButton* update_btn() const { return m_update_btn; }

private:
    QStringList m_suggested_paths;
    QLineEdit* m_browse_path = nullptr;
    QPushButton* m_update_btn = nullptr;
};

// Shows ConfigUpdateDialog with suggestions for the recorded project path and writes the chosen
// folder into config.json. True only when config.json was updated.
bool run_config_update_mode();

} // namespace core
