/*
 * Gathers the name, author and description and decides when the wizard may move on. A change in
 * any of the three fields runs validate_page(), which rewrites the verdict on the name and emits
 * completeChanged; QWizard answers that signal by asking isComplete() and setting the Next button.
 * All of these read the fields through the same trimming, so what is judged is also what
 * get_project_data() hands to the wizard and the other pages.
 */
#include "project/wizard/ProjectNamePage.h"

#include "core/store/project_layout.h"
#include "project/wizard/wizard_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>

namespace project
{

ProjectNamePage::ProjectNamePage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Project Name"));
    setSubTitle(QStringLiteral("Enter the name and basic information for your new project."));
    setup_ui();
}

void ProjectNamePage::setup_ui()
{
    auto* layout = new QVBoxLayout();

    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(QStringLiteral("Project Name:"), this));
    m_name_edit = new QLineEdit(this);
    m_name_edit->setObjectName(QStringLiteral("name_edit"));
    m_name_edit->setPlaceholderText(QStringLiteral("Enter project name (no spaces or special characters)"));
    connect(m_name_edit, &QLineEdit::textChanged, this, &ProjectNamePage::validate_page);
    // The validator stops unsuitable characters as they are typed, but text set by code bypasses
    // it, so validate_page() and isComplete() judge the name again. The line edit owns the
    // validator.
    m_name_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[a-zA-Z0-9_-]+$")), m_name_edit));
    name_row->addWidget(m_name_edit);
    layout->addLayout(name_row);

    m_name_feedback = new QLabel(this);
    m_name_feedback->setObjectName(QStringLiteral("name_feedback"));
    m_name_feedback->setWordWrap(true);
    // The label starts without text, so a fresh page does not open with a complaint; the first
    // change in any field brings the first verdict.
    m_name_feedback->setStyleSheet(QLatin1String(VERDICT_FAILED_STYLE));
    layout->addWidget(m_name_feedback);

    auto* author_row = new QHBoxLayout();
    author_row->addWidget(new QLabel(QStringLiteral("Author:"), this));
    m_author_edit = new QLineEdit(this);
    m_author_edit->setObjectName(QStringLiteral("author_edit"));
    m_author_edit->setPlaceholderText(QStringLiteral("Enter your name"));
    connect(m_author_edit, &QLineEdit::textChanged, this, &ProjectNamePage::validate_page);
    author_row->addWidget(m_author_edit);
    layout->addLayout(author_row);

    auto* desc_row = new QHBoxLayout();
    desc_row->addWidget(new QLabel(QStringLiteral("Description:"), this));
    m_desc_edit = new QTextEdit(this);
    m_desc_edit->setObjectName(QStringLiteral("desc_edit"));
    // Pasted text loses its formatting, in line with get_project_data(), which takes plain text
    // only.
    m_desc_edit->setAcceptRichText(false);
    m_desc_edit->setPlaceholderText(QStringLiteral("Enter a brief description of your project"));
    m_desc_edit->setFixedHeight(80);
    connect(m_desc_edit, &QTextEdit::textChanged, this, &ProjectNamePage::validate_page);
    desc_row->addWidget(m_desc_edit);
    layout->addLayout(desc_row);
    // The rows stay together at the top; the verdict line does not take the page's free height.
    layout->addStretch();

    setLayout(layout);
}

// A separate method from QWizardPage::validatePage(), which is not overridden here. The verdict
// line speaks for the name alone while the result covers all three fields: the name "demo" with an
// empty author shows "✓ Project name is valid" and returns false.
bool ProjectNamePage::validate_page()
{
    const QString name = m_name_edit->text().trimmed();
    if (name.isEmpty()) {
        m_name_feedback->setText(QStringLiteral("Project name is required"));
        m_name_feedback->setStyleSheet(QLatin1String(VERDICT_FAILED_STYLE));
    } else if (core::validate_project_name(name)) {
        m_name_feedback->setText(QStringLiteral("✓ Project name is valid"));
        m_name_feedback->setStyleSheet(QLatin1String(VERDICT_PASSED_STYLE));
    } else {
        m_name_feedback->setText(
            QStringLiteral("✗ Invalid characters. Use only letters, numbers, hyphens, and underscores."));
        m_name_feedback->setStyleSheet(QLatin1String(VERDICT_FAILED_STYLE));
    }
    const bool complete = isComplete();
    // Without this signal QWizard would not ask isComplete() again and Next would keep its old
    // state. It is emitted on every run, even when the completeness has not changed.
    emit completeChanged();
    return complete;
}

// Works on the trimmed values, so an author or description of spaces only counts as missing.
bool ProjectNamePage::isComplete() const
{
    const ProjectData data = get_project_data();
    return core::validate_project_name(data.project_name) && !data.author.isEmpty() && !data.description.isEmpty();
}

// The values are matched to the members of ProjectData by position: name, author, description. As
// all three come from strings, a changed order would still compile and silently swap them.
ProjectData ProjectNamePage::get_project_data() const
{
    return {m_name_edit->text().trimmed(), m_author_edit->text().trimmed(), m_desc_edit->toPlainText().trimmed()};
}

} // namespace project
