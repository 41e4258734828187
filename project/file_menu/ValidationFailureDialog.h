#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QTextEdit;

namespace project
{

// The external migration tool the failure advice names (looked for on the search path and beside
// the program, never in the working folder).
inline constexpr const char* MIGRATION_TOOL = "zepra-migrate";

// "Project Validation Failed": why a project the user chose cannot be opened. The project's name,
// the numbers of errors and warnings, every error, warning and information line of the run,
// unchanged, in one read-only scrolling text, and the advice on what to do next. Only informs:
// its one button closes it. Built anew for each failure; GUI thread.
class ValidationFailureDialog final : public QDialog
{
    Q_OBJECT

public:
    ValidationFailureDialog(const QString& project_path, const QStringList& errors, const QStringList& warnings,
                            const QStringList& info, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ValidationFailureDialog)

    // The advice under "What to do next:".
    static QString instructions_text();

private:
    void build_details(const QStringList& errors, const QStringList& warnings, const QStringList& info);

    QTextEdit* m_details_text = nullptr;
};

} // namespace project
