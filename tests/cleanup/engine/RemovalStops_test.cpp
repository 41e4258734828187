#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using cleanup::FolderRemoval;
using cleanup::PngRemoval;
using cleanup::TakeRemoval;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;
using cleanup_testing::without_takes;

namespace
{

// A cancel check that answers yes from its `stop_at`-th question on.
core::CancelCheck yes_from(int stop_at, std::shared_ptr<std::atomic_int> asked = std::make_shared<std::atomic_int>())
{
    return [stop_at, asked] { return ++*asked >= stop_at; };
}

// One shot with three removable empty base images beside a valid one, three orphaned workflow
// images, and two orphaned folders of two files each.
struct Removables
{
    Project project{1, without_takes()};
    qint64 shot = project.id(0);
    QStringList take_ids{"b2", "b3", "b4"};

    Removables()
    {
        project.add_take_with_file(shot, QStringLiteral("b1"), "base_image", QStringLiteral("base_01.png"), 20);
        for (int i = 2; i <= 4; ++i) {
            project.add_take_with_file(shot, QStringLiteral("b%1").arg(i), "base_image",
                                       QStringLiteral("base_0%1.png").arg(i), 0);
            project.write(QStringLiteral("media/%1/video_0%2.png").arg(shot).arg(i), 20);
        }
        for (const char* folder : {"media/900", "media/901"}) {
            project.write(QLatin1String(folder) + QStringLiteral("/a.png"), 3);
            project.write(QLatin1String(folder) + QStringLiteral("/b.png"), 3);
        }
    }
    QString base(int i) const { return QStringLiteral("media/%1/base_0%2.png").arg(shot).arg(i); }
    QStringList pngs() const
    {
        QStringList paths;
        for (int i = 2; i <= 4; ++i) {
            paths << project.file(QStringLiteral("media/%1/video_0%2.png").arg(shot).arg(i));
        }
        return paths;
    }
    QStringList folders() const { return {project.file(QStringLiteral("media/900")), project.file("media/901")}; }
    int count_existing(const QStringList& relative) const
    {
        int count = 0;
        for (const QString& path : relative) {
            count += project.exists(path) ? 1 : 0;
        }
        return count;
    }
};

} // namespace

// A removal asks its cancel check before its transaction, before each row inside it and before
// each file: from the first yes on it begins no further one, and its record says so.
TEST(RemovalStops, ATakeRemovalStoppedBeforeItCommitsChangesNothingAndAfterItLeavesTheRestOfTheFiles)
{
    const struct
    {
        int stop_at;
        bool rows_removed;
        int files_left;
        const char* error;
    } cases[] = {
        {1, false, 3, "Zeroed-out takes removal stopped before it changed the database"},
        {3, false, 3, "Zeroed-out takes removal stopped before it changed the database"},
        {6, true, 2, "Zeroed-out takes removal stopped: 2 files left in place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop_at);
        Removables s;
        const TakeRemoval result = ZeroedOutTakesManager(s.project.path())
                                       .remove_zeroed_out_takes(s.take_ids, true, true, yes_from(c.stop_at));
        EXPECT_EQ(result.rolled_back, !c.rows_removed);
        EXPECT_EQ(result.removed_count, c.rows_removed ? 3 : 0);
        for (const QString& take : s.take_ids) {
            EXPECT_EQ(s.project.has_take(take), !c.rows_removed);
        }
        EXPECT_EQ(s.count_existing({s.base(2), s.base(3), s.base(4)}), c.files_left);
        const QStringList errors = result.database_removal_errors + result.file_removal_errors;
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(c.error)});
        EXPECT_TRUE(s.project.logged(QStringLiteral("INFO - ") + QLatin1String(c.error)));
        EXPECT_FALSE(s.project.logged(QStringLiteral("Zeroed-out takes removal complete")));
    }
}

TEST(RemovalStops, AnOrphanRemovalStartsNoFurtherFileOnceItsCancelCheckSaysYes)
{
    {
        Removables s;
        const PngRemoval result =
            ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs(s.pngs(), yes_from(2));
        EXPECT_EQ(result.removed_count, 1);
        EXPECT_EQ(result.removed_pngs, QStringList{s.pngs().first()});
        EXPECT_EQ(result.removal_errors, QStringList{"Orphaned video PNG removal stopped: 2 files left in place"});
        EXPECT_FALSE(s.project.logged(QStringLiteral("Orphaned video PNG removal complete")));
    }
    {
        // A folder goes entry by entry: stopped after its first file, the rest of it and the
        // folder after it stay.
        Removables s;
        const FolderRemoval result =
            ZeroedOutTakesManager(s.project.path()).remove_orphaned_media_folders(s.folders(), yes_from(2));
        EXPECT_EQ(result.removed_count, 0);
        EXPECT_EQ(result.removal_errors, QStringList{"Orphaned media folder removal stopped: 2 folders left in place"});
        EXPECT_EQ(s.count_existing({"media/900/a.png", "media/900/b.png"}), 1);
        EXPECT_EQ(s.count_existing({"media/901/a.png", "media/901/b.png"}), 2);
        EXPECT_FALSE(s.project.logged(QStringLiteral("Orphaned media folder removal complete")));
    }
}

// Once the engine's writes are stopped (the page's stop, before the project's lock goes), nothing
// of it reaches the project: no analysis logs a line and no removal deletes a row or a file.
TEST(RemovalStops, AnEngineWhoseWritesStoppedLogsRemovesAndChangesNothing)
{
    Removables s;
    const ZeroedOutTakesManager engine(s.project.path());
    engine.stop_writes();
    EXPECT_TRUE(engine.writes_stopped());
    const QStringList logged = s.project.log_lines();
    EXPECT_EQ(engine.analyze_zeroed_out_takes().removable_zeroed_takes.size(), 3u);
    engine.analyze_orphaned_media_folders();
    engine.analyze_thumbnail_files();
    engine.analyze_orphaned_video_pngs();
    const TakeRemoval takes = engine.remove_zeroed_out_takes(s.take_ids);
    EXPECT_TRUE(takes.rolled_back);
    EXPECT_EQ(engine.remove_orphaned_video_pngs(s.pngs()).removed_count, 0);
    EXPECT_EQ(engine.remove_orphaned_media_folders(s.folders()).removed_count, 0);
    EXPECT_EQ(s.project.log_lines(), logged);
    EXPECT_EQ(s.project.take_count(), 4);
    EXPECT_EQ(s.count_existing({s.base(2), s.base(3), s.base(4)}), 3);
    EXPECT_EQ(s.count_existing({"media/900/a.png", "media/900/b.png", "media/901/a.png", "media/901/b.png"}), 4);
    for (const QString& png : s.pngs()) {
        EXPECT_TRUE(QFile::exists(png));
    }
}
