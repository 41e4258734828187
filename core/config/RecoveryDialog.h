#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QVBoxLayout;

// The window start-up shows when config.json is not valid: it names the problem and offers the
// ways out (a suggested or browsed project, a new project through the wizard, a reset from the
// templates). Ends with a recovery result code. GUI thread, modal, before the main window exists.
namespace core
{

// Recovery result codes.
inline constexpr int RECOVERY_CANCELLED = 0;
inline constexpr int RECOVERY_CONFIG_UPDATED = 1;
inline constexpr int RECOVERY_TEMPLATE_APPLIED = 2;
inline constexpr int RECOVERY_PROJECT_CREATED = 3;

// How the recovery dialog reaches the new project wizard, which lives in a higher module (its
// entry in the component registry, handed in by app/): `create` builds the wizard (a QDialog
// that creates the project when accepted) with the given parent; `project_path` reads the new
// project's folder from an accepted wizard (empty: none). An empty `create` means the wizard is
// not available.
struct NewProjectWizardService
{
    std::function<QDialog*(QWidget* parent)> create;
    std::function<QString(QDialog& wizard)> project_path;
};

class RecoveryDialog final : public QDialog
{
    Q_OBJECT

public:
    RecoveryDialog(const QString& error_type, const QString& error_details, const QStringList& suggested_projects = {},
                   NewProjectWizardService new_project_wizard = {}, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RecoveryDialog)

    void setup_ui();
    void select_project_path(const QString& project_path);
    void browse_and_select_project();
    void handle_nuclear_recovery();
    void handle_create_new_project();

    QString error_type() const { return m_error_type; }
    QString error_details() const { return m_error_details; }
    QStringList suggested_projects() const { return m_suggested_projects; }

private:
    void build_suggestions(QVBoxLayout* options);
    void build_browse(QVBoxLayout* options);
    void build_create_new(QVBoxLayout* options);
    void build_reset(QVBoxLayout* options);
    void apply_project_folder(const QString& project_path);

    QString m_error_type;
    QString m_error_details;
    QStringList m_suggested_projects;
    NewProjectWizardService m_new_project_wizard;
};

} // namespace core
