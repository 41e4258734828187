/*
 * Lets the user choose the parent folder and works out the full project path from it. The two
 * presets, the folder chooser and direct typing all write to the same line edit, which is the only
 * place the location is kept. The project name is never stored here: project_name() asks the
 * wizard for it each time, so the path and the preview follow the name page. validatePage() is the
 * gate before the next page and only inspects the disk, leaving creation to the wizard's last
 * step.
 */
#include "project/wizard/ProjectLocationPage.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "project/wizard/NewProjectWizard.h"
#include "project/wizard/project_creation.h"
#include "project/wizard/wizard_styles.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace project
{

// With a home of "C:/Users/x" on Windows this gives "C:\Users\x\Documents\ZEPRA Projects". The
// folder need not exist and is not made here.
QString default_project_location()
{
    return QDir::toNativeSeparators(QDir(QDir::homePath()).filePath(QStringLiteral("Documents/ZEPRA Projects")));
}

ProjectLocationPage::ProjectLocationPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Project Location"));
    setSubTitle(QStringLiteral("Choose where to create your project folder."));
    setup_ui();
}

void ProjectLocationPage::setup_ui()
{
    auto* layout = new QVBoxLayout();

    auto* folder_row = new QHBoxLayout();
    folder_row->addWidget(new QLabel(QStringLiteral("Project Folder:"), this));
    m_location_edit = new QLineEdit(this);
    m_location_edit->setObjectName(QStringLiteral("location_edit"));
    m_location_edit->setPlaceholderText(QStringLiteral("Select a folder location"));
    folder_row->addWidget(m_location_edit);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("browse_button"));
    connect(browse, &QPushButton::clicked, this, &ProjectLocationPage::browse_location);
    folder_row->addWidget(browse);
    layout->addLayout(folder_row);

    auto* defaults = new QGroupBox(QStringLiteral("Smart Defaults"), this);
    defaults->setStyleSheet(wizard_group_style());
    auto* defaults_layout = new QVBoxLayout(defaults);
    m_default_button = new QRadioButton(QStringLiteral("Documents/ZEPRA Projects (Recommended)"), defaults);
    m_default_button->setObjectName(QStringLiteral("default_button"));
    // Checked before the signal is connected on purpose: the handler would reach
    // update_folder_preview() while m_folder_preview is still null. The matching location is set
    // at the end of this method instead.
    m_default_button->setChecked(true);
    connect(m_default_button, &QRadioButton::toggled, this, [this](bool checked) {
        // Switching presets makes both buttons emit toggled, one with false and one with true;
        // only the newly checked one may set the location.
        if (checked) {
            set_default_location();
        }
    });
    // Sharing the group box as parent is what makes the two radio buttons exclude each other.
    m_current_button = new QRadioButton(QStringLiteral("Current directory"), defaults);
    m_current_button->setObjectName(QStringLiteral("current_button"));
    connect(m_current_button, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            set_current_location();
        }
    });
    defaults_layout->addWidget(m_default_button);
    defaults_layout->addWidget(m_current_button);
    layout->addWidget(defaults);

    auto* preview_row = new QHBoxLayout();
    preview_row->addWidget(new QLabel(QStringLiteral("Project Folder Name:"), this));
    // Shows only the folder name that will be appended, not the whole path.
    m_folder_preview = new QLabel(this);
    m_folder_preview->setObjectName(QStringLiteral("folder_preview"));
    m_folder_preview->setStyleSheet(QStringLiteral("background-color: #f0f0f0; padding: 4px; border-radius: 4px; "
                                                   "border: 1px solid #ccc; color: #333333; font-weight: bold;"));
    m_folder_preview->setMinimumHeight(25);
    preview_row->addWidget(m_folder_preview);
    layout->addLayout(preview_row);

    setLayout(layout);
    // Has to come last, as it writes to both the line edit and the preview. The page is not in a
    // wizard yet, so the preview reads "my_project" until initializePage() refreshes it.
    set_default_location();
}

QString ProjectLocationPage::project_name() const
{
    if (const auto* owner = qobject_cast<const NewProjectWizard*>(wizard())) {
        return owner->get_project_data().project_name;
    }
    return QStringLiteral("my_project");
}

// A location of " D:/work " with the name "demo" is joined as "D:/work/demo" and then normalised.
// An empty location returns early, since joining it would give "/demo", a folder at the root;
// callers take the empty result as "no location".
QString ProjectLocationPage::get_project_path() const
{
    const QString location = m_location_edit->text().trimmed();
    if (location.isEmpty()) {
        return {};
    }
    return core::normal_path_text(location + QLatin1Char('/') + project_name());
}

void ProjectLocationPage::set_default_location()
{
    m_location_edit->setText(default_project_location());
    update_folder_preview();
}

void ProjectLocationPage::set_current_location()
{
    m_location_edit->setText(QDir::toNativeSeparators(core::application_dir()));
    update_folder_preview();
}

void ProjectLocationPage::browse_location()
{
    const QString folder = core::dialogs::pick_existing_directory(this, QStringLiteral("Select Project Location"));
    // Cancelling the chooser leaves the current location untouched.
    if (folder.isEmpty()) {
        return;
    }
    m_location_edit->setText(folder);
    update_folder_preview();
}

void ProjectLocationPage::update_folder_preview()
{
    m_folder_preview->setText(project_name());
}

// QWizard calls this each time the page is reached with Next, so a name changed after going Back
// appears in the preview. The location is left alone and keeps the user's choice.
void ProjectLocationPage::initializePage()
{
    update_folder_preview();
}

// A free path passes at once. A taken one needs the user's Yes first, and even then it must be a
// real folder without a project in it.
bool ProjectLocationPage::validatePage()
{
    const QString path = get_project_path();
    if (path.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("Invalid Location"),
                               QStringLiteral("Please select a valid project location."));
        return false;
    }
    const QFileInfo target(path);
    // exists() follows links and is false for a link whose target is gone, although the name is
    // taken. The isSymLink() test sends that case on to the question, and after a Yes the isDir()
    // check refuses it.
    if (!target.exists() && !target.isSymLink()) {
        return true;
    }
    const QString name = core::path_file_name(path);
    // No is the default, so Enter or a dismissed box keeps the user on this page.
    const auto answer = core::dialogs::question(
        this, QStringLiteral("Project Exists"),
        QStringLiteral("Project folder '%1' already exists.\nDo you want to overwrite it?").arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return false;
    }
    // Yes uses the folder as it is; a project there, or a file in the folder's place, is never
    // written over.
    if (!target.isDir()) {
        core::dialogs::warning(
            this, QStringLiteral("Project Exists"),
            QStringLiteral("'%1' is a file, not a folder. Choose another name or location.").arg(name));
        return false;
    }
    // Asked after the Yes, because consent to use an existing folder does not extend to one that
    // already holds a project.
    if (holds_project(path)) {
        core::dialogs::warning(
            this, QStringLiteral("Project Exists"),
            QStringLiteral("This folder already holds a ZEPRA project. Choose another name or location."));
        return false;
    }
    // Reached only for an existing folder without a project that the user agreed to use; nothing
    // in it is removed here.
    return true;
}

} // namespace project
