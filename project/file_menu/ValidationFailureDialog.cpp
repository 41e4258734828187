/*
 * Builds the dialog that tells the user why a project failed validation. The constructor does all
 * the work, from top to bottom: header, counts, details, advice and the Close button. The three
 * lists are read only during construction, when build_details turns them into one HTML text for
 * the details view, so that view must exist before the call. Text that comes from the project is
 * either set as plain text or escaped, so it cannot change the layout. The advice names the
 * migration tool, but nothing here starts it.
 */
#include "project/file_menu/ValidationFailureDialog.h"

#include "core/base/app_paths.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace project
{

namespace
{

// One block of the details text. It refers to the caller's list without copying it, so it must not
// outlive the arguments of build_details.
struct Section
{
    const QStringList& lines;
    QString heading;
    const char* colour;
};

// The two leading spaces show only because the paragraph is styled pre-wrap; ordinary HTML would
// drop them.
QString bullet(const QString& line)
{
    return QStringLiteral("  \u2022 ") + line;
}

// Leaves the text format on automatic, which suits the fixed captions passed here but not text
// from a project.
QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

} // namespace

ValidationFailureDialog::ValidationFailureDialog(const QString& project_path, const QStringList& errors,
                                                 const QStringList& warnings, const QStringList& info, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Project Validation Failed"));
    setMinimumSize(700, 500);
    auto* layout = new QVBoxLayout(this);

    auto* header_layout = new QHBoxLayout;
    auto* warning_icon = new QLabel(QStringLiteral("\u274C"), this);
    warning_icon->setObjectName(QStringLiteral("warning_icon"));
    warning_icon->setStyleSheet(QStringLiteral("font-size: 24px;"));
    warning_icon->setFixedWidth(30);
    auto* header_label = new QLabel(
        QStringLiteral("Project '") + core::path_file_name(project_path) + QStringLiteral("' Failed Validation"), this);
    header_label->setObjectName(QStringLiteral("header_label"));
    // Without this, a folder name that looks like markup would be rendered instead of shown.
    header_label->setTextFormat(Qt::PlainText);
    header_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    header_layout->addWidget(warning_icon);
    header_layout->addWidget(header_label);
    header_layout->addStretch();
    layout->addLayout(header_layout);

    // Both counts are inserted even when zero: 3 errors and no warnings give "Validation failed
    // with 3 errors, 0 warnings". Information lines are not counted.
    auto* summary_label = new QLabel(
        QStringLiteral("Validation failed with %1 errors, %2 warnings").arg(errors.size()).arg(warnings.size()), this);
    summary_label->setObjectName(QStringLiteral("summary_label"));
    summary_label->setWordWrap(true);
    layout->addWidget(summary_label);

    auto* details_frame = new QFrame(this);
    details_frame->setObjectName(QStringLiteral("details_frame"));
    details_frame->setFrameStyle(QFrame::Box);
    auto* details_layout = new QVBoxLayout(details_frame);
    details_layout->addWidget(bold_label(QStringLiteral("Validation Details:"), details_frame));
    m_details_text = new QTextEdit(details_frame);
    m_details_text->setObjectName(QStringLiteral("details_text"));
    m_details_text->setReadOnly(true);
    m_details_text->setLineWrapMode(QTextEdit::WidgetWidth);
    details_layout->addWidget(m_details_text);
    // Must come after m_details_text has been created, since it writes straight into that widget.
    build_details(errors, warnings, info);
    // The stretch of 1 gives the details the extra height when the dialog is enlarged.
    layout->addWidget(details_frame, 1);

    auto* instructions_frame = new QFrame(this);
    instructions_frame->setObjectName(QStringLiteral("instructions_frame"));
    instructions_frame->setFrameStyle(QFrame::Box);
    auto* instructions_layout = new QVBoxLayout(instructions_frame);
    instructions_layout->addWidget(bold_label(QStringLiteral("What to do next:"), instructions_frame));
    auto* instructions = new QLabel(instructions_text(), instructions_frame);
    instructions->setObjectName(QStringLiteral("instructions_text"));
    // Keeps the angle brackets around project_path in the advice from being read as a tag.
    instructions->setTextFormat(Qt::PlainText);
    instructions->setWordWrap(true);
    instructions_layout->addWidget(instructions);
    layout->addWidget(instructions_frame);

    auto* button_layout = new QHBoxLayout;
    button_layout->addStretch();
    auto* close_button = new QPushButton(QStringLiteral("Close"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    // Ends with the same result as Escape or the window's close button, so a caller cannot tell
    // them apart.
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    button_layout->addWidget(close_button);
    layout->addLayout(button_layout);
}

// The tool's name comes from MIGRATION_TOOL, the constant that the File menu also uses to find the
// program, so the command shown and the program run stay the same. The project path is left as a
// placeholder for the user to fill in.
QString ValidationFailureDialog::instructions_text()
{
    return QStringLiteral("\u274C Project validation failed. The project cannot be opened until issues are resolved.\n"
                          "\n"
                          "Options:\n"
                          "1. Fix issues manually - Address the validation errors above\n"
                          "2. Use migration tool - Run standalone migration tool to fix compatibility issues\n"
                          "   Command: ./") +
           QString::fromLatin1(MIGRATION_TOOL) +
           QStringLiteral(" \"<project_path>\" --run-migration\n"
                          "3. Create backup - Backup project before attempting migration\n"
                          "\n"
                          "Important:\n"
                          "- Do not attempt to open invalid projects (could cause data corruption)\n"
                          "- Migration is irreversible (backup will be created automatically)\n"
                          "- Review the validation report for detailed information");
}

// Each non-empty list as its heading and one "  • <line>" paragraph per line, in the section's
// colour (red, orange, blue, in tones readable on light and dark backgrounds); the lines are text,
// never markup.
void ValidationFailureDialog::build_details(const QStringList& errors, const QStringList& warnings,
                                            const QStringList& info)
{
    // The order of the array is the order on screen.
    const Section sections[] = {
        {errors, QStringLiteral("\u274C ERRORS:"), "#d32f2f"},
        {warnings, QStringLiteral("\u26A0\uFE0F WARNINGS:"), "#ef6c00"},
        {info, QStringLiteral("\u2139\uFE0F INFORMATION:"), "#1e88e5"},
    };
    QString html;
    for (const Section& section : sections) {
        // A heading without lines is left out: 2 errors, no warnings and 1 information line give
        // two headings and three bullet paragraphs.
        if (section.lines.isEmpty()) {
            continue;
        }
        const QString colour = QString::fromLatin1(section.colour);
        html += QStringLiteral("<p style=\"margin:6px 0 2px 0; color:%1;\"><b>%2</b></p>")
                    .arg(colour, section.heading.toHtmlEscaped());
        // The colour and the text go in with one arg call, which replaces both in a single pass: a
        // line that itself contains %1 is shown unchanged. With two chained calls the second could
        // replace inside the line.
        for (const QString& line : section.lines) {
            // A wrapped line continues under its text, not under the bullet.
            html += QStringLiteral("<p style=\"margin:0 0 0 24px; text-indent:-24px; white-space:pre-wrap; "
                                   "color:%1;\">%2</p>")
                        .arg(colour, bullet(line).toHtmlEscaped());
        }
    }
    m_details_text->setHtml(html);
}

} // namespace project
