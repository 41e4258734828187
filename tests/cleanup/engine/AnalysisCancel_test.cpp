#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;

namespace
{

constexpr int FILES = 40;

// One shot whose folder holds FILES takes, workflow images and regular thumbnails, and an orphaned
// folder of FILES files: every analysis has FILES or more files to look at.
struct ManyFiles
{
    Project project{1, cleanup_testing::without_takes()};

    ManyFiles()
    {
        const qint64 shot = project.id(0);
        for (int i = 1; i <= FILES; ++i) {
            project.add_take_with_file(shot, QStringLiteral("b%1").arg(i), "base_image",
                                       QStringLiteral("base_%1.png").arg(i), i % 2);
            project.write(QStringLiteral("media/%1/video_%2.png").arg(shot).arg(i), 3);
            project.write(QStringLiteral("media/%1/base_%2_thumbnail.png").arg(shot).arg(i), 3);
            project.write(QStringLiteral("media/999/file_%1.txt").arg(i), 1);
        }
    }
};

// An analysis run with a cancel check; its cancelled text (the error of its record), if any.
using Run = std::function<std::optional<QString>(const ZeroedOutTakesManager&, const core::CancelCheck&)>;

struct Analysis
{
    const char* name;
    Run run;
    const char* completion; // a line of a complete run
};

std::optional<QString> first_error(const QStringList& errors)
{
    return errors.isEmpty() ? std::nullopt : std::optional<QString>(errors.first());
}

const Analysis ANALYSES[] = {
    {"Zeroed-out takes analysis cancelled",
     [](const ZeroedOutTakesManager& e, const core::CancelCheck& c) { return e.analyze_zeroed_out_takes(c).error; },
     "Zeroed-out takes analysis complete:"},
    {"Orphaned media folder analysis cancelled",
     [](const ZeroedOutTakesManager& e, const core::CancelCheck& c) {
         return e.analyze_orphaned_media_folders(c).error;
     },
     nullptr},
    {"Orphaned video PNG analysis cancelled",
     [](const ZeroedOutTakesManager& e, const core::CancelCheck& c) {
         return first_error(e.analyze_orphaned_video_pngs(c).errors);
     },
     "Orphaned video PNG analysis complete:"},
    {"Thumbnail analysis cancelled",
     [](const ZeroedOutTakesManager& e, const core::CancelCheck& c) { return e.analyze_thumbnail_files(c).error; },
     "Thumbnail analysis complete:"},
};

} // namespace

// Each analysis asks its cancel check between files, and stops at the first true answer with its
// cancelled record and one line saying so: closing the page never waits for a whole walk.
TEST(AnalysisCancel, EveryAnalysisAsksBetweenFilesAndStopsAtTheFirstYes)
{
    for (const Analysis& analysis : ANALYSES) {
        SCOPED_TRACE(analysis.name);
        ManyFiles s;
        const ZeroedOutTakesManager engine(s.project.path());
        std::atomic<int> asked{0};
        EXPECT_EQ(analysis.run(engine, [&asked] { return ++asked < 0; }), std::nullopt);
        EXPECT_GE(asked.load(), FILES);
        if (analysis.completion) {
            EXPECT_TRUE(s.project.logged(QLatin1String(analysis.completion)));
        }

        for (const int stop_at : {1, FILES / 2}) {
            SCOPED_TRACE(stop_at);
            ManyFiles fresh;
            const ZeroedOutTakesManager cancelled_engine(fresh.project.path());
            std::atomic<int> calls{0};
            const std::optional<QString> error =
                analysis.run(cancelled_engine, [&calls, stop_at] { return ++calls >= stop_at; });
            EXPECT_EQ(error, QString::fromLatin1(analysis.name));
            EXPECT_EQ(calls.load(), stop_at);
            EXPECT_TRUE(fresh.project.logged(QStringLiteral("INFO - ") + QLatin1String(analysis.name)));
            if (analysis.completion) {
                EXPECT_FALSE(fresh.project.logged(QLatin1String(analysis.completion)));
            }
            EXPECT_FALSE(fresh.project.logged(QStringLiteral("ERROR")));
        }
    }
}
