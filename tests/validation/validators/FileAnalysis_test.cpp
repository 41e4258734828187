/*
 * Checks the structured summary that get_file_analysis returns, as opposed to the report lines of
 * validate_files. One test walks the configuration file through its possible states and reads
 * three flags; the other does the same for the database and then counts takes against the files on
 * disk. Broken input shows up in flags, status text and counts.
 */
#include "validation/validators/FileValidator.h"

#include "tests/validation/validation_fixture.h"

#include <gtest/gtest.h>

using testing_support::TempProject;
using validation::FileAnalysis;
using validation::FileValidator;

TEST(FileAnalysis, ConfigurationFlagsTellExistingReadableAndParsedApart)
{
    struct Case
    {
        const char* name;
        QByteArray content; // "<none>": no file, "<folder>": a folder of that name
        bool exists, readable, valid_json;
    };
    // Each row clears the flags from the right: a folder exists but cannot be read, and bytes that
    // are not UTF-8 can be read but are not valid JSON. A byte-order mark before a correct object
    // is enough to make it invalid.
    const std::vector<Case> cases = {
        {"missing", "<none>", false, false, false},   {"empty object", "{}", true, true, true},
        {"empty file", "", true, true, false},        {"not JSON", "{x", true, true, false},
        {"not UTF-8", "\"\xFF\"", true, true, false}, {"byte-order mark", "\xEF\xBB\xBF{}", true, true, false},
        {"a folder", "<folder>", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempProject project;
        if (c.content == "<folder>") {
            project.mkdir(QStringLiteral("project_config.json"));
        } else if (c.content != "<none>") {
            project.write(QStringLiteral("project_config.json"), c.content);
        }
        const FileAnalysis analysis = FileValidator(project.path()).get_file_analysis();
        // ASSERT, because the at(0) calls below need the one entry, which is there even when the
        // file is missing.
        ASSERT_EQ(analysis.config_files.size(), 1u);
        EXPECT_EQ(analysis.config_files.at(0).first, QStringLiteral("project_config.json"));
        const FileAnalysis::ConfigFlags& flags = analysis.config_files.at(0).second;
        EXPECT_EQ(flags.exists, c.exists);
        EXPECT_EQ(flags.readable, c.readable);
        EXPECT_EQ(flags.valid_json, c.valid_json);
    }
}

TEST(FileAnalysis, DatabaseStatusAndTakeCounts)
{
    const TempProject none;
    FileAnalysis analysis = FileValidator(none.path()).get_file_analysis();
    EXPECT_EQ(analysis.database_status, QStringLiteral("missing"));
    EXPECT_EQ(analysis.media_files.referenced, 0);

    const TempProject empty;
    // SQLite takes a zero-byte file for an empty database, hence valid with 0 tables and not
    // corrupted.
    empty.write(QStringLiteral("data/shots.db"), "");
    EXPECT_EQ(FileValidator(empty.path()).get_file_analysis().database_status, QStringLiteral("valid (0 tables)"));

    const TempProject text;
    text.write(QStringLiteral("data/shots.db"), QByteArray("not a database ").repeated(50));
    analysis = FileValidator(text.path()).get_file_analysis();
    EXPECT_EQ(analysis.database_status, QStringLiteral("corrupted"));
    EXPECT_EQ(analysis.media_files.referenced, 0);
    EXPECT_EQ(analysis.media_files.missing, 0);

    const BuiltProject built(2);
    // One of the six built takes loses its file; with the two rows for gone.png that makes the
    // three missing ones.
    QFile::remove(built.project.file(QStringLiteral("media/1/video_01.mp4")));
    built.sql("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('n', 1, 'base_image', NULL),"
              " ('e', 1, 'base_image', ''), ('g1', 1, 'base_image', 'media/gone.png'), ('g2', 2, 'base_image', "
              "'media/gone.png')");
    built.project.write(QStringLiteral("logs/project_log.txt"), "");
    // Differs from the legacy name project_events.log in case, so it is not listed.
    built.project.write(QStringLiteral("logs/Project_Events.log"), "");
    analysis = FileValidator(built.path()).get_file_analysis();
    EXPECT_EQ(analysis.database_status, QStringLiteral("valid (6 tables)"));
    // Takes are counted, not distinct paths: the NULL row is left out, while the empty path and
    // both gone.png rows count, giving 6 + 3 = 9.
    EXPECT_EQ(analysis.media_files.referenced, 6 + 3);
    EXPECT_EQ(analysis.media_files.missing, 3) << "the empty path names the project folder, which exists";
    EXPECT_EQ(analysis.media_files.orphaned, 0);
    EXPECT_EQ(analysis.legacy_files, QStringList{"logs/project_log.txt"});
}
