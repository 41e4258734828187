/*
 * Decides whether start-up may go on with a project. check_project_validation_gui runs the
 * registry's validator and returns true at once for a pass; for a failure it builds the report
 * text, shows it in a modal dialog and returns false once that is closed. An error on the way, in
 * the validator or in showing the report, is written to the console and counts as permission to go
 * on.
 */
#include "app/startup/validation_gate.h"

#include "app/startup/components.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace app
{

namespace
{

// An empty list adds nothing, not even its heading. Otherwise each item becomes one "- " line, and
// `closing_break` adds the blank line that separates it from the next section.
void append_list(QString& text, const QString& heading, const QStringList& items, bool closing_break)
{
    if (items.isEmpty())
        return;
    text += heading;
    for (const QString& item : items)
        text += QStringLiteral("- ") + item + QStringLiteral("\n");
    if (closing_break)
        text += QStringLiteral("\n");
}

void show_report(const QString& report, QWidget* parent)
{
    // Widgets cannot exist without an application object. The exception ends in the gate's
    // handler, which lets start-up go on.
    if (!QApplication::instance())
        throw std::runtime_error("no application object");
    core::dialogs::Owned<QDialog> owned(parent);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(QStringLiteral("Project Validation Failed"));
    dialog.resize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QTextEdit(&dialog);
    text->setObjectName(QStringLiteral("report_text"));
    text->setReadOnly(true);
    text->setPlainText(report);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
    close->setObjectName(QStringLiteral("close_button"));
    // The dialog has nothing to accept, so the button ends it the same way as Escape does; the
    // result of the run is not used.
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    core::dialogs::run_dialog(owned);
}

} // namespace

// With two errors, no warnings and one info item, the head shows the counts 2, 0 and 1, followed
// by an ERRORS and an INFO section and no WARNINGS section. The closing text speaks of a failed
// validation whatever the status is, so it suits only a failed summary, the one case in which the
// gate calls this.
QString validation_report_text(const ValidationSummary& summary)
{
    const QString status = summary.validation_passed ? QStringLiteral("✅ PASSED") : QStringLiteral("❌ FAILED");
    QString text = QStringLiteral("# Project Validation Results\n\n**Project:** ") + summary.project_path +
                   QStringLiteral("\n**Status:** ") + status + QStringLiteral("\n**Errors:** ") +
                   QString::number(summary.errors.size()) + QStringLiteral("\n**Warnings:** ") +
                   QString::number(summary.warnings.size()) + QStringLiteral("\n**Info:** ") +
                   QString::number(summary.info.size()) + QStringLiteral("\n\n## Validation Details\n\n");
    append_list(text, QStringLiteral("### ❌ ERRORS:\n"), summary.errors, true);
    append_list(text, QStringLiteral("### ⚠️  WARNINGS:\n"), summary.warnings, true);
    // No closing break here, because the text that follows starts with its own blank lines.
    append_list(text, QStringLiteral("### ℹ️  INFO:\n"), summary.info, false);
    text += QStringLiteral(
        "\n\n## Next Steps\n\nSince validation failed, this project may not be compatible with ZEPRA v1.0. "
        "You have the following options:\n\n1. **Fix the issues** listed above in the project files\n"
        "2. **Use the legacy migration tool** if available\n3. **Open a different project** that passes "
        "validation\n\n**Note:** Projects with validation failures may cause application instability or data "
        "corruption.\n\nValidation report saved to: logs/validation_fail/\n");
    return text;
}

bool check_project_validation_gui(const QString& project_path, QWidget* parent)
{
    try {
        const ProjectValidation validation = components().validate_project;
        // An empty std::function would throw by itself when called; the explicit test puts a
        // readable reason into the console line.
        if (!validation)
            throw std::runtime_error("the project validator is not part of this build");
        const ValidationSummary summary = validation(project_path);
        if (summary.validation_passed) {
            core::console(QStringLiteral("✅ Project validation passed - proceeding with startup"));
            return true;
        }
        // Blocks in the dialog's own event loop until the user closes the report.
        show_report(validation_report_text(summary), parent);
        return false;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not run project validation: ") + core::error_text(e));
        core::console(QStringLiteral("Proceeding with startup (validation system unavailable)"));
        return true;
    }
}

} // namespace app
