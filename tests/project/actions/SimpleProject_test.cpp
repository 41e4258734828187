/*
 * Tests project creation on two levels. write_simple_project builds the folder and records it in
 * the configuration, while create_project_simple adds the input checks, the overwrite question and
 * the closing message box over a setup dialog. WorkFolder gives access to the configuration file,
 * a temporary project or location takes the new files, and DialogRecorder answers the boxes.
 * Results are read back from disk and from the database; where creation is refused, the tests
 * check that the earlier contents are still there.
 */
#include "project/actions/simple_project.h"

#include "core/base/json_file.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/shots_csv_import.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "validation/run/ProjectValidator.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using project_test::WorkFolder;
using testing_support::DialogRecorder;

namespace
{

// The "New Project Setup" dialog as create_project_simple sees it: open, over a main window.
struct SetupDialog
{
    QWidget window;
    // Declared after `window` because members are initialised in that order and the window is its
    // parent, which also deletes it. The QPointer turns null if the dialog is deleted sooner, and
    // that is what the "stays open" checks look at.
    QPointer<QDialog> dialog = new QDialog(&window);
};

} // namespace

TEST(SimpleProject, RefusesMissingOrInvalidInputWithoutWritingAnything)
{
    WorkFolder work;
    testing_support::TempProject location;
    struct Case
    {
        QString name;
        QString location;
        QString title;
    };
    // An empty name or location is reported as missing input. A space, a dot or a letter outside
    // ASCII makes the name invalid.
    const QList<Case> cases{
        {"", location.path(), "Input Required"},
        {"film", "", "Input Required"},
        {"my film", location.path(), "Invalid Name"},
        {"film.1", location.path(), "Invalid Name"},
        {QString::fromUtf8("fil\xc3\xa9"), location.path(), "Invalid Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " in " + c.location.toStdString());
        SetupDialog setup;
        DialogRecorder rec;
        project::create_project_simple(c.name, c.location, setup.dialog, &setup.window);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_EQ(rec.last().title, c.title);
        EXPECT_TRUE(setup.dialog) << "the dialog stays open";
    }
    // Checked once after the loop: a file left behind by one of the cases would still be there.
    EXPECT_TRUE(QDir(location.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work.config_path()));
}

// A whole project: it passes the start-up validation, its first shot is a real row whose
// placeholder takes and mapping entry belong to it, and a later import continues after it.
TEST(SimpleProject, MakesAValidProjectWithARealFirstShotAndSwitchesConfigLast)
{
    WorkFolder work;
    // The second key is there to show that creation changes project_path and keeps the other
    // settings; the whole object is compared further down.
    work.write_config(R"({"console_verbosity": "minimal", "project_path": "/old"})");
    testing_support::TempProject location;
    // This folder does not exist yet; write_simple_project has to create it.
    const QString folder = QDir(location.path()).filePath(QStringLiteral("film-1_a"));
    QString error;
    ASSERT_TRUE(project::write_simple_project(folder, &error)) << error.toStdString();

    validation::ProjectValidator validator(folder);
    EXPECT_TRUE(validator.validate_project()) << validator.validation_errors().join('\n').toStdString();

    const QString db = QDir(folder).filePath(QStringLiteral("data/shots.db"));
    EXPECT_EQ(testing_support::rows(db, "SELECT shot_id, order_number, shot_name, section, description, image_prompt, "
                                        "colour_scheme_image, time_of_day, location, country, year, video_prompt "
                                        "FROM shots"),
              (std::vector<QStringList>{{"1", "1", "Shot 1", "Section X", "Description for Shot 1",
                                         "Image prompt for base image for Shot 1", "Add a 60:30:10 ratio color scheme",
                                         "default time of day", "default location", "default country", "default year",
                                         "Video prompt for Shot 1"}}));
    // Sorting by path fixes the order of the rows, "video_01.mp4" coming before "video_01.png". Of
    // the three takes the base image alone is starred.
    EXPECT_EQ(testing_support::rows(db, "SELECT shot_id, take_type, file_path, starred FROM takes ORDER BY file_path"),
              (std::vector<QStringList>{{"1", "base_image", "media/1/base_01.png", "1"},
                                        {"1", "final_video", "media/1/video_01.mp4", "0"},
                                        {"1", "video_workflow", "media/1/video_01.png", "0"}}));
    // The paths in the takes table are relative to the project folder, and each must lead to a
    // real file.
    for (const char* file : {"media/1/base_01.png", "media/1/video_01.mp4", "media/1/video_01.png"}) {
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QLatin1String(file))).isFile()) << file;
    }
    // The name is stored twice, in the shots table and in the mapping, and both must agree for
    // shot 1.
    EXPECT_EQ(core::ShotNameMapping(folder).get_shot_name(1), QStringLiteral("Shot 1"));
    EXPECT_EQ(testing_support::scalar(db, "SELECT value FROM meta WHERE key = 'comfyui_URL'"),
              QStringLiteral("http://127.0.0.1:8188/"));

    const core::Json settings =
        testing_support::read_json(QDir(folder).filePath(QStringLiteral("project_config.json")));
    EXPECT_EQ(settings["theme"], "dark");
    EXPECT_EQ(settings["last_selected_workflow"], "");
    // The value depends on the day of the run, so only its length is checked: ten characters, as
    // in YYYY-MM-DD.
    EXPECT_EQ(settings["project_start_date"].get<std::string>().size(), 10u);

    const core::Json config = work.config();
    EXPECT_EQ(config, (core::Json{{"console_verbosity", "minimal"}, {"project_path", core::to_std(folder)}}));

    // An import after it gets the next shot id.
    location.write(QStringLiteral("more.csv"), project_test::shots_csv({"Later"}));
    ASSERT_TRUE(core::populate_database_from_csv(location.file(QStringLiteral("more.csv")), folder));
    EXPECT_EQ(testing_support::scalar(db, "SELECT shot_id FROM shots WHERE shot_name = 'Later'"), QStringLiteral("2"));
}

TEST(SimpleProject, ARelativeLocationIsWrittenAsAnAbsoluteProjectPath)
{
    WorkFolder work;
    testing_support::TempProject location;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(location.path()));
    const QString folder = project::simple_project_folder(QStringLiteral("film"), QStringLiteral("sub"));
    const bool written = project::write_simple_project(folder);
    // Restored before the next ASSERT, since a failing one returns at once and would leave later
    // tests in a temporary folder that is gone.
    QDir::setCurrent(previous);
    ASSERT_TRUE(written);
    // simple_project_folder merely joins its two arguments, so the result is still relative.
    // Making it absolute is the work of write_simple_project.
    EXPECT_EQ(folder, QStringLiteral("sub/film"));
    // "sub/film" is resolved against the folder that was current during the writing, not the one
    // restored since.
    EXPECT_EQ(work.config()["project_path"], core::to_std(QDir(location.path()).filePath(QStringLiteral("sub/film"))));
}

TEST(SimpleProject, AConfigurationThatCannotBeReadIsLeftAsItWasAndReported)
{
    WorkFolder work;
    // Truncated JSON. The new path cannot be merged into settings that cannot be parsed, so the
    // file must be kept byte for byte and the failure reported.
    work.write_config("{broken");
    testing_support::TempProject location;
    SetupDialog setup;
    DialogRecorder rec;
    project::create_project_simple(QStringLiteral("film"), location.path(), setup.dialog, &setup.window);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Failed to create project: ")))
        << rec.last().text.toStdString();
    EXPECT_EQ(work.config_bytes(), QByteArray("{broken"));
    EXPECT_TRUE(setup.dialog) << "the dialog stays open for another try";
}

TEST(SimpleProject, AnExistingFolderIsWrittenOnlyAfterYesAndWhileNoOtherInstanceHoldsIt)
{
    WorkFolder work;
    testing_support::TestProject existing(2);
    // Splits the path of an existing project into name and parent folder, so that
    // create_project_simple puts the same path together again and finds it taken.
    const QFileInfo project(existing.path());
    const QString name = project.fileName();
    const QString location = project.absolutePath();
    const QByteArray settings = existing.read(QStringLiteral("project_config.json"));
    {
        SetupDialog setup;
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        project::create_project_simple(name, location, setup.dialog, &setup.window);
        // One request means that after No neither an error nor a success box follows.
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Project Exists"));
        EXPECT_EQ(rec.last().text,
                  QStringLiteral("Project folder '%1' already exists.\nDo you want to overwrite it?").arg(name));
        EXPECT_EQ(rec.last().buttons, (QStringList{"Yes", "No"}));
    }
    // Locked only now, so that the first round shows the question and its refusal without the lock
    // playing a part.
    existing.lock_elsewhere();
    {
        SetupDialog setup;
        DialogRecorder rec;
        rec.answer_button(QMessageBox::Yes);
        project::create_project_simple(name, location, setup.dialog, &setup.window);
        // The question comes first and is answered with Yes; the second request is the error
        // caused by the lock. Consent to overwrite does not override another instance.
        ASSERT_EQ(rec.count(), 2u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
        EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Failed to create project: ")))
            << rec.last().text.toStdString();
    }
    // Covers both rounds: no configuration was written, and the settings and the two shots are as
    // before.
    EXPECT_FALSE(QFileInfo::exists(work.config_path()));
    EXPECT_EQ(existing.read(QStringLiteral("project_config.json")), settings);
    EXPECT_EQ(existing.count("SELECT COUNT(*) FROM shots"), 2);
}

TEST(SimpleProject, AnExistingProjectKeepsItsShotsAndFiles)
{
    WorkFolder work;
    testing_support::TestProject existing(2);
    // The same path that the first shot's base image has in a new project, so a placeholder
    // written over it would change these bytes.
    existing.write(QStringLiteral("media/1/base_01.png"), "kept");
    QString error;
    ASSERT_TRUE(project::write_simple_project(existing.path(), &error)) << error.toStdString();
    // Still two, so no sample shot was added to a project that already has some.
    EXPECT_EQ(existing.count("SELECT COUNT(*) FROM shots"), 2);
    EXPECT_EQ(existing.read(QStringLiteral("media/1/base_01.png")), QByteArray("kept"));
}

TEST(SimpleProject, TheSuccessBoxQuitsOnOkAndClosesTheDialogOtherwise)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The work folder and the location are new in each round. Otherwise "film" would exist in
        // the second one and the overwrite question would come up as well.
        WorkFolder work;
        testing_support::TempProject location;
        SetupDialog setup;
        // A dialog that was never shown counts as hidden already, so without this the isHidden()
        // check for Cancel would prove nothing.
        setup.dialog->show();
        DialogRecorder rec;
        rec.answer_button(ok ? QMessageBox::Ok : QMessageBox::Cancel);
        // Run inside an event loop so that a request to quit shows up as the exit code.
        const int code = project_test::run_in_event_loop([&] {
            project::create_project_simple(QStringLiteral("film"), location.path(), setup.dialog, &setup.window);
        });
        ASSERT_EQ(rec.count(), 1u);
        const testing_support::DialogRequest box = rec.last();
        EXPECT_EQ(box.kind, testing_support::DialogRequest::Kind::MessageBox);
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.title, QStringLiteral("Project Created Successfully"));
        EXPECT_EQ(box.text, QStringLiteral("Project 'film' has been created successfully!"));
        EXPECT_EQ(box.informative_text,
                  QStringLiteral("Location: ") + QDir::toNativeSeparators(QDir(location.path()).filePath("film")));
        // The detailed text is checked at its start and end; the wording between them is left
        // open.
        EXPECT_TRUE(box.detailed_text.startsWith(
            QStringLiteral("IMPORTANT: To load the new project properly, you need to restart the application.\n\n")));
        EXPECT_TRUE(box.detailed_text.endsWith(
            QStringLiteral("\n\nPlease save any unsaved work and restart ZEPRA to start using your new project.")));
        // 0 is the code after a quit, 5 the one run_in_event_loop gives when nothing asked for it.
        EXPECT_EQ(code, ok ? 0 : 5);
        if (!ok) {
            EXPECT_TRUE(setup.dialog->isHidden()) << "Cancel rejects the dialog";
        }
        // Holds for both answers: the path is recorded before the box is answered, and Cancel does
        // not take it back.
        EXPECT_EQ(work.config()["project_path"], core::to_std(QDir(location.path()).filePath("film")));
    }
}
