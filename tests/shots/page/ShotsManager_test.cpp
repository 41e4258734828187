/*
 * Checks how the manager loads shots from a project database, builds their table and appends to
 * the project log. The tests work in a TempProject of their own, filled by make_project or left
 * bare, and hand its path to a ShotsManager. A failed load or log write reaches the caller as an
 * empty DataTable or a false return, with the reason on the console, so a ConsoleCapture has to
 * exist before the call under test. Fixed time is set through a free function rather than on the
 * manager, so the test that sets it must also release it.
 */
#include "shots/page/ShotsManager.h"

#include "shots/page/NumericTableWidgetItem.h"

#include "core/base/clock.h"
#include "core/base/console.h"

#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using testing_support::exec_sql;
using testing_support::FixtureShot;
using testing_support::TempProject;

namespace
{

// Finds the column by name, so the result does not depend on its position. A table without rows
// gives an empty list before the index is used; with rows the column must exist, since QList::at
// needs a valid index.
QStringList names_of(const shots::DataTable& data)
{
    QStringList names;
    const int column = data.column_index(QStringLiteral("shot_name"));
    for (const QVariantList& row : data.rows) {
        names << row.at(column).toString();
    }
    return names;
}

// The order matters as well as the names: tests address cells by position, such as 2 for shot_name
// and 5 for image_prompt.
const QStringList TABLE_COLUMNS = {"shot_id",      "order_number",        "shot_name",   "section",  "description",
                                   "image_prompt", "colour_scheme_image", "time_of_day", "location", "country",
                                   "year",         "video_prompt"};

} // namespace

TEST(ShotsManager, LoadsEveryShotByOrderNumberWithoutTheCreatedDate)
{
    TempProject project;
    testing_support::make_project(project, {{"B", "Main", 2}, {"A", "Intro", 1}, {"C", "Main", 3}});
    // SQLite sorts NULL before any number in ascending order, so this shot comes first although it
    // is inserted last.
    exec_sql(project, "INSERT INTO shots (order_number, shot_name) VALUES (NULL, 'No order')");

    const shots::ShotsManager manager(project.path());
    const shots::DataTable data = manager.load_data_from_db();
    EXPECT_EQ(data.columns, TABLE_COLUMNS);
    EXPECT_EQ(names_of(data), QStringList({"No order", "A", "B", "C"}));
    EXPECT_TRUE(data.rows.front().at(1).isNull());
    // Row 1 is "A", the first numbered shot. Its shot_id must stay a 64-bit integer and not turn
    // into text.
    EXPECT_EQ(data.rows.at(1).at(0).typeId(), QMetaType::LongLong);
}

TEST(ShotsManager, LoadsOnlyTheFilteredSectionIgnoringTheCaseOfAsciiLetters)
{
    TempProject project;
    testing_support::make_project(
        project, {{"a", "Intro"}, {"b", "INTRO"}, {"c", "intro"}, {"d", "Main"}, {"e", "über"}, {"f", "all sections"}});
    // No filter and a null string both load everything, and so does "All Sections" in exactly that
    // spelling. In lower case it is an ordinary section name and finds just "f".
    struct Case
    {
        std::optional<QString> filter;
        QStringList names;
    } cases[] = {
        {std::nullopt, {"a", "b", "c", "d", "e", "f"}},
        {QString(), {"a", "b", "c", "d", "e", "f"}},
        {QStringLiteral("All Sections"), {"a", "b", "c", "d", "e", "f"}},
        {QStringLiteral("all sections"), {"f"}},
        {QStringLiteral("Intro"), {"a", "b", "c"}},
        {QStringLiteral("Über"), {}}, // SQLite's LOWER folds A to Z only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.value_or(QStringLiteral("<none>")).toStdString());
        const shots::ShotsManager manager(project.path(), c.filter);
        EXPECT_EQ(names_of(manager.load_data_from_db()), c.names);
    }
}

TEST(ShotsManager, AnUnreadableDatabaseGivesAnEmptyTableAndCreatesNoFile)
{
    TempProject project;
    project.make_layout();
    core::ConsoleCapture capture;
    const shots::ShotsManager manager(project.path());
    const shots::DataTable data = manager.load_data_from_db();
    EXPECT_TRUE(data.columns.isEmpty());
    EXPECT_TRUE(data.rows.empty());
    EXPECT_TRUE(capture.contains(QStringLiteral("Error loading shots data: ")));
    // SQLite can create a missing file on opening, so a failed load must not leave an empty
    // database behind.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));

    // The same manager now meets a file that exists but lacks the SQLite header. SQLite notices
    // this when it first reads the file, a later step than failing to open a missing one.
    project.write(QStringLiteral("data/shots.db"), "not a database at all, just some text bytes");
    EXPECT_TRUE(manager.load_data_from_db().columns.isEmpty());
}

TEST(ShotsManager, BuildsTheTableWithItsSettingsColumnsAndWidths)
{
    TempProject project;
    testing_support::make_project(project, {{"Shot 10", "Intro"}, {"Shot 2", "Main"}});
    const shots::ShotsManager manager(project.path());
    core::ConsoleCapture capture;
    // With a null parent no Qt object owns the view, so the unique_ptr has to delete it.
    std::unique_ptr<QTableView> table(manager.create_shots_table(nullptr));

    EXPECT_EQ(table->parent(), nullptr);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table->alternatingRowColors());
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_FALSE(table->wordWrap());
    EXPECT_EQ(table->textElideMode(), Qt::ElideRight);
    EXPECT_TRUE(table->verticalHeader()->isVisibleTo(table.get()));
    EXPECT_EQ(table->verticalHeader()->defaultAlignment(), Qt::AlignCenter);
    EXPECT_TRUE(capture.contains(QStringLiteral("Corner button found; applying style fix.")));

    // Stops the test here on a mismatch, because the loops below index twelve columns.
    ASSERT_EQ(table->model()->columnCount(), 12);
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(testing_support::header_text(*table, c), TABLE_COLUMNS.at(c));
        EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
    }
    const int widths[] = {80, 100, 150, 200, 200, 120, 200};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(table->columnWidth(c), widths[c]) << c;
    }
    // Column 7 is the first without a width of its own and keeps the header's default.
    EXPECT_EQ(table->columnWidth(7), table->horizontalHeader()->defaultSectionSize());
    // Section -1 means no sort column: sorting is enabled, yet the rows keep their load order,
    // with "Shot 10" ahead of "Shot 2".
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), -1);

    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(testing_support::cell_text(*table, 0, 2), QStringLiteral("Shot 10"));
    // Every cell is a shots-table cell: read-only, its value under the user role (none when missing).
    const QModelIndex empty = testing_support::cell(*table, 1, 5);
    EXPECT_NE(shots::shots_model(table.get()), nullptr);
    EXPECT_FALSE(empty.flags() & Qt::ItemIsEditable);
    // Validity is checked apart from the text, because an invalid QVariant also converts to an
    // empty string.
    EXPECT_TRUE(empty.data(Qt::DisplayRole).isValid());
    EXPECT_EQ(empty.data(Qt::DisplayRole).toString(), QString());
    EXPECT_FALSE(empty.data(Qt::UserRole).isValid());
}

TEST(ShotsManager, WritesItsOwnLineFormIntoTheProjectLog)
{
    TempProject project;
    core::clock::set_fixed_now(core::clock::from_utc(2024, 3, 15, 13, 25, 7, 0));
    const shots::ShotsManager manager(project.path());
    // The line break is written as it is, so one entry covers two lines and just the first has a
    // stamp. Without a level argument the entry is INFO.
    EXPECT_TRUE(manager.log_to_project_log(QStringLiteral("first\nsecond")));
    EXPECT_TRUE(manager.log_to_project_log(QStringLiteral("broken"), QStringLiteral("ERROR")));
    // Returns to the real time, or later tests in this process would still see the fixed one.
    core::clock::set_fixed_now(std::nullopt);

    // The logs folder is made when missing; the stamp always carries six fraction digits.
    EXPECT_EQ(QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log"))),
              QStringLiteral("2024-03-15T13:25:07.000000Z [INFO] first\nsecond\n"
                             "2024-03-15T13:25:07.000000Z [ERROR] broken\n"));
}

TEST(ShotsManager, AFailedLogWriteIsPrintedAndReturnsFalse)
{
    TempProject project;
    core::ConsoleCapture capture;
    const shots::ShotsManager gone(project.file(QStringLiteral("missing/project")));
    EXPECT_FALSE(gone.log_to_project_log(QStringLiteral("x")));
    // The logs folder may be created, but not the project folder above it.
    EXPECT_FALSE(QFileInfo::exists(project.file(QStringLiteral("missing"))));

    // A plain file already has the folder's name, so the folder cannot be made although the
    // project exists.
    project.write(QStringLiteral("logs"), "a file where the folder should be");
    const shots::ShotsManager blocked(project.path());
    EXPECT_FALSE(blocked.log_to_project_log(QStringLiteral("x")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Error writing to project log: ")));
}

TEST(ShotsManager, KeepsItsFieldsAndTouchesNothingWhenMade)
{
    TempProject project;
    bool called = false;
    const shots::ShotsManager manager(project.path(), QStringLiteral("Intro"), [&] { called = true; });
    EXPECT_EQ(manager.db_path(), QDir(project.path()).filePath(QStringLiteral("data/shots.db")));
    EXPECT_EQ(manager.section_filter(), std::optional<QString>(QStringLiteral("Intro")));
    EXPECT_FALSE(manager.processing_active());
    EXPECT_FALSE(called);
    // The project was left without a layout, so anything the constructor wrote would show up here.
    EXPECT_TRUE(QDir(project.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(ShotsManager, AnOversizedLogRotatesIntoNumberedBackupsInsteadOfASetAsideFile)
{
    TempProject project;
    // 5242880 is 5 * 1024 * 1024, so the old log is one byte larger than that.
    project.write(QStringLiteral("logs/project_log.log"), QByteArray(5242880 + 1, 'x'));
    const shots::ShotsManager manager(project.path());
    EXPECT_TRUE(manager.log_to_project_log(QStringLiteral("after the limit")));

    // An unchanged size shows that the old log moved as a whole and the new line went to a fresh
    // file.
    EXPECT_EQ(QFileInfo(project.file(QStringLiteral("logs/project_log.log.1"))).size(), 5242880 + 1);
    // The clock is not fixed here, so the comparison leaves out the stamp.
    EXPECT_TRUE(QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log")))
                    .endsWith(QStringLiteral(" [INFO] after the limit\n")));
    EXPECT_TRUE(QDir(project.file(QStringLiteral("logs"))).entryList({QStringLiteral("project_log_*.txt")}).isEmpty());
}
