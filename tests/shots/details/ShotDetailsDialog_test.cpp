/*
 * Checks the shot details dialog as a window: the size and flags it takes from config.json, its
 * title, the ways it ends and how long a parent's list holds it. The tests build a temporary
 * project, bring config.json into a known state, open the dialog, end it and read the file back.
 * The dialog reads the file while it is constructed and writes its section when it finishes, so
 * the ConfigFile guard has to be created before the dialog and outlive it. That file has one path
 * for the whole program, so two guards must not overlap.
 */
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "shots/details/ShotDetailsDialog.h"
#include "shots/details/ShotDetailsWidget.h"
#include "tests/shots/details/details_fixture.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

using details_testing::Project;
using shots::ShotDetailsDialog;

namespace
{

// Writes the application config.json for one test and removes it afterwards.
class ConfigFile
{
public:
    // Replaces the whole file. The QFile closes at the end of the constructor, so the bytes are on
    // disk before a dialog reads them. EXPECT is used because gtest's ASSERT macros return from
    // the function, which a constructor does not allow.
    explicit ConfigFile(const QByteArray& bytes) : m_path(core::app_file("config.json"))
    {
        QFile f(m_path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Starts from a missing file; the result of the removal is ignored because there may be
    // nothing to remove.
    ConfigFile() : m_path(core::app_file("config.json")) { QFile::remove(m_path); }
    ~ConfigFile()
    {
        // Write permission is given back first because some platforms refuse to remove a read-only
        // file.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(m_path);
    }
    // A copy would remove the file while the other guard still needs it.
    Q_DISABLE_COPY_MOVE(ConfigFile)

    QByteArray bytes() const
    {
        QFile f(m_path);
        // A missing file and an empty one both come back as an empty array, so a test that cares
        // about the difference has to ask QFile::exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    core::Json json() const { return core::read_json_file(m_path).value; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

// The loop covers how the stored size is read; the second half covers how the section is written
// back into a file that holds other keys.
TEST(ShotDetailsDialog, OpensWithStoredSizeAndWritesTheSectionBackAtTheEnd)
{
    Project project;
    project.add_shot(QStringLiteral("Shot A"), 1);
    struct Case
    {
        QByteArray config;
        QSize size;
    };
    // An absent or non-numeric side gets its default, 900 wide or 800 high. A stored 700 by 600
    // also opens as 900 by 800, while 960 is above the default height and is kept. A fraction is
    // rounded, so 1000.6 becomes 1001.
    const Case cases[] = {
        {R"({"theme": "dark"})", QSize(900, 800)},
        {R"({"shot_details_viewer": {"window_height": 960}})", QSize(900, 960)},
        {R"({"shot_details_viewer": {"window_width": 700, "window_height": 600}})", QSize(900, 800)},
        {R"({"shot_details_viewer": {"window_width": 1000.6, "window_height": "tall"}})", QSize(1001, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        // Declared before the dialog, so it is destroyed after it and removes whatever the dialog
        // wrote before the next case begins.
        ConfigFile config(c.config);
        ShotDetailsDialog dialog(project.path(), QStringLiteral("Shot A"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shot Details - Shot A"));
        EXPECT_EQ(dialog.size(), c.size);
        EXPECT_FALSE(dialog.isModal());
        dialog.reject();
        // The size in use is stored, not the one that was read: the 700 by 600 case leaves 900 by
        // 800 in the file.
        EXPECT_EQ(config.json()["shot_details_viewer"]["window_width"], c.size.width());
        EXPECT_EQ(config.json()["shot_details_viewer"]["window_height"], c.size.height());
    }

    ConfigFile config(R"({"theme": "dark", "shot_details_viewer": {"extra": 1, "always_on_top": true,)"
                      R"( "remember_window_position": false}, "last": [1]})");
    ShotDetailsDialog dialog(project.path(), QStringLiteral("Shot A"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // Both sides are above 900 by 800, so the stored numbers must be exactly these.
    dialog.resize(980, 880);
    dialog.reject();
    // The bytes pin down the whole layout. The section is rebuilt with its four keys in a set
    // order, so "extra" is dropped, while the two flags keep the values they had. It stays between
    // "theme" and "last", with an indent of four spaces and no final line break.
    EXPECT_EQ(config.bytes(),
              QByteArray("{\n    \"theme\": \"dark\",\n    \"shot_details_viewer\": {\n"
                         "        \"window_width\": 980,\n        \"window_height\": 880,\n"
                         "        \"remember_window_position\": false,\n"
                         "        \"always_on_top\": true\n    },\n    \"last\": [\n        1\n    ]\n}"));
}

// A file that cannot be parsed is not overwritten when the dialog closes, since that would lose
// whatever the user had in it.
TEST(ShotDetailsDialog, BrokenConfigGivesDefaultsAndIsLeftAsItWas)
{
    Project project;
    project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config("{ not json");
    // The capture has to exist before the dialog, as the load error is printed during
    // construction.
    core::ConsoleCapture cap;
    ShotDetailsDialog dialog(project.path(), QStringLiteral("S"));
    EXPECT_EQ(dialog.size(), QSize(900, 800));
    EXPECT_TRUE(cap.contains("Error loading config settings: "));
    dialog.reject();
    EXPECT_TRUE(cap.contains("Error saving config settings: "));
    EXPECT_EQ(config.bytes(), QByteArray("{ not json"));
}

TEST(ShotDetailsDialog, MissingConfigIsCreatedWithOnlyTheSection)
{
    Project project;
    project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config;
    ShotDetailsDialog dialog(project.path(), QStringLiteral("S"));
    dialog.reject();
    const core::Json json = config.json();
    // Just the one section is created; the values checked below are the defaults for a dialog that
    // found no settings.
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json["shot_details_viewer"]["window_width"], 900);
    EXPECT_EQ(json["shot_details_viewer"]["remember_window_position"], true);
    EXPECT_EQ(json["shot_details_viewer"]["always_on_top"], false);
}

// A refused save must leave the dialog open with its error visible and write no settings; the
// second half corrects the name and goes through.
TEST(ShotDetailsDialog, OkClosesOnlyAfterASuccessfulSave)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config;
    ShotDetailsDialog dialog(project.path(), id);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shot Details - S"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // A name of blanks only counts as empty.
    dialog.shot_details_widget()->shot_name_input()->setText(QStringLiteral(" "));
    dialog.shot_details_widget()->main_tab_widget()->setCurrentIndex(2); // the user looks at the videos
    dialog.ok_button()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.shot_details_widget()->main_tab_widget()->currentIndex(), 0); // the error is in view
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(dialog.shot_details_widget()->status_label()->text(), QStringLiteral("Shot name cannot be empty"));
    EXPECT_FALSE(QFile::exists(config.path()));

    dialog.shot_details_widget()->shot_name_input()->setText(QStringLiteral("S2"));
    dialog.shot_details_widget()->order_input()->setText(QStringLiteral("5"));
    dialog.ok_button()->click();
    ASSERT_EQ(finished.count(), 1);
    // The first argument of the first recorded signal is the dialog's result code.
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(project.shot_text(id, "shot_name"), QStringLiteral("S2"));
    EXPECT_EQ(project.shot_text(id, "order_number"), QStringLiteral("1")); // OK does not move the shot
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shot Details - S2"));  // the title follows the saved name
    EXPECT_TRUE(QFile::exists(config.path()));
}

// The title changes with a save from the editor's own button as well, without the dialog being
// closed.
TEST(ShotDetailsDialog, TheTitleFollowsARenameSavedInTheEditor)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Before"), 1);
    ConfigFile config;
    ShotDetailsDialog dialog(project.path(), id);
    dialog.shot_details_widget()->shot_name_input()->setText(QStringLiteral("After"));
    dialog.shot_details_widget()->save_button()->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shot Details - After"));
    EXPECT_EQ(dialog.shot_name(), QStringLiteral("After"));
    // A refused save leaves the title alone.
    dialog.shot_details_widget()->shot_name_input()->setText(QString());
    dialog.shot_details_widget()->save_button()->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shot Details - After"));
    dialog.reject();
}

// Closing the window ends the dialog like a rejection, and an unsaved edit does not hold it open.
TEST(ShotDetailsDialog, CloseButtonRejectsAndStoresTheSize)
{
    Project project;
    project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config;
    ShotDetailsDialog dialog(project.path(), QStringLiteral("S"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.shot_details_widget()->description_input()->setPlainText(QStringLiteral("unsaved"));
    dialog.close();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_TRUE(config.json().contains("shot_details_viewer"));
}

// The list is kept per parent, in the order in which the dialogs were shown.
TEST(ShotDetailsDialog, ShowDialogKeepsEachDialogInTheParentsListUntilItFinishes)
{
    Project project;
    project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config;
    QWidget page;
    QPointer<ShotDetailsDialog> first = new ShotDetailsDialog(project.path(), QStringLiteral("S"));
    QPointer<ShotDetailsDialog> second = new ShotDetailsDialog(project.path(), QStringLiteral("S"));
    first->show_dialog(&page);
    second->show_dialog(&page);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(ShotDetailsDialog::open_modals(&page), QList<ShotDetailsDialog*>({first.data(), second.data()}));
    first->reject();
    // The dialog leaves the list as soon as it finishes, although the object itself still exists
    // until its deferred deletion runs.
    EXPECT_EQ(ShotDetailsDialog::open_modals(&page), QList<ShotDetailsDialog*>({second.data()}));
    // No event loop runs in this test, so deferred deletions have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());

    // Without a parent no list is touched and the caller keeps the dialog.
    ShotDetailsDialog alone(project.path(), QStringLiteral("S"));
    // This dialog is on the stack, so it would be destroyed twice if finishing also deleted it.
    alone.show_dialog();
    EXPECT_TRUE(alone.isVisible());
    alone.reject();
}

// The save has to start from the file as it is at that moment. Writing back the content read at
// construction would bring "/old" back and lose console_verbosity.
TEST(ShotDetailsDialog, KeysWrittenByOthersWhileItIsOpenSurviveItsSave)
{
    Project project;
    project.add_shot(QStringLiteral("S"), 1);
    ConfigFile config(R"({"project_path": "/old"})");
    ShotDetailsDialog dialog(project.path(), QStringLiteral("S"));
    {
        // Another part of the application rewrites config.json meanwhile.
        QFile f(config.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"project_path": "/new", "console_verbosity": "minimal"})");
    }
    dialog.reject();
    const core::Json json = config.json();
    EXPECT_EQ(json["project_path"], "/new");
    EXPECT_EQ(json["console_verbosity"], "minimal");
    EXPECT_EQ(json["shot_details_viewer"]["window_width"], 900);
    EXPECT_EQ(json.begin().key(), "project_path"); // the section comes last, the others keep their place
}
