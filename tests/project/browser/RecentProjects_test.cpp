/*
 * Checks the list of recent projects, which is kept in a JSON registry file and shown in the
 * dialog's combo box. Most tests write the file first and build the dialog afterwards, because
 * building it completes the file's structure and loads the list. They then compare the dialog's
 * list with what a fresh read of the file gives. The access_count in the file goes up by one with
 * each successful save, so the tests use it to tell how many saves took place. The clock is fixed
 * throughout the fixture, which makes the written time stamps predictable.
 */
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/recent_projects.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "tests/project/project_test_support.h"
#include "tests/support/TempProject.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using project_test::WorkFolder;
using testing_support::TempProject;

namespace
{

namespace clk = core::clock;

class RecentProjectsTest : public ::testing::Test
{
protected:
    void SetUp() override { clk::set_fixed_now(NOW); }
    // Gives the real clock back, so the fixed time does not leak into later tests of the same
    // process.
    void TearDown() override { clk::set_fixed_now(std::nullopt); }

    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray registry_bytes()
    {
        QFile file(project::registry_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole content. A failed ASSERT leaves only this helper, not the test that
    // called it. The file is closed on return, so the bytes are on hand for the next reader.
    static void write_registry(const QByteArray& bytes)
    {
        QFile file(project::registry_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Reads the file anew on each call, so the checks see what was saved and not what the dialog
    // holds in memory.
    static core::Json registry() { return core::read_json_file(project::registry_path()).value; }
    static core::Json recent_in_file() { return registry()["project_registry"]["recent_projects"]; }
    static qint64 access_count() { return registry()["debug_info"]["access_count"].get<qint64>(); }
    // Joins the visible text and the stored path of each item. The placeholder stores no path, so
    // it reads "Select a recent project... | " with nothing after the bar.
    static QStringList combo_items(const project::ProjectBrowserWidget& browser)
    {
        const auto* combo = browser.findChild<QComboBox*>(QStringLiteral("recent_combo"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i) + QStringLiteral(" | ") + combo->itemData(i).toString();
        }
        return items;
    }
    // Builds a registry with the paths /p1 to /p<count>, first one first, and an access_count of 0
    // from which the saves can be counted.
    static QByteArray list_json(int count)
    {
        QByteArray list;
        for (int i = 1; i <= count; ++i) {
            // The comma goes before each entry but the first: a count of 2 gives "/p1","/p2".
            list += (i > 1 ? "," : "") + QByteArray("\"/p") + QByteArray::number(i) + '"';
        }
        return R"({"project_registry": {"recent_projects": [)" + list + "]}, \"debug_info\": {\"access_count\": 0}}";
    }

    const clk::TimePoint NOW = clk::from_utc(2026, 3, 5, 14, 7, 9, 250000);
    // Uses the local form of the fixed time, so the expected bytes hold in whatever time zone the
    // test runs. It is initialised from NOW and must stay below it.
    const QByteArray LOCAL = clk::local_iso_micros(NOW).toUtf8();
    WorkFolder work;
};

} // namespace

TEST(NormalizeProjectPath, MakesAbsoluteResolvesAndWritesForwardSlashes)
{
    TempProject place;
    place.mkdir(QStringLiteral("real/film"));
    ASSERT_TRUE(QFile::link(place.file(QStringLiteral("real")), place.file(QStringLiteral("link"))));
    // The temporary folder may itself lie behind a link, so the expected path is resolved as well.
    const QString real = QFileInfo(place.file(QStringLiteral("real/film"))).canonicalFilePath();
    struct Case
    {
        QString given, expected;
    };
    // An empty path stays empty and does not become the working folder. In "link/film/not/yet" the
    // existing part is resolved through the link and the rest is appended as it stands. The root
    // keeps its slash, while other paths lose a trailing one.
    const std::vector<Case> cases{
        {QString(), QString()},
        {QStringLiteral("rel/dir"), QDir::fromNativeSeparators(core::work_file(QStringLiteral("rel/dir")))},
        {QStringLiteral("/a/./b/../c/"), QStringLiteral("/a/c")},
        {place.file(QStringLiteral("link/film/")), real},
        {place.file(QStringLiteral("link/film/not/yet")), real + QStringLiteral("/not/yet")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(project::normalize_project_path(c.given), c.expected);
        // Normalising twice must change nothing, because stored paths are normalised again when
        // they are loaded.
        EXPECT_EQ(project::normalize_project_path(project::normalize_project_path(c.given)), c.expected);
    }
}

TEST_F(RecentProjectsTest, ADialogBuiltWithoutAFileCreatesItAndListsOnlyThePlaceholder)
{
    // Starts before the dialog is built, since the lines checked below are printed during
    // construction.
    core::ConsoleCapture cap;
    project::ProjectBrowserWidget browser;
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Project Browser"));
    EXPECT_EQ(browser.size(), QSize(800, 600));
    EXPECT_FALSE(browser.isVisible());
    // Compared byte for byte: an indent of four spaces, this order of members and no line break at
    // the end.
    EXPECT_EQ(registry_bytes(), "{\n    \"project_registry\": {\n        \"recent_projects\": [],\n"
                                "        \"project_locations\": [],\n        \"project_metadata\": {}\n    },\n"
                                "    \"debug_info\": {\n        \"last_accessed\": \"" +
                                    LOCAL +
                                    "\",\n        \"access_count\": 0,\n"
                                    "        \"notes\": \"Dedicated cache file for project registry\"\n    }\n}");
    EXPECT_EQ(combo_items(browser), QStringList{QStringLiteral("Select a recent project... | ")});
    // These are all the lines printed, so creating the missing file is not reported as a problem.
    EXPECT_EQ(cap.lines(), QStringList({QStringLiteral("Recent projects combo now has 1 items"),
                                        QStringLiteral("  Item 0: Select a recent project...")}));
}

TEST_F(RecentProjectsTest, EntriesAreLoadedNormalisedInFileOrderAndOddOnesAreSkipped)
{
    // Of the seven entries the empty string, null and 5 are skipped, which leaves four. "/a/b/"
    // and "/a/b" become the same path and both stay, as loading does not remove duplicates.
    write_registry(R"({"project_registry": {"recent_projects": ["rel/film", "/a/b/", "", null, 5, "/", "/a/b"]}})");
    core::ConsoleCapture cap;
    project::ProjectBrowserWidget browser;
    const QString rel = QDir::fromNativeSeparators(core::work_file(QStringLiteral("rel/film")));
    EXPECT_EQ(browser.recent_projects(), QStringList({rel, "/a/b", "/", "/a/b"}));
    // An item shows the last part of the path and then the path itself. The root has no last part,
    // so its text starts with the separator.
    EXPECT_EQ(combo_items(browser), QStringList({"Select a recent project... | ", "film - " + rel + " | " + rel,
                                                 "b - /a/b | /a/b", " - / | /", "b - /a/b | /a/b"}));
    // Five items are the placeholder and the four loaded paths.
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("Recent projects combo now has 5 items")));
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("  Item 4: b - /a/b")));
    EXPECT_TRUE(
        cap.lines().contains(QStringLiteral("Warning: Skipping a recent project entry that is not a folder path: 5")));
    // Adding a folder listed twice moves only its first copy to the front.
    browser.add_to_recent_projects(QStringLiteral("/a/b/"));
    EXPECT_EQ(browser.recent_projects(), QStringList({"/a/b", rel, "/", "/a/b"}));
    // The addition is saved at once, so the file now holds the normalised paths without the
    // skipped entries.
    EXPECT_EQ(recent_in_file(), core::Json::parse(R"(["/a/b", ")" + rel.toStdString() + R"(", "/", "/a/b"])"));
}

TEST_F(RecentProjectsTest, AnAdditionKeepsTenAndALoadAndSaveKeepsWhatTheFileHolds)
{
    // Twelve entries are more than an addition keeps, which shows that loading and saving alone do
    // not shorten the list.
    write_registry(list_json(12));
    project::ProjectBrowserWidget browser;
    // Loads and saves again: the count goes from 0 to 1 and all twelve entries stay.
    browser.refresh_recent_projects();
    EXPECT_EQ(recent_in_file().size(), 12u);
    EXPECT_EQ(access_count(), 1);
    browser.add_to_recent_projects(QStringLiteral("/new"));
    EXPECT_EQ(browser.recent_projects().size(), 10);
    EXPECT_EQ(browser.recent_projects().first(), QStringLiteral("/new"));
    // The new path and /p1 to /p9 make ten, so /p10, /p11 and /p12 have dropped off the end.
    EXPECT_EQ(browser.recent_projects().last(), QStringLiteral("/p9"));
    EXPECT_EQ(recent_in_file().size(), 10u);
    EXPECT_EQ(access_count(), 2);
    // An empty path changes and writes nothing.
    const QByteArray before = registry_bytes();
    browser.add_to_recent_projects(QString());
    EXPECT_EQ(registry_bytes(), before);
    // Closing the dialog saves once more.
    QSignalSpy opened(&browser, &project::ProjectBrowserWidget::project_opened);
    browser.reject();
    EXPECT_EQ(access_count(), 3);
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(RecentProjectsTest, AnUnreadableRegistryIsCopiedAsideAndStartedAfresh)
{
    write_registry("{broken");
    core::ConsoleCapture cap;
    project::ProjectBrowserWidget browser;
    // The structure check reports first and the load reports last, so the load still met the
    // broken text after the check.
    EXPECT_TRUE(cap.lines().first().startsWith(QStringLiteral("Error ensuring cache structure: ")));
    EXPECT_TRUE(cap.lines().last().startsWith(QStringLiteral("Error loading project registry: ")));
    QFile copy(project::registry_path() + QStringLiteral(".bak"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("{broken"));
    // The replacement differs from a file created for the first time: it also has version and
    // created_at, and its notes say that it is a fallback.
    EXPECT_EQ(registry_bytes(),
              "{\n    \"version\": \"1.0\",\n    \"created_at\": \"" + LOCAL +
                  "\",\n    \"project_registry\": {\n        \"recent_projects\": [],\n"
                  "        \"project_locations\": [],\n        \"project_metadata\": {}\n    },\n"
                  "    \"debug_info\": {\n        \"last_accessed\": \"" +
                  LOCAL +
                  "\",\n        \"access_count\": 0,\n"
                  "        \"notes\": \"Fallback cache file created due to missing original\"\n    }\n}");
    EXPECT_TRUE(browser.recent_projects().isEmpty());
    browser.add_to_recent_projects(QStringLiteral("/films/a"));
    EXPECT_EQ(recent_in_file(), core::Json::parse(R"(["/films/a"])"));
    // The replacement starts at 0 and the addition is its first save.
    EXPECT_EQ(access_count(), 1);
}

TEST_F(RecentProjectsTest, AFailedSaveStartsTheFileAfreshAndTheListSurvivesForTheNextSave)
{
    // The list is valid, but an access_count that is text cannot be counted up, so the load works
    // and the save fails.
    write_registry(R"({"project_registry": {"recent_projects": ["/a"]}, "debug_info": {"access_count": "many"}})");
    project::ProjectBrowserWidget browser;
    // Starts after the dialog is built, so the first line captured belongs to the save.
    core::ConsoleCapture cap;
    browser.save_project_registry();
    EXPECT_TRUE(cap.lines().first().startsWith(QStringLiteral("Error saving project registry: ")));
    // The failed save leaves a new file with an empty list, while the dialog still holds "/a". The
    // second save can therefore write it back, counting from 0 to 1.
    EXPECT_EQ(recent_in_file(), core::Json::array());
    EXPECT_EQ(browser.recent_projects(), QStringList{QStringLiteral("/a")});
    browser.save_project_registry();
    EXPECT_EQ(recent_in_file(), core::Json::parse(R"(["/a"])"));
    EXPECT_EQ(access_count(), 1);
}

TEST_F(RecentProjectsTest, MembersItDoesNotNameSurviveAndMissingBookkeepingIsAdded)
{
    write_registry(R"({"first": 1, "project_registry": {"recent_projects": [], "mine": true}})");
    {
        project::ProjectBrowserWidget browser;
        // Building the dialog has already added the missing debug_info, with a count that starts
        // at 0.
        EXPECT_EQ(registry()["debug_info"]["access_count"], 0);
        browser.add_to_recent_projects(QStringLiteral("/films/東京"));
    }
    const core::Json saved = registry();
    // Members keep their order in the file; sorted by name, "debug_info" would come before
    // "first".
    EXPECT_EQ(saved.begin().key(), "first");
    EXPECT_EQ(saved["project_registry"]["mine"], true);
    // One save from the addition and none from destroying the dialog, unlike reject(), which
    // saves.
    EXPECT_EQ(access_count(), 1);
    EXPECT_TRUE(registry_bytes().contains("\"/films/\\u6771\\u4eac\""));
    write_registry(R"({"project_registry": {"recent_projects": []}, "debug_info": {"notes": "n"}})");
    project::save_project_registry({});
    EXPECT_EQ(registry()["debug_info"].size(), 3u);
    // The two added members follow the existing notes, with access_count as the last. A missing
    // count is taken as 0, so this save makes it 1.
    EXPECT_EQ((--registry()["debug_info"].end()).key(), "access_count");
    EXPECT_EQ(access_count(), 1);
}

TEST_F(RecentProjectsTest, PickingARecentProjectFillsThePathAndARefillLeavesIt)
{
    write_registry(R"({"project_registry": {"recent_projects": ["/films/a", "/films/b"]}})");
    project::ProjectBrowserWidget browser;
    auto* combo = browser.findChild<QComboBox*>(QStringLiteral("recent_combo"));
    auto* path = browser.findChild<QLineEdit*>(QStringLiteral("project_path_edit"));
    // Index 0 is the placeholder, so index 2 is the second project of the file.
    combo->setCurrentIndex(2);
    EXPECT_EQ(path->text(), QStringLiteral("/films/b"));
    // Refilling moves the selection back to the placeholder, and that change must not clear the
    // path already chosen.
    browser.update_recent_projects_combo();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(path->text(), QStringLiteral("/films/b"));
}

// Building a dialog completes the registry's structure in the written form: a file already in that
// form keeps its bytes and is not written again (the same bytes written anew cost a flush to the
// disk at every start); one that lacks a section, or is written another way, is written out.
TEST_F(RecentProjectsTest, TheStructureCheckWritesOnlyAFileItChanges)
{
    // Has each member the check looks for, in the written form. The count of 3 and the time "then"
    // must also stay, since the check is not a save.
    const QByteArray complete = "{\n    \"project_registry\": {\n        \"recent_projects\": [\n"
                                "            \"/films/a\"\n        ],\n        \"project_locations\": [],\n"
                                "        \"project_metadata\": {}\n    },\n    \"debug_info\": {\n"
                                "        \"last_accessed\": \"then\",\n        \"access_count\": 3,\n"
                                "        \"notes\": \"n\"\n    }\n}";
    const struct
    {
        const char* name;
        QByteArray file;
        bool written;
    } cases[] = {
        {"complete in the written form", complete, false},
        {"complete, written with another indent",
         QByteArray::fromStdString(core::dump_json(core::parse_json_bytes(complete).value, 2)), true},
        {"without project_metadata",
         R"({"project_registry": {"recent_projects": [], "project_locations": []}, "debug_info": {"notes": "n"}})",
         true},
    };
    // Tells a rewritten file from an untouched one even when the bytes are equal: a write puts a
    // new file in place of the old one, which changes the inode number. A missing file gives 0.
    const auto inode = [] {
        struct stat status = {};
        return ::stat(QFile::encodeName(project::registry_path()).constData(), &status) == 0 ? status.st_ino : 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_registry(c.file);
        // Taken after the test's own write, so only the structure check can make a difference.
        const auto before = inode();
        core::ConsoleCapture quiet;
        project::ensure_registry_structure();
        EXPECT_EQ(inode() != before, c.written);
        const core::Json read = registry();
        EXPECT_TRUE(read["project_registry"].contains("project_metadata"));
        // Whatever the file looked like before, it must now equal its own content written with an
        // indent of 4.
        EXPECT_EQ(registry_bytes(), QByteArray::fromStdString(core::dump_json(read, 4)));
    }
}
