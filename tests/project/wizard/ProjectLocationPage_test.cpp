/*
 * Checks how the location page joins a typed, preset or chosen folder with the project name, and
 * when it lets the user go on. Defaults and buttons are tested on a bare page, while tests that
 * need a name go through WizardAtLocation, which takes a whole wizard one page forward. Validation
 * runs against real temporary folders, with a DialogRecorder answering the overwrite question and
 * keeping the messages in order.
 */
#include "project/wizard/NewProjectWizard.h"
#include "project/wizard/ProjectLocationPage.h"

#include "core/base/app_paths.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

// Holds pointers into a page that it does not own, so the page must outlive it. It takes any
// QWidget and finds the children by object name, which serves a bare page and one inside a wizard
// alike.
struct LocationPage
{
    explicit LocationPage(QWidget& page)
        : location(page.findChild<QLineEdit*>(QStringLiteral("location_edit"))),
          preview(page.findChild<QLabel*>(QStringLiteral("folder_preview"))),
          default_button(page.findChild<QRadioButton*>(QStringLiteral("default_button"))),
          current_button(page.findChild<QRadioButton*>(QStringLiteral("current_button"))),
          browse(page.findChild<QPushButton*>(QStringLiteral("browse_button")))
    {
    }
    QLineEdit* location;
    QLabel* preview;
    QRadioButton* default_button;
    QRadioButton* current_button;
    QPushButton* browse;
};

// A wizard on its location page with `name` entered on the name page.
struct WizardAtLocation
{
    explicit WizardAtLocation(const QString& name)
    {
        wizard.restart();
        // The name has to be set before next(), because the location page picks it up for its
        // preview on being entered. Only the name is filled in: next() is called directly and does
        // not depend on the Next button, which an incomplete name page keeps disabled.
        wizard.findChild<QLineEdit*>(QStringLiteral("name_edit"))->setText(name);
        wizard.next();
    }
    // Must stay the first member, since page and widgets are initialised from it before the
    // constructor body runs.
    project::NewProjectWizard wizard;
    // Id 1 is the page that next() reaches from the first one. If another type of page had that
    // id, the cast would give null and the line below would dereference it.
    project::ProjectLocationPage* page = qobject_cast<project::ProjectLocationPage*>(wizard.page(1));
    LocationPage widgets{*page};
};

} // namespace

TEST(ProjectLocationPage, AFreshPageShowsTheDefaultLocationAndMyProject)
{
    project::ProjectLocationPage page;
    const LocationPage w(page);
    EXPECT_EQ(page.title(), QStringLiteral("Project Location"));
    // The folder is spelled out here instead of being taken from default_project_location(), so a
    // change to that function shows up as a failure.
    EXPECT_EQ(w.location->text(),
              QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Documents/ZEPRA Projects")));
    EXPECT_TRUE(w.default_button->isChecked());
    EXPECT_FALSE(w.current_button->isChecked());
    // This page belongs to no wizard, so there is no entered name to use and it falls back to
    // my_project.
    EXPECT_EQ(w.preview->text(), QStringLiteral("my_project"));
    EXPECT_EQ(page.get_project_path(), w.location->text() + QStringLiteral("/my_project"));
}

TEST(ProjectLocationPage, EnteringThePageShowsTheNameAndThePathEndsWithIt)
{
    WizardAtLocation at(QStringLiteral("scene_01"));
    EXPECT_EQ(at.widgets.preview->text(), QStringLiteral("scene_01"));
    // The outer spaces go, the double slash becomes one and the trailing slash is dropped before
    // the name is added: "  /films//shorts/ " and scene_01 give /films/shorts/scene_01.
    at.widgets.location->setText(QStringLiteral("  /films//shorts/ "));
    EXPECT_EQ(at.page->get_project_path(), QStringLiteral("/films/shorts/scene_01"));
    EXPECT_EQ(at.wizard.get_project_path(), at.page->get_project_path());
    // Typing does not refresh the preview.
    EXPECT_EQ(at.widgets.preview->text(), QStringLiteral("scene_01"));
}

TEST(ProjectLocationPage, PresetsAndTheFolderChooserFillTheField)
{
    project::ProjectLocationPage page;
    const LocationPage w(page);
    // One recorder serves the whole test. Its single queued path is used up by the first click on
    // the browse button, so the second click finds none and counts as cancelled.
    DialogRecorder rec;
    rec.answer_path(QStringLiteral("/chosen/place"));
    w.browse->click();
    EXPECT_EQ(rec.last().title, QStringLiteral("Select Project Location"));
    EXPECT_EQ(w.location->text(), QStringLiteral("/chosen/place"));
    // Choosing a folder leaves the radio buttons alone, so the default option stays checked beside
    // a different path. To get the default path back, the user has to go through the other option,
    // as the clicks below do.
    EXPECT_TRUE(w.default_button->isChecked());
    // Clicking the option that is already selected changes nothing.
    w.default_button->click();
    EXPECT_EQ(w.location->text(), QStringLiteral("/chosen/place"));
    w.current_button->click();
    EXPECT_EQ(w.location->text(), QDir::toNativeSeparators(core::application_dir()));
    w.default_button->click();
    EXPECT_EQ(w.location->text(), project::default_project_location());
    // A cancelled chooser leaves the field.
    w.browse->click();
    EXPECT_EQ(w.location->text(), project::default_project_location());
}

TEST(ProjectLocationPage, AnEmptyLocationIsRefused)
{
    WizardAtLocation at(QStringLiteral("film"));
    at.widgets.location->setText(QStringLiteral("   "));
    DialogRecorder rec;
    EXPECT_FALSE(at.page->validatePage());
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, QStringLiteral("Invalid Location"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Please select a valid project location."));
    // Blank text counts as empty for the check, but the field itself is not rewritten.
    EXPECT_EQ(at.widgets.location->text(), QStringLiteral("   "));
}

TEST(ProjectLocationPage, AnExistingTargetIsAskedAboutAndAProjectOrAFileThereIsRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(const TempProject&)> make; // makes "film" inside the location
        // NoButton marks a case in which no question is expected: the loop then queues no answer
        // and demands that no dialog appears.
        QMessageBox::StandardButton answer;
        bool accepted;
        QString refusal; // the warning after Yes, empty for none
    };
    const QString holds = QStringLiteral("This folder already holds a ZEPRA project. Choose another name or location.");
    // The database is a file of zero bytes and the mapping an empty object, so it is enough for
    // such a file to be there under data. A folder with other files, such as notes.txt, is
    // accepted after Yes.
    const std::vector<Case> cases{
        {"nothing there", [](const TempProject&) {}, QMessageBox::NoButton, true, {}},
        {"empty folder, No", [](const TempProject& t) { t.mkdir("film"); }, QMessageBox::No, false, {}},
        {"folder with files, Yes",
         [](const TempProject& t) { t.write("film/notes.txt", "keep"); },
         QMessageBox::Yes,
         true,
         {}},
        {"folder with a database, Yes", [](const TempProject& t) { t.write("film/data/shots.db", ""); },
         QMessageBox::Yes, false, holds},
        {"folder with a mapping, Yes", [](const TempProject& t) { t.write("film/data/shot_name_mapping.json", "{}"); },
         QMessageBox::Yes, false, holds},
        {"a file, Yes", [](const TempProject& t) { t.write("film", "x"); }, QMessageBox::Yes, false,
         QStringLiteral("'film' is a file, not a folder. Choose another name or location.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and wizard, so a film entry made for one case cannot turn
        // up in the next.
        TempProject location;
        c.make(location);
        WizardAtLocation at(QStringLiteral("film"));
        at.widgets.location->setText(location.path());
        DialogRecorder rec;
        if (c.answer != QMessageBox::NoButton) {
            rec.answer_button(c.answer);
        }
        EXPECT_EQ(at.page->validatePage(), c.accepted);
        if (c.answer == QMessageBox::NoButton) {
            EXPECT_EQ(rec.count(), 0u);
            continue;
        }
        // Only guards the access to the first request. The exact count depends on whether a
        // refusal follows and is checked further down.
        ASSERT_GE(rec.count(), 1u);
        const auto& question = rec.requests()[0];
        EXPECT_EQ(question.icon, QMessageBox::Question);
        EXPECT_EQ(question.title, QStringLiteral("Project Exists"));
        EXPECT_EQ(question.text, QStringLiteral("Project folder 'film' already exists.\nDo you want to overwrite it?"));
        EXPECT_EQ(question.buttons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(rec.count(), 1u);
        } else {
            // A refusal comes as a second dialog after Yes, so the question is request 0 and the
            // warning is the last one.
            ASSERT_EQ(rec.count(), 2u);
            EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
            EXPECT_EQ(rec.last().title, QStringLiteral("Project Exists"));
            EXPECT_EQ(rec.last().text, c.refusal);
        }
        // Even after Yes to overwriting, film is still there when validatePage() returns. The case
        // with nothing there has already left through continue.
        EXPECT_TRUE(location.exists(QStringLiteral("film")));
    }
}
