/*
 * Drives the project settings page as a user would: reads its widgets, types into the five
 * editable fields, saves, refreshes log views, and looks at the resulting box and at the meta
 * table. The page reads its record when it is constructed, so rows that it should show must be
 * stored before that. What a save did is checked in the database itself, because the page's own
 * fields keep the typed text. A DialogRecorder has to exist before a save, since a save ends in a
 * message box, whether it succeeds or not.
 */
#include "project/settings/ProjectSettingsPage.h"

#include "core/store/project_db.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

// Finds a widget by type and object name at any depth below the page. ASSERT cannot be used in a
// function that returns a value, so a miss is reported by name and null goes back to the caller.
template <class T> T* child(QWidget& page, const char* name)
{
    T* found = page.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// The inner SELECT gives NULL when there is no row, and COALESCE turns that into "<no row>". A
// missing row and a stored empty text therefore stay apart, which the save tests rely on.
QString meta(const TestProject& project, const char* key)
{
    return project.text(QStringLiteral("SELECT COALESCE((SELECT value FROM meta WHERE key = '%1'), '<no row>')")
                            .arg(QLatin1String(key)));
}

// The defaults pass the page's checks, so a case names just the fields it changes. Designated
// initialisers must follow the order of these members.
struct Values
{
    QString author = QStringLiteral("Ann");
    QString description = QStringLiteral("A film");
    QString output = QStringLiteral("C:/ComfyUI/output");
    QString url = QStringLiteral("http://127.0.0.1:8188/");
    QString info = QStringLiteral("Notes");
};

// Overwrites the five fields whatever the page loaded into them, so that a save depends on the
// given values alone.
void type_values(project::ProjectSettingsPage& page, const Values& v)
{
    page.author_edit()->setText(v.author);
    page.description_edit()->setText(v.description);
    page.comfyui_output_path_edit()->setText(v.output);
    page.comfyui_URL_edit()->setText(v.url);
    page.project_info_edit()->setPlainText(v.info);
}

} // namespace

TEST(SettingsPage, ShowsTheRecordOnOneScrollingCardAndOffersNoSectionAbility)
{
    TestProject project;
    // Markup, a line break and repeated spaces are stored on purpose: the page must show them
    // letter for letter and not render them.
    project.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('author', 'Ann <b>'), ('comfyui_URL', ''), "
                 "('comfyui_output_path', ''), ('project_info', 'line 1\n  <i>two</i>  spaces')");
    std::unique_ptr<project::ProjectSettingsPage> page(project::create_project_settings_page(project.path()));
    // Without a parent argument nothing else owns the page, so the caller has to delete it.
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(page->abilities(), ui::PageAbilities());

    EXPECT_EQ(child<QLabel>(*page, "path_value")->text(), project.path());
    EXPECT_EQ(child<QLabel>(*page, "db_value")->text(), QDir::toNativeSeparators(project.db()));
    // Qt labels guess the format by default, so a folder name that looks like markup would be
    // rendered.
    EXPECT_EQ(child<QLabel>(*page, "path_value")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*page, "schema_version_label")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QLabel>(*page, "app_version_label")->text(), QStringLiteral("1.0"));
    EXPECT_EQ(page->author_edit()->text(), QStringLiteral("Ann <b>"));
    EXPECT_EQ(page->description_edit()->text(), QStringLiteral("Unknown"));
    // The stored empty texts are kept, not replaced by defaults; Qt shows a placeholder only while
    // the field is empty.
    for (QLineEdit* edit : {page->comfyui_output_path_edit(), page->comfyui_URL_edit()}) {
        EXPECT_EQ(edit->text(), QString());
        EXPECT_EQ(edit->placeholderText(), QStringLiteral("This feature is for future versions"));
    }
    EXPECT_EQ(page->project_info_edit()->toPlainText(), QStringLiteral("line 1\n  <i>two</i>  spaces"));
    EXPECT_EQ(page->project_info_edit()->maximumHeight(), 120);
    EXPECT_EQ(child<QLabel>(*page, "shots_date_info")->text(), QStringLiteral("Shots: No data"));
    EXPECT_EQ(child<QLabel>(*page, "assets_date_info")->text(), QStringLiteral("Assets: No data"));
    EXPECT_EQ(child<QScrollArea>(*page, "scroll_area")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(child<QPushButton>(*page, "save_button")->text(), QStringLiteral("💾 Save Metadata Changes"));
    // RefreshLogs below depends on this zone: its expected stamps are ten hours ahead of UTC.
    EXPECT_EQ(page->display_time_zone(), QByteArray("Australia/Brisbane"));
}

// The card waits outside the scroll area until the page is first shown (the scroll area measures
// what it holds at once), and is in it, shown, from then on.
TEST(SettingsPage, TheCardGoesIntoTheScrollAreaWhenThePageIsFirstShown)
{
    TestProject project;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = project::create_project_settings_page(project.path(), &window);
    EXPECT_EQ(page->parent(), &window);
    layout->addWidget(page);
    auto* scroll_area = child<QScrollArea>(*page, "scroll_area");
    auto* card = child<QFrame>(*page, "metadata_card");
    ASSERT_TRUE(scroll_area && card);
    EXPECT_EQ(scroll_area->widget(), nullptr);

    window.resize(900, 700);
    // Showing the window delivers the show events to its children before the call returns, so the
    // card can be checked without running an event loop.
    window.show();
    ASSERT_NE(scroll_area->widget(), nullptr);
    EXPECT_TRUE(scroll_area->widget()->isAncestorOf(card));
    EXPECT_TRUE(card->isVisible());
    // A second showing must not insert the card again: a Qt scroll area deletes the widget it
    // holds when it is given another.
    page->hide();
    page->show();
    EXPECT_TRUE(scroll_area->widget()->isAncestorOf(card));
    EXPECT_TRUE(child<QPushButton>(*page, "save_button")->isVisible());
}

TEST(SettingsPage, ConstructionFailsWhenTheRecordCannotBeRead)
{
    TestProject project;
    // The record's date summary reads this table, so collecting the record throws and the
    // exception passes out of the construction.
    project.exec("DROP TABLE assets");
    EXPECT_THROW(std::unique_ptr<QWidget>(project::create_project_settings_page(project.path())), std::runtime_error);
}

TEST(SettingsPage, SaveReportsOnlyTheFirstRejectedValueAndWritesNothing)
{
    // The first two cases hold two bad values each and expect a single message, which fixes the
    // order of the checks: author, then address, then output folder. An author of blanks counts as
    // empty.
    const struct
    {
        Values values;
        const char* message;
    } cases[] = {
        {{.author = QStringLiteral("   "), .url = QStringLiteral("nonsense")}, "Author field cannot be empty."},
        {{.output = QStringLiteral("my output"), .url = QStringLiteral("127.0.0.1:8188")},
         "ComfyUI URL must be a valid URL format (e.g., http://127.0.0.1:8188/ or https://comfyui.example.com/)"},
        {{.output = QStringLiteral("C:/")},
         "ComfyUI output path must be a valid directory path (e.g., C:/path/to/output or /path/to/output)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TestProject project;
        project::ProjectSettingsPage page(project.path());
        type_values(page, c.values);
        DialogRecorder recorder;
        child<QPushButton>(page, "save_button")->click();
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(recorder.last().icon, QMessageBox::Warning);
        EXPECT_EQ(recorder.last().title, QStringLiteral("Validation Error"));
        EXPECT_EQ(recorder.last().text, QString::fromUtf8(c.message));
        // A new project has no author row; the "Unknown" on the page is a fallback. "<no row>"
        // therefore shows that the save stopped before its first write.
        EXPECT_EQ(meta(project, "author"), QStringLiteral("<no row>"));
    }
}

TEST(SettingsPage, SaveStoresTheTrimmedValuesAndRefreshesNothing)
{
    TestProject project;
    project::ProjectSettingsPage page(project.path());
    QSignalSpy updated(&page, &project::ProjectSettingsPage::metadata_updated);
    // Covers both sides of the rules: the author is padded with blanks but not empty, while
    // description, folder and address may be empty and then skip the format checks.
    type_values(page, {.author = QStringLiteral("  Ann  "),
                       .description = QString(),
                       .output = QString(),
                       .url = QString(),
                       .info = QStringLiteral("\n  two\nlines  \n")});
    DialogRecorder recorder;
    child<QPushButton>(page, "save_button")->click();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().icon, QMessageBox::Information);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Success"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("All metadata updated successfully!"));

    // The author row is new; the other four replace the defaults of the new project.
    EXPECT_EQ(meta(project, "author"), QStringLiteral("Ann"));
    EXPECT_EQ(meta(project, "description"), QString());
    EXPECT_EQ(meta(project, "comfyui_output_path"), QString());
    EXPECT_EQ(meta(project, "comfyui_URL"), QString());
    // Trimming takes the blanks and line breaks at both ends; the line break inside the text
    // stays.
    EXPECT_EQ(meta(project, "project_info"), QStringLiteral("two\nlines"));
    EXPECT_EQ(project.count("SELECT COUNT(*) FROM meta WHERE key = 'author'"), 1);
    // The field still holds the untrimmed text, since a save does not load the record again.
    EXPECT_EQ(page.author_edit()->text(), QStringLiteral("  Ann  "));
    // A successful save does not emit metadata_updated, so a receiver cannot count on the signal
    // to learn of one.
    EXPECT_EQ(updated.count(), 0);

    // The next page shows what was stored.
    project::ProjectSettingsPage next(project.path());
    EXPECT_EQ(next.author_edit()->text(), QStringLiteral("Ann"));
}

TEST(SettingsPage, AFailedSaveKeepsEveryValueOfThePress)
{
    TestProject project;
    project.exec("INSERT INTO meta (key, value) VALUES ('author', 'Old')");
    // The fourth statement fails after the first three ran.
    project.exec("CREATE TRIGGER refuse BEFORE UPDATE ON meta WHEN NEW.key = 'comfyui_URL' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    project::ProjectSettingsPage page(project.path());
    type_values(page, {.author = QStringLiteral("New"), .description = QStringLiteral("Changed")});
    DialogRecorder recorder;
    page.save_metadata_changes();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Failed to update metadata: refused by the test"));
    // In SQLite, RAISE(ABORT) undoes just the statement that failed and leaves the transaction
    // open. The old author and the missing description therefore show that the save ran its
    // statements in one transaction and rolled it back.
    EXPECT_EQ(meta(project, "author"), QStringLiteral("Old"));
    EXPECT_EQ(meta(project, "description"), QStringLiteral("<no row>"));
}

TEST(SettingsPage, SaveIsRefusedWhileAnotherInstanceHoldsTheProject)
{
    TestProject project;
    project::ProjectSettingsPage page(project.path());
    // The lock is taken after the page was built, so the save itself has to look for it; a check
    // at construction would miss this one.
    project.lock_elsewhere();
    type_values(page, {});
    DialogRecorder recorder;
    page.save_metadata_changes();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Failed to update metadata: ")));
    // Asks for some reason after the prefix without fixing its wording.
    EXPECT_GT(recorder.last().text.size(), QStringLiteral("Failed to update metadata: ").size());
    EXPECT_EQ(meta(project, "author"), QStringLiteral("<no row>"));
}

TEST(SettingsPage, RefreshLogsFillsEveryTextViewOfAGroupAndReportsInTheViewsLabel)
{
    TestProject project;
    // Stamp a has three fraction digits and can be converted; stamp b has seven and cannot. The
    // first line ends in CR LF, the second in LF.
    project.write(QStringLiteral("logs/project_log.log"),
                  "2024-05-01T02:03:04.567Z [INFO] a\r\n2024-05-01T02:03:04.1234567Z [INFO] b\n");
    project.write(QStringLiteral("logs/project_log.log.1"), "2024-05-01T02:03:04.1234567Z [INFO] b\n");
    project::ProjectSettingsPage page(project.path());
    page.refresh_logs(); // no groups: nothing to do

    QWidget group;
    auto* layout = new QVBoxLayout(&group);
    auto* first = new QTextEdit(&group);
    auto* second = new QTextEdit(&group);
    auto* other = new QLabel(QStringLiteral("untouched"), &group);
    layout->addWidget(first);
    // A stretch is a layout item without a widget, so a walk over the layout meets a null widget
    // here.
    layout->addStretch();
    layout->addWidget(other);
    layout->addWidget(second);
    QWidget rotated;
    auto* rotated_layout = new QVBoxLayout(&rotated);
    auto* rotated_view = new QTextEdit(&rotated);
    rotated_layout->addWidget(rotated_view);
    QWidget missing;
    auto* missing_layout = new QVBoxLayout(&missing);
    auto* missing_view = new QTextEdit(&missing);
    missing_view->setPlainText(QStringLiteral("before"));
    // The label is a child of the text view, not its neighbour in the layout; the read error is
    // expected there.
    auto* error_label = new QLabel(missing_view);
    missing_layout->addWidget(missing_view);
    // A group without a layout, listed with an empty path, has to be passed over.
    QWidget no_layout;

    page.set_log_groups({{QStringLiteral("project"), project.file(QStringLiteral("logs/project_log.log")), &group},
                         {QStringLiteral("none"), QString(), &no_layout},
                         {QStringLiteral("old"), project.file(QStringLiteral("logs/project_log.log.1")), &rotated},
                         {QStringLiteral("gone"), project.file(QStringLiteral("logs/gone.log")), &missing}});
    page.refresh_logs();
    // Line a is converted with one space after the stamp. Line b keeps its stamp but gains a
    // second space, as convert_new_format_datetime adds one even after a stamp it cannot read.
    const QString twice = QStringLiteral("2024-05-01 12:03:04 AEST+1000 [INFO] a\n"
                                         "2024-05-01T02:03:04.1234567Z  [INFO] b\n");
    EXPECT_EQ(first->toPlainText(), twice);
    EXPECT_EQ(second->toPlainText(), twice);
    EXPECT_EQ(other->text(), QStringLiteral("untouched"));
    // The same line b from project_log.log.1 keeps its single space, so a rotated log does not get
    // that treatment.
    EXPECT_EQ(rotated_view->toPlainText(), QStringLiteral("2024-05-01T02:03:04.1234567Z [INFO] b\n"));
    // A file that cannot be read leaves the earlier text in place, and only the label tells of the
    // failure.
    EXPECT_EQ(missing_view->toPlainText(), QStringLiteral("before"));
    EXPECT_TRUE(error_label->text().startsWith(QStringLiteral("Error: "))) << error_label->text().toStdString();
    EXPECT_TRUE(error_label->text().contains(QStringLiteral("gone.log")));
}

TEST(SettingsPage, TheLogsNoteSendsTheUserToTheLogsTab)
{
    TestProject project;
    project::ProjectSettingsPage page(project.path());
    // Made without a parent, so the caller owns the note and its labels.
    std::unique_ptr<QFrame> note(page.create_logs_page_note());
    EXPECT_EQ(note->parent(), nullptr);
    const QList<QLabel*> labels = note->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->text(), QStringLiteral("📝 Logs Page Information"));
    const QStringList lines = labels.at(1)->text().split(QLatin1Char('\n'));
    // The count makes index 13 the last line, and guards the indexing below.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.at(4), QStringLiteral("• Project menu → Logs... (Ctrl+7)"));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.at(13), QStringLiteral("• Auto-refresh and external viewer integration"));
}
