/*
 * Checks how a project's metadata record is put together from the meta rows, fixed fallbacks,
 * project_config.json and the creation dates of shots, takes and assets, and which texts the
 * address and folder checks accept. The record tests each build their own project, change its rows
 * or files, and only then collect the record, which reads what is stored at that moment. The two
 * format checks work on strings alone and need no project.
 */
#include "project/settings/project_metadata.h"

#include "core/store/project_db.h"
#include "tests/project/project_test_support.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::TestProject;

namespace
{

// A key the record lacks reads as "<missing>", a text no test expects, so an absent key cannot
// pass for a stored empty value.
QString value(const project::MetadataRecord& record, const char* key)
{
    return record.value(QLatin1String(key), QStringLiteral("<missing>"));
}

} // namespace

TEST(ProjectMetadata, ANewProjectHasEveryKeyWithItsDefaultsAndNoDates)
{
    TestProject project;
    const project::MetadataRecord record = project::get_project_metadata(project.path());
    // The lookups below name eleven keys, so this count fails when the record gains one they do
    // not cover.
    EXPECT_EQ(record.size(), 11);
    EXPECT_EQ(value(record, "schema_version"), QStringLiteral("1"));
    EXPECT_EQ(value(record, "app_version"), QStringLiteral("1.0"));
    EXPECT_EQ(value(record, "author"), QStringLiteral("Unknown"));
    EXPECT_EQ(value(record, "description"), QStringLiteral("Unknown"));
    EXPECT_EQ(value(record, "comfyui_output_path"), QStringLiteral("C:/ComfyUI/output"));
    EXPECT_EQ(value(record, "comfyui_URL"), QLatin1String(core::DEFAULT_COMFYUI_URL));
    EXPECT_EQ(value(record, "project_info"), QStringLiteral("Add detailed project information here..."));
    EXPECT_EQ(value(record, "project_start_date"),
              project.text("SELECT substr(value, 1, 10) FROM meta WHERE key = 'created_at'"));
    EXPECT_EQ(value(record, "shots_date_info"), QStringLiteral("Shots: No data"));
    EXPECT_EQ(value(record, "takes_date_info"), QStringLiteral("Takes: No data"));
    EXPECT_EQ(value(record, "assets_date_info"), QStringLiteral("Assets: No data"));
}

TEST(ProjectMetadata, StoredRowsWinOverDefaultsAlsoWhenEmpty)
{
    TestProject project;
    project.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('author', ''), ('description', 'A film'), "
                 "('comfyui_URL', 'http://10.0.0.2:8188/')");
    project.exec("DELETE FROM meta WHERE key IN ('project_info', 'schema_version')");
    const project::MetadataRecord record = project::get_project_metadata(project.path());
    // A stored empty text counts as a value and is not replaced by "Unknown".
    EXPECT_EQ(value(record, "author"), QString());
    EXPECT_EQ(value(record, "description"), QStringLiteral("A film"));
    EXPECT_EQ(value(record, "comfyui_URL"), QStringLiteral("http://10.0.0.2:8188/"));
    EXPECT_EQ(value(record, "project_info"), QStringLiteral("Add detailed project information here..."));
    // Without its row the version falls back to "Unknown", not "1": the "1" of a new project comes
    // from its stored row.
    EXPECT_EQ(value(record, "schema_version"), QStringLiteral("Unknown"));
}

TEST(ProjectMetadata, TheStartDateComesFromCreatedAtElseFromTheProjectSettingsFile)
{
    // A usable created_at wins and the settings file is then not parsed, so "{broken" does no harm
    // in the first case. A stamp that reads comes out padded ("2024-6-1" gives "2024-06-01"); one
    // that does not gives its first ten characters, or all of a shorter text. An empty row counts
    // as no row and hands over to the file, and an empty or absent date there ends in "Unknown".
    const struct
    {
        const char* created_at; // nullptr: no row
        const char* config;     // nullptr: no project_config.json
        const char* expected;
    } cases[] = {
        {"2024-06-01T09:30:00Z", "{broken", "2024-06-01"},
        {"2024-6-1T09:30:00Z", nullptr, "2024-06-01"},
        {"2024-06-01T09:30:00.250Z", nullptr, "2024-06-01"},
        {"01/06/2024 09:30", nullptr, "01/06/2024"},
        {"short", nullptr, "short"},
        {nullptr, nullptr, "Unknown"},
        {"", R"({"project_start_date": "2023-03-04"})", "2023-03-04"},
        {nullptr, R"({"project_start_date": ""})", "Unknown"},
        {nullptr, R"({"last_selected_section": "Intro"})", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created_at ? c.created_at : "<no row>");
        SCOPED_TRACE(c.config ? c.config : "<no file>");
        TestProject project;
        project.exec("DELETE FROM meta WHERE key = 'created_at'");
        // This tests the pointer, not the text: "" still inserts a row, with an empty value.
        if (c.created_at) {
            project.exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('created_at', '%1')")
                             .arg(QLatin1String(c.created_at)));
        }
        // A file left from the project's creation would otherwise answer in the cases meant to
        // have none.
        QFile::remove(project.file(QStringLiteral("project_config.json")));
        if (c.config) {
            project.write(QStringLiteral("project_config.json"), c.config);
        }
        EXPECT_EQ(value(project::get_project_metadata(project.path()), "project_start_date"),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ProjectMetadata, ASettingsFileThatMustBeReadAndIsNoObjectFailsTheCollection)
{
    for (const char* config : {"{broken", "[1, 2]"}) {
        SCOPED_TRACE(config);
        TestProject project;
        // Without this the date would come from the row and the bad file would go unread. "[1, 2]"
        // is valid JSON but no object, so parsing alone is not enough.
        project.exec("DELETE FROM meta WHERE key = 'created_at'");
        project.write(QStringLiteral("project_config.json"), config);
        EXPECT_THROW(project::get_project_metadata(project.path()), std::runtime_error);
    }
}

TEST(ProjectMetadata, DateSummariesGiveTheFirstAndLastCreationDates)
{
    TestProject project;
    // The latest take is inserted second, so the range has to come from comparing dates, not from
    // the row order.
    project.exec("INSERT INTO takes (take_id, shot_id, take_type, file_path, created_date) VALUES "
                 "('a', 1, 'base_image', 'x', '2025-02-01T08:00:00.000000Z'), "
                 "('b', 1, 'base_image', 'y', '2025-03-15T10:30:00.250000Z'), "
                 "('c', 1, 'base_image', 'z', '2025-02-20T23:59:59Z')");
    project.exec("INSERT INTO shots (order_number, shot_name, created_date) VALUES (1, 'a', ''), (2, 'b', '')");
    project.exec("INSERT INTO assets (id_key, asset_name, asset_type, file_path, created_date) VALUES "
                 "('asset_0001', 'Ann', 'character', 'p', '2025-01-01T00:00:00Z'), "
                 "('asset_0002', 'Bob', 'character', 'q', 'n/a')");
    const project::MetadataRecord record = project::get_project_metadata(project.path());
    EXPECT_EQ(value(record, "takes_date_info"), QStringLiteral("Takes created: 2025-02-01 to 2025-03-15"));
    EXPECT_EQ(value(record, "shots_date_info"), QStringLiteral("Shots: No data"));
    // One unreadable date spoils the whole summary; Ann's good date is not shown alone.
    EXPECT_EQ(value(record, "assets_date_info"), QStringLiteral("Assets: Invalid date format"));
}

TEST(ProjectMetadata, AMissingTableOrDatabaseFailsAndNoDatabaseIsCreated)
{
    TestProject project;
    project.exec("DROP TABLE assets");
    EXPECT_THROW(project::get_project_metadata(project.path()), std::runtime_error);

    // SQLite by default creates a missing file when it opens one, so the last check makes sure
    // that a failed read leaves no empty database behind.
    testing_support::TempProject empty;
    empty.make_layout();
    EXPECT_THROW(project::get_project_metadata(empty.path()), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(empty.file(QStringLiteral("data/shots.db"))));
}

TEST(MetadataChecks, AddressesFollowTheWebSchemePattern)
{
    // After "://": one character that is no white space, "/", "$", ".", "?" or "#", any second
    // character, then no white space to the end.
    for (const char* url : {core::DEFAULT_COMFYUI_URL, "https://comfyui.example.com/", "http://ab", "http://a b",
                            "https://host:8188/path?x=1"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(project::validate_url_format(QString::fromUtf8(url)));
    }
    for (const char* url :
         {"127.0.0.1:8188", "HTTP://host/", "ftp://host/", "http://a", "http:///x", "http://.x", "http://ab c", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(project::validate_url_format(QString::fromUtf8(url)));
    }
}

TEST(MetadataChecks, FoldersFollowTheFourPathForms)
{
    for (const char* path : {"C:/ComfyUI/output", "C:\\renders\\out", "D:/my renders", "/path with spaces", "~/out",
                             "~", "/", "output", "relative/dir", "..\\out", "\\\\server\\share\\out", "\\\\server"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(project::validate_path_format(QString::fromUtf8(path)));
    }
    // A drive needs a separator and something after it, and a bare relative name takes no space,
    // though rooted paths do. The empty text fails here, yet the settings page saves an empty
    // output folder.
    for (const char* path : {"C:", "C:/", "C:\\", "c:x", "1:/x", "/a:b", "out:put", "my output", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(project::validate_path_format(QString::fromUtf8(path)));
    }
}
