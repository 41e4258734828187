/*
 * Runs the engine against temporary project folders on disk and judges it by its return values,
 * the files it creates and the lines it adds to the project log. Each test builds its own project,
 * constructs one or two engines on the project path, and then reads the log back through the
 * fixture.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;
using testing_support::TempProject;

TEST(CleanupEngine, ConstructionPreparesTheLogAndNeedsTheProjectFolder)
{
    // A bare folder is enough for construction: the log file appears at once, while the database
    // file does not, although db_path() already names its place.
    TempProject project;
    EXPECT_THROW(ZeroedOutTakesManager(project.file(QStringLiteral("missing"))), std::runtime_error);
    const ZeroedOutTakesManager engine(project.path());
    EXPECT_TRUE(project.exists(QStringLiteral("logs/project_log.log")));
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
    EXPECT_EQ(engine.db_path(), project.file(QStringLiteral("data/shots.db")));
    EXPECT_EQ(engine.thumbnail_analyzer().project_path(), project.path());
}

TEST(CleanupEngine, TwoEnginesOfOneProjectWriteEachLineOnce)
{
    Project project;
    // Both engines stay alive while only the first one works. A count of 1 shows that the second
    // engine on the same log did not make the first one's lines appear twice.
    const ZeroedOutTakesManager first(project.path());
    const ZeroedOutTakesManager second(project.path());
    first.analyze_orphaned_video_pngs();
    EXPECT_EQ(
        project.count_logged(QStringLiteral(" - ZeroedOutTakesManager - INFO - Orphaned video PNG analysis complete")),
        1);
}

TEST(CleanupEngine, FileTestsTellEmptyFilesFromImages)
{
    Project project;
    project.write(QStringLiteral("media/a/empty.png"));
    project.write(QStringLiteral("media/a/short.png"), 5);
    project.write(QStringLiteral("media/a/video_01.mp4"), 1);
    project.write(QStringLiteral("media/a/notes.txt"), 3);
    project.write_png(QStringLiteral("media/a/real.png"));
    QFile::copy(project.file(QStringLiteral("media/a/real.png")), project.file(QStringLiteral("media/a/UPPER.PNG")));
    project.dir().write(QStringLiteral("media/a/fake.png"), QByteArray("not a png at all"));
    project.dir().mkdir(QStringLiteral("media/a/folder.png"));
    const ZeroedOutTakesManager engine(project.path());
    // Only an existing file of zero bytes counts as zeroed. The one-byte mp4 and the three-byte
    // txt are valid without holding any image data, while short.png and fake.png have bytes but
    // fail as images.
    const struct
    {
        const char* name;
        bool zeroed;
        bool valid;
    } cases[] = {
        {"missing.png", false, false}, {"empty.png", true, false}, {"short.png", false, false},
        {"video_01.mp4", false, true}, {"notes.txt", false, true}, {"real.png", false, true},
        {"UPPER.PNG", false, true},    {"fake.png", false, false}, {"folder.png", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = project.file(QStringLiteral("media/a/") + QLatin1String(c.name));
        EXPECT_EQ(engine.is_zeroed_out_file(path), c.zeroed);
        EXPECT_EQ(engine.is_valid_image_file(path), c.valid);
    }
    // Only the folder named like an image could not be read as one.
    EXPECT_EQ(project.count_logged(QStringLiteral("ERROR")), 1);
    EXPECT_TRUE(project.logged(QStringLiteral("ERROR - Error checking image file validity for ") +
                               project.file(QStringLiteral("media/a/folder.png")) + QStringLiteral(": ")));
}

TEST(CleanupEngine, AFileThatCannotBeExaminedAnswersFalseWithAnErrorLine)
{
    Project project;
    const ZeroedOutTakesManager engine(project.path());
    // The name is 304 characters long, above the 255 that common file systems allow, so the lookup
    // itself fails. Unlike missing.png above, this must leave an error line from each check.
    const QString path =
        project.file(QStringLiteral("media/") + QString(300, QLatin1Char('n')) + QStringLiteral(".png"));
    EXPECT_FALSE(engine.is_zeroed_out_file(path));
    EXPECT_FALSE(engine.is_valid_image_file(path));
    EXPECT_TRUE(
        project.logged(QStringLiteral(" - ZeroedOutTakesManager - ERROR - Error checking zeroed-out status for ") +
                       path + QStringLiteral(": ")));
    EXPECT_TRUE(
        project.logged(QStringLiteral(" - ZeroedOutTakesManager - ERROR - Error checking image file validity for ") +
                       path + QStringLiteral(": ")));
}
