/*
 * Collects the optional choice of a shots CSV and shows a verdict on its columns as soon as a file
 * is picked. The check box switches the file row on and off; Browse fills the path and passes it
 * to validate_csv_file(), which reports through show_feedback(). The feedback label is more than
 * display: its visibility and its "✗" mark are the stored verdict that validatePage() reads back
 * when the user presses Finish. get_csv_data() then reads the widgets for the creation step.
 */
#include "project/wizard/ProjectConfigurationPage.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shots_csv_import.h"
#include "project/wizard/NewProjectWizard.h"
#include "project/wizard/wizard_styles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace project
{

ProjectConfigurationPage::ProjectConfigurationPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Project Configuration"));
    setSubTitle(QStringLiteral("Configure your project settings and optional CSV import."));
    setup_ui();
}

// Runs once, from the constructor; the other methods use the widgets made here without a null
// check.
void ProjectConfigurationPage::setup_ui()
{
    auto* layout = new QVBoxLayout();

    auto* group = new QGroupBox(QStringLiteral("CSV Import (Optional)"), this);
    group->setStyleSheet(wizard_group_style());
    auto* group_layout = new QVBoxLayout(group);
    m_csv_import_check = new QCheckBox(QStringLiteral("Import shots from CSV file"), group);
    m_csv_import_check->setObjectName(QStringLiteral("csv_import_check"));
    // Connecting before the other widgets exist is harmless, because toggled is emitted only on a
    // change and nothing changes the box during set-up.
    connect(m_csv_import_check, &QCheckBox::toggled, this, &ProjectConfigurationPage::toggle_csv_options);
    group_layout->addWidget(m_csv_import_check);

    auto* file_row = new QHBoxLayout();
    file_row->addWidget(new QLabel(QStringLiteral("CSV File:"), group));
    m_csv_file_edit = new QLineEdit(group);
    m_csv_file_edit->setObjectName(QStringLiteral("csv_file_edit"));
    m_csv_file_edit->setPlaceholderText(QStringLiteral("Select a CSV file to import"));
    // The row has to start disabled by hand to match the unticked box, since no toggled signal
    // announces the initial state. The same holds for the Browse button below.
    m_csv_file_edit->setEnabled(false);
    file_row->addWidget(m_csv_file_edit);
    m_csv_browse_button = new QPushButton(QStringLiteral("Browse..."), group);
    m_csv_browse_button->setObjectName(QStringLiteral("csv_browse_button"));
    connect(m_csv_browse_button, &QPushButton::clicked, this, &ProjectConfigurationPage::browse_csv_file);
    m_csv_browse_button->setEnabled(false);
    file_row->addWidget(m_csv_browse_button);
    group_layout->addLayout(file_row);

    m_csv_feedback = new QLabel(group);
    m_csv_feedback->setObjectName(QStringLiteral("csv_feedback"));
    m_csv_feedback->setWordWrap(true);
    m_csv_feedback->setStyleSheet(QLatin1String(VERDICT_FAILED_STYLE));
    // Hidden means "no verdict yet"; validatePage() relies on it.
    m_csv_feedback->hide();
    group_layout->addWidget(m_csv_feedback);
    layout->addWidget(group);

    auto* hint = new QLabel(QStringLiteral("CSV import is optional - you can always import data later through the "
                                           "'Import CSV' button\non the Shots Management page."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #888888;"));
    layout->addWidget(hint);

    setLayout(layout);
}

// The path is filled in only when the import is ticked. It is trimmed but otherwise handed over as
// typed, just as validatePage() reads it.
CsvData ProjectConfigurationPage::get_csv_data() const
{
    CsvData data;
    data.import_csv = m_csv_import_check->isChecked();
    if (data.import_csv) {
        data.csv_file = m_csv_file_edit->text().trimmed();
    }
    return data;
}

void ProjectConfigurationPage::toggle_csv_options(bool checked)
{
    m_csv_file_edit->setEnabled(checked);
    m_csv_browse_button->setEnabled(checked);
    // An earlier verdict is dropped in both directions. Unticking also clears the path, so ticking
    // again starts with an empty field and no leftover "✗" that would raise a question on Finish.
    m_csv_feedback->hide();
    if (!checked) {
        m_csv_file_edit->clear();
    }
}

void ProjectConfigurationPage::browse_csv_file()
{
    const QString file = core::dialogs::pick_open_file(this, QStringLiteral("Select CSV File"), QString(),
                                                       QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    // An empty result means the chooser was cancelled: the earlier path and its verdict both stay.
    if (file.isEmpty()) {
        return;
    }
    m_csv_file_edit->setText(file);
    validate_csv_file(file);
}

// Text, colour and visibility change together here, so the label cannot show a new message in the
// style of the previous verdict.
void ProjectConfigurationPage::show_feedback(const QString& text, const char* style)
{
    m_csv_feedback->setText(text);
    m_csv_feedback->setStyleSheet(QLatin1String(style));
    m_csv_feedback->show();
}

void ProjectConfigurationPage::validate_csv_file(const QString& file_path)
{
    try {
        QString project_path;
        // Outside a NewProjectWizard the cast gives null, and an empty location gives an empty
        // path; in both cases the working directory stands in as the project path.
        if (const auto* owner = qobject_cast<const NewProjectWizard*>(wizard())) {
            project_path = owner->get_project_path();
        }
        if (project_path.isEmpty()) {
            project_path = core::working_dir();
        }
        const auto [ok, message] = core::validate_csv_columns(file_path, project_path);
        if (ok) {
            show_feedback(QStringLiteral("✓ CSV file has all required columns"), VERDICT_PASSED_STYLE);
        } else {
            // The "✗" is what validatePage() searches for. Changing the mark here alone would let
            // a rejected file pass without the question.
            show_feedback(QStringLiteral("✗ ") + message, VERDICT_FAILED_STYLE);
        }
    } catch (const std::exception& e) {
        // An exception gets the same mark, so a file that could not be checked is treated like one
        // that failed the check.
        show_feedback(QStringLiteral("✗ Error validating CSV: ") + core::error_text(e), VERDICT_FAILED_STYLE);
    }
}

// The checks run from cheapest to most specific: import off passes at once, then an empty path and
// a missing file are refused, and last a failed column verdict is put to the user. Only that last
// one can be overruled.
bool ProjectConfigurationPage::validatePage()
{
    if (!m_csv_import_check->isChecked()) {
        return true;
    }
    const QString csv = m_csv_file_edit->text().trimmed();
    if (csv.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("CSV Required"),
                               QStringLiteral("Please select a CSV file or uncheck CSV import."));
        return false;
    }
    // The existence test goes through core::work_file(), while the field keeps the text as the
    // user entered it.
    if (!QFileInfo::exists(core::work_file(csv))) {
        core::dialogs::warning(this, QStringLiteral("CSV Not Found"),
                               QStringLiteral("The selected CSV file does not exist."));
        return false;
    }
    // isHidden() reports only an explicit hide(). isVisible() would also be false whenever the
    // page or the wizard is off screen, and so could not tell whether a verdict was given.
    if (!m_csv_feedback->isHidden() && m_csv_feedback->text().contains(QStringLiteral("✗"))) {
        const auto answer = core::dialogs::question(
            this, QStringLiteral("CSV Validation Failed"),
            QStringLiteral("CSV file validation failed. Continue anyway?\nThis may cause import errors."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // No is the default button, so pressing Enter keeps the user on the page; only an explicit
        // Yes goes on with the doubtful file.
        return answer == QMessageBox::Yes;
    }
    return true;
}

} // namespace project
