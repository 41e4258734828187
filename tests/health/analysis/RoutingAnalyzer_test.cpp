/*
 * Runs the whole analysis and compares its result with the single checks, the summary, the signals
 * and the log. analyze_routing takes an optional progress callback and an optional cancel check,
 * goes through the checks on shots, takes, assets, files and folders, and puts their values and a
 * summary into one record. A finished run returns that record and emits it with analysis_complete;
 * an exception outside the checks gives none and analysis_error; a cancelled run gives none
 * without analysis_complete. Most tests damage a Project in one respect and look at what changes.
 * The last one needs a process of its own, because the project logger is shared by the whole
 * process.
 */
#include "health/analysis/RoutingAnalyzer.h"
#include "health/analysis/Worker.h"

#include "core/logging/logging_manager.h"
#include "tests/health/health_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using health::List;
using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::DiagnosticCapture;
using health_testing::field_texts;
using health_testing::Project;
using health_testing::record_of;

namespace
{

// A project in which every record matches its file: two shots with their takes and one asset in
// each type folder.
void add_one_asset_per_type(const Project& p)
{
    // type is what the row stores and folder is the directory below media. They differ for
    // characters and locations but are the same word for other.
    const struct
    {
        const char* name;
        const char* type;
        const char* folder;
    } assets[] = {{"Hero", "character", "characters"}, {"Town", "location", "locations"}, {"Lamp", "other", "other"}};
    int n = 1;
    for (const auto& a : assets) {
        // Both %2 take the name, so Hero gives media/characters/Hero/Hero.png.
        const QString file = QStringLiteral("media/%1/%2/%2.png").arg(QLatin1String(a.folder), QLatin1String(a.name));
        p.write(file, 10);
        // The number is padded to four digits, which gives asset_0001 to asset_0003. A test that
        // adds assets of its own has to use other ids, as asset_0009 does below.
        p.add_asset(QStringLiteral("asset_%1").arg(n++, 4, 10, QLatin1Char('0')), QLatin1String(a.name),
                    QLatin1String(a.type), file);
    }
}

// Builds the value of one check as far as the summary needs it. The counts are taken as given and
// not derived from connections, which stays empty. orphaned_count is left out unless it is passed,
// and the cases below pass it for assets only.
Record category(qint64 total, qint64 valid, qint64 missing, std::optional<qint64> orphaned = std::nullopt)
{
    Record record{{QStringLiteral("connections"), Value(List{})},
                  {QStringLiteral("valid_count"), valid},
                  {QStringLiteral("missing_count"), missing}};
    if (orphaned) {
        record.set(QStringLiteral("orphaned_count"), *orphaned);
    }
    record.set(QStringLiteral("total_count"), total);
    return record;
}

// Empty records are enough, since the summary depends on how many entries such a list has and not
// on what they hold.
List entries(int n)
{
    return List(size_t(n), Value(Record{}));
}

} // namespace

TEST(RoutingAnalyzer, AHealthyProjectGivesTheSevenKeysAndASummaryWithoutIssues)
{
    Project p(2);
    add_one_asset_per_type(p);
    DiagnosticCapture diagnostics;
    RoutingAnalyzer analyzer(p.path());
    EXPECT_EQ(analyzer.db_path(), QDir(p.path()).filePath(QStringLiteral("data/shots.db")));
    EXPECT_EQ(analyzer.media_path(), QDir(p.path()).filePath(QStringLiteral("media")));
    // The spy has to exist before the run, because it records only what is emitted after it was
    // attached.
    QSignalSpy complete(&analyzer, &RoutingAnalyzer::analysis_complete);
    const Value result = analyzer.analyze_routing();
    ASSERT_TRUE(result.is_record());
    EXPECT_EQ(result.as_record().keys(), (QStringList{"shots", "takes", "assets", "orphaned_files",
                                                      "orphaned_asset_folders", "empty_folders", "summary"}));
    const Record summary = record_of(result, QStringLiteral("summary"));
    EXPECT_EQ(summary, (Record{{QStringLiteral("total_shots"), 2},
                               {QStringLiteral("valid_shots"), 2},
                               {QStringLiteral("shot_issues"), 0},
                               {QStringLiteral("take_issues"), 0},
                               {QStringLiteral("asset_issues"), 0},
                               {QStringLiteral("orphaned_files_count"), 0},
                               {QStringLiteral("has_any_issues"), false}}));
    // Two shots with three takes each: the base image, the video and the companion image.
    EXPECT_EQ(record_of(result, QStringLiteral("takes")).at(QStringLiteral("valid_count")), Value(6));
    ASSERT_EQ(complete.size(), 1);
    // Listeners of the signal get the same value as the caller.
    EXPECT_EQ(complete.first().first().value<Value>(), result);
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join('\n').toStdString();
}

TEST(RoutingAnalyzer, TakesStoredWithBackslashesNameTheirFilesInEveryCheck)
{
    Project p(2);
    // Only the rows change; the files stay where they are. A check that used the stored text
    // unconverted would report the takes as missing or their files as orphaned.
    p.sql(QStringLiteral("UPDATE takes SET file_path = REPLACE(file_path, '/', '\\')"));
    const Value result = RoutingAnalyzer(p.path()).analyze_routing();
    ASSERT_TRUE(result.is_record());
    EXPECT_EQ(field_texts(record_of(result, QStringLiteral("takes")).at(QStringLiteral("connections")),
                          QStringLiteral("status")),
              QStringList(6, QStringLiteral("valid")));
    EXPECT_EQ(field_texts(record_of(result, QStringLiteral("shots")).at(QStringLiteral("connections")),
                          QStringLiteral("status")),
              QStringList(2, QStringLiteral("valid")));
    EXPECT_TRUE(result.as_record().at(QStringLiteral("orphaned_files")).as_list().empty());
}

TEST(RoutingAnalyzer, TheChecksOfOneRunGiveWhatEachCheckGivesAlone)
{
    // A run lists each folder once and reads the stored paths once for all its checks; each check
    // called alone does all of it itself.
    Project p(3);
    add_one_asset_per_type(p);
    const QString first = QString::number(p.ids().at(0));
    const QString second = QString::number(p.ids().at(1));
    const QString third = QString::number(p.ids().at(2));
    // Neither file has a take of this shot. stray_b.mp4 is named further down by a take of shot
    // 777, stray_a.png by nothing.
    p.write(QStringLiteral("media/%1/stray_a.png").arg(first)); // two files too many in one folder
    p.write(QStringLiteral("media/%1/stray_b.mp4").arg(first));
    p.write(QStringLiteral("media/%1/sketch.png").arg(second)); // a file an asset names, no take
    p.add_asset(QStringLiteral("asset_0009"), QStringLiteral("Sketch"), QStringLiteral("other"),
                QStringLiteral("media/%1/sketch.png").arg(second));
    p.write(QStringLiteral("media/%1/thumbnails/t.png").arg(third));
    p.write(QStringLiteral("media/%1/video_07.png").arg(third)); // a companion image without its video
    p.write(QStringLiteral("media/99/lost.png"));                // a folder without its shot
    // A folder with neither a row nor a file in it, to give the folder checks something to judge.
    p.mkdir(QStringLiteral("media/characters/Ghost"));
    // Only the base images get backslashes, so one run meets both spellings.
    p.sql(QStringLiteral("UPDATE takes SET file_path = REPLACE(file_path, '/', '\\') WHERE take_type = 'base_image'"));
    // A reference counts whichever shot its row belongs to, which keeps stray_b.mp4 out of the
    // orphans below.
    p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                         "('stray', 777, 'base_image', 'media/%1/stray_b.mp4')")
              .arg(first));
    // A different object from the one that runs, so that nothing the run keeps can help the single
    // checks.
    const RoutingAnalyzer analyzer(p.path());
    const Value run = RoutingAnalyzer(p.path()).analyze_routing();
    ASSERT_TRUE(run.is_record());
    const Record& record = run.as_record();
    EXPECT_EQ(record.at(QStringLiteral("shots")), Value(analyzer.analyze_shots_routing()));
    EXPECT_EQ(record.at(QStringLiteral("takes")), Value(analyzer.analyze_takes_routing()));
    EXPECT_EQ(record.at(QStringLiteral("assets")), Value(analyzer.analyze_assets_routing()));
    EXPECT_EQ(record.at(QStringLiteral("orphaned_files")), Value(analyzer.find_orphaned_files()));
    EXPECT_EQ(record.at(QStringLiteral("orphaned_asset_folders")), Value(analyzer.find_orphaned_asset_folders()));
    EXPECT_EQ(record.at(QStringLiteral("empty_folders")), Value(analyzer.find_empty_folders()));
    // What the run found, to be sure the comparison compares something.
    QStringList orphans = field_texts(record.at(QStringLiteral("orphaned_files")), QStringLiteral("file_path"));
    orphans.sort();
    // sketch.png is absent because an asset names it, and t.png because it lies in a thumbnails
    // folder. video_07.png is present because there is no video_07.mp4 to excuse it.
    EXPECT_EQ(orphans,
              (QStringList{QStringLiteral("media/%1/stray_a.png").arg(first),
                           QStringLiteral("media/%1/video_07.png").arg(third), QStringLiteral("media/99/lost.png")}));
    // Here the two checks differ on purpose: sketch.png is referenced for the file check, but for
    // a shot only takes count, so the second shot still reports orphaned files.
    EXPECT_EQ(
        health_testing::entry_where(record.at(QStringLiteral("shots")).as_record().at(QStringLiteral("connections")),
                                    QStringLiteral("shot_id"), Value(p.ids().at(1)))
            .at(QStringLiteral("status")),
        Value("orphaned_files"));
}

TEST(RoutingAnalyzer, WithoutATakeTypeColumnTheShotFoldersAreStillJudgedAndOnlyTheTakeCheckFails)
{
    Project p(2);
    p.write(QStringLiteral("media/%1/stray.png").arg(p.ids().at(0)));
    // The index has to go first, as SQLite refuses to drop a column that is indexed.
    p.sql(QStringLiteral("DROP INDEX idx_takes_type; ALTER TABLE takes DROP COLUMN take_type"));
    DiagnosticCapture diagnostics;
    const Value run = RoutingAnalyzer(p.path()).analyze_routing();
    ASSERT_TRUE(run.is_record());
    EXPECT_EQ(field_texts(record_of(run, QStringLiteral("shots")).at(QStringLiteral("connections")),
                          QStringLiteral("status")),
              (QStringList{"orphaned_files", "valid"}));
    // The failed check leaves a section with empty connections, and the run goes on to return a
    // record.
    EXPECT_TRUE(record_of(run, QStringLiteral("takes")).at(QStringLiteral("connections")).as_list().empty());
    // Exactly one line: no other check may depend on the dropped column.
    EXPECT_EQ(diagnostics.lines(), QStringList{"Error analyzing takes routing: no such column: t.take_type"});
}

TEST(RoutingAnalyzer, TheSummaryAddsUpTheCategoriesAndTheListsCountOnlyAsIssues)
{
    // The first fields are the input; asset_issues and has_any_issues are the expected output.
    struct Case
    {
        const char* name;
        Record shots, takes, assets;
        int orphaned_files, orphaned_folders, empty_folders;
        qint64 asset_issues;
        bool has_any_issues;
    };
    // In the second case 2 missing and 1 orphaned asset add up to 3 asset issues. The folder lists
    // have no count of their own in the summary: one orphaned or empty folder leaves asset_issues
    // at 0 and only turns has_any_issues to true.
    const Case cases[] = {
        {"clean", category(3, 3, 0), category(9, 9, 0), category(2, 2, 0, 0), 0, 0, 0, 0, false},
        {"two missing asset files and one orphaned asset", category(3, 3, 0), category(9, 9, 0), category(5, 2, 2, 1),
         0, 0, 0, 3, true},
        {"an orphaned asset folder only", category(3, 3, 0), category(9, 9, 0), category(2, 2, 0, 0), 0, 1, 0, 0, true},
        {"an empty folder only", category(3, 3, 0), category(9, 9, 0), category(2, 2, 0, 0), 0, 0, 1, 0, true},
        {"an orphaned file", category(3, 3, 0), category(9, 9, 0), category(2, 2, 0, 0), 2, 0, 0, 0, true},
        {"a missing take", category(3, 3, 0), category(9, 8, 1), category(2, 2, 0, 0), 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record results{{QStringLiteral("shots"), c.shots},
                             {QStringLiteral("takes"), c.takes},
                             {QStringLiteral("assets"), c.assets},
                             {QStringLiteral("orphaned_files"), entries(c.orphaned_files)},
                             {QStringLiteral("orphaned_asset_folders"), entries(c.orphaned_folders)},
                             {QStringLiteral("empty_folders"), entries(c.empty_folders)},
                             {QStringLiteral("summary"), Record{}}};
        const Record summary = RoutingAnalyzer::generate_summary(results);
        EXPECT_EQ(summary.keys(), (QStringList{"total_shots", "valid_shots", "shot_issues", "take_issues",
                                               "asset_issues", "orphaned_files_count", "has_any_issues"}));
        EXPECT_EQ(summary.at(QStringLiteral("asset_issues")), Value(c.asset_issues));
        EXPECT_EQ(summary.at(QStringLiteral("orphaned_files_count")), Value(c.orphaned_files));
        EXPECT_EQ(summary.at(QStringLiteral("take_issues")), Value(c.takes.at(QStringLiteral("missing_count"))));
        EXPECT_EQ(summary.at(QStringLiteral("has_any_issues")), Value(c.has_any_issues));
    }
    // A check value without a key the summary reads is a failure.
    Record broken{{QStringLiteral("shots"), Record{}}};
    // Absent counts throw instead of being read as 0, so an incomplete result cannot pass for a
    // project without issues.
    EXPECT_THROW(RoutingAnalyzer::generate_summary(broken), std::out_of_range);
}

TEST(RoutingAnalyzer, ProgressGoesToTheCallbackOrElseToItsOwnSignal)
{
    Project p(1);
    // QSignalSpy keeps the arguments of each emission as a list of QVariant. The callback below
    // records in the same shape, so one expectation serves both ways.
    const QList<QList<QVariant>> expected{{0, 7}, {1, 7}, {7, 7}};
    {
        RoutingAnalyzer analyzer(p.path());
        QSignalSpy progress(&analyzer, &RoutingAnalyzer::analysis_progress);
        QList<QList<QVariant>> heard;
        ASSERT_TRUE(analyzer.analyze_routing([&](int current, int total) {
                                heard.append({current, total});
                            })
                        .is_record());
        EXPECT_EQ(heard, expected);
        // The callback replaces the signal: whoever passes one leaves the listeners of
        // analysis_progress without news of that run.
        EXPECT_TRUE(progress.isEmpty());
    }
    RoutingAnalyzer analyzer(p.path());
    QSignalSpy progress(&analyzer, &RoutingAnalyzer::analysis_progress);
    ASSERT_TRUE(analyzer.analyze_routing().is_record());
    EXPECT_EQ(QList<QList<QVariant>>(progress.begin(), progress.end()), expected);
}

TEST(RoutingAnalyzer, WithoutADatabaseTheRunCompletesWithEmptyCategoriesAndCreatesNoFile)
{
    Project p(2);
    QFile::remove(p.db());
    DiagnosticCapture diagnostics;
    RoutingAnalyzer analyzer(p.path());
    QSignalSpy progress(&analyzer, &RoutingAnalyzer::analysis_progress);
    const Value result = analyzer.analyze_routing();
    ASSERT_TRUE(result.is_record());
    // The same three reports as in a run with a database, so a progress display still reaches its
    // end.
    EXPECT_EQ(progress.size(), 3);
    for (const char* key : {"shots", "takes"}) {
        SCOPED_TRACE(key);
        const Record section = record_of(result, QLatin1String(key));
        EXPECT_TRUE(section.at(QStringLiteral("connections")).as_list().empty());
        EXPECT_EQ(section.at(QStringLiteral("total_count")), Value(0));
        EXPECT_EQ(section.at(QStringLiteral("missing_count")), Value(0));
    }
    // SQLite by default creates a missing file when it opens it, so a check that opened the
    // database without looking first would leave an empty one behind.
    EXPECT_FALSE(QFile::exists(p.db()));
    EXPECT_TRUE(
        diagnostics.lines().contains(QStringLiteral("Database does not exist, cannot check for orphaned assets")));
}

TEST(RoutingAnalyzer, AFailureOutsideTheChecksEndsTheRunWithoutAResult)
{
    Project p(1);
    DiagnosticCapture diagnostics;
    RoutingAnalyzer analyzer(p.path());
    QSignalSpy complete(&analyzer, &RoutingAnalyzer::analysis_complete);
    QSignalSpy error(&analyzer, &RoutingAnalyzer::analysis_error);
    QList<int> heard;
    // A callback that throws is a way to fail between the checks, where no single check can absorb
    // the error into an empty section.
    const Value result = analyzer.analyze_routing([&](int current, int) {
        heard << current;
        if (current == 1) {
            throw std::runtime_error("the summary could not be made");
        }
    });
    EXPECT_TRUE(result.is_none());
    // The final report is never made, so a listener must take the end of such a run from
    // analysis_error and not from the progress.
    EXPECT_EQ(heard, (QList<int>{0, 1}));
    EXPECT_TRUE(complete.isEmpty());
    ASSERT_EQ(error.size(), 1);
    // The text of the exception follows a fixed prefix, and signal and log carry the same message.
    EXPECT_EQ(error.first().first().toString(), QStringLiteral("Analysis failed: the summary could not be made"));
    EXPECT_TRUE(diagnostics.lines().contains(QStringLiteral("Analysis failed: the summary could not be made")));
}

TEST(RoutingAnalyzer, ACancelledRunStopsItsWalksAndGivesNoResult)
{
    Project p(3);
    RoutingAnalyzer analyzer(p.path());
    QSignalSpy complete(&analyzer, &RoutingAnalyzer::analysis_complete);
    int asked = 0;
    // Counts the questions and answers yes from the first one on.
    const Value result = analyzer.analyze_routing({}, [&] { return ++asked > 0; });
    EXPECT_TRUE(result.is_none());
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(complete.isEmpty());
    // The check is the run's only: the next run without one completes.
    EXPECT_TRUE(analyzer.analyze_routing().is_record());
}

// The run asks its cancel check at every file of the media walks, not only at every folder: a stop
// never waits for a folder of many files, and a yes ends the walk at that question.
TEST(RoutingAnalyzer, ARunAsksItsCancelCheckAtEveryFileAndStopsAtTheFirstYes)
{
    // Large enough that questions asked per file far outnumber the folders of a project with one
    // shot.
    constexpr int FILES = 40;
    Project p(1);
    for (int i = 0; i < FILES; ++i) {
        p.write(QStringLiteral("media/%1/stray_%2.png").arg(p.ids().front()).arg(i), 1);
    }
    int asked = 0;
    // The counter never drops below 0, so this run is not cancelled and only measures how often it
    // asks: at least 80 times for 40 files.
    EXPECT_TRUE(RoutingAnalyzer(p.path()).analyze_routing({}, [&] { return ++asked < 0; }).is_record());
    // The orphaned file check meets every stray file twice: as the walk lists it and as it is judged.
    EXPECT_GE(asked, 2 * FILES);
    // 40 and 60 both lie below those 80 questions, so the stop comes while files are still being
    // walked.
    for (const int stop_at : {FILES, FILES + FILES / 2}) {
        SCOPED_TRACE(stop_at);
        int calls = 0;
        // The answer stays yes once the limit is reached, since the run asks again after the walk
        // and a no there would let it go on. That makes 41 and 61 calls.
        EXPECT_TRUE(RoutingAnalyzer(p.path()).analyze_routing({}, [&] { return ++calls >= stop_at; }).is_none());
        // The check that said yes ends its walk; the run asks once more before its next step.
        EXPECT_EQ(calls, stop_at + 1);
    }
}

TEST(RoutingAnalyzer, ARunStoppedBeforeAStepSkipsItAndEveryStepAfterIt)
{
    // Without a database each step says so; a stopped run runs none of them.
    Project p(2);
    // The missing database serves as a telltale: a step that ran in spite of the stop would leave
    // a line in the capture.
    QFile::remove(p.db());
    DiagnosticCapture diagnostics;
    const Value result = RoutingAnalyzer(p.path()).analyze_routing({}, [] { return true; });
    EXPECT_TRUE(result.is_none());
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(RoutingAnalyzer, AProjectReachedThroughASymbolicLinkIsAnalysedLikeItsFolder)
{
    Project p(2);
    add_one_asset_per_type(p);
    // The link lives in a directory of its own, outside the project, so the walk cannot meet it.
    QTemporaryDir links;
    const QString link = QDir(links.path()).filePath(QStringLiteral("project"));
    ASSERT_TRUE(QFile::link(p.path(), link));
    // The analyzer gets the path of the link. If resolved paths were compared with unresolved
    // ones, referenced files would appear as orphans.
    const Value result = RoutingAnalyzer(link).analyze_routing();
    ASSERT_TRUE(result.is_record());
    EXPECT_EQ(record_of(result, QStringLiteral("summary")).at(QStringLiteral("has_any_issues")), Value(false));
    EXPECT_EQ(record_of(result, QStringLiteral("shots")).at(QStringLiteral("valid_count")), Value(2));
    EXPECT_TRUE(result.as_record().at(QStringLiteral("orphaned_files")).as_list().empty());
}

namespace
{

// Runs an analysis on a pool thread and tells whether its warnings reached the project log of a
// logger that the run created.
bool first_logger_on_the_pool_thread_writes_the_warnings()
{
    Project p(1);
    // Ghost holds a file but has no asset row, and Empty holds nothing, so each gives a different
    // warning.
    p.write(QStringLiteral("media/characters/Ghost/ghost.png"), 3);
    p.mkdir(QStringLiteral("media/locations/Empty"));
    // Lines from the set-up must not be mistaken for those of the run.
    QFile::remove(p.file(QStringLiteral("logs/project_log.log")));
    QThreadPool pool;
    QObject context;
    bool done = false;
    // The path is copied into the task, which runs on another thread.
    auto worker = std::make_unique<health::Worker>([path = p.path()](const core::CancelCheck& cancelled) {
        return RoutingAnalyzer(path).analyze_routing({}, cancelled);
    });
    // Connected before the start, so that a fast result is not lost. With context as receiver the
    // lambda runs on this thread, the same one that reads done, so the flag needs no lock.
    QObject::connect(worker->worker_signals(), &health::WorkerSignals::result, &context, [&done] { done = true; });
    health::Worker::start(std::move(worker), &pool, &context);
    // A run without a result within two minutes counts as a failure and does not hang the test.
    if (!testing_support::wait_until([&] { return done; }, 120000)) {
        return false;
    }
    const QStringList lines = p.log_lines();
    const auto has = [&](const char* tail) {
        // Only the end of a line is compared, as what precedes the level is of no interest here.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.endsWith(QString::fromUtf8(tail)); });
    };
    // The logger is asked for last. An earlier call on this thread could create it here, and the
    // test depends on the pool thread being first.
    return has("[WARNING] ZEPRA.ProjectLogger.RoutingMatrix: Orphaned asset folder detected: characters/Ghost") &&
           has("[WARNING] ZEPRA.ProjectLogger.RoutingMatrix: Orphaned empty folder detected: locations/Empty") &&
           core::get_project_logger().project_path == p.path();
}

} // namespace

// The project logger may be created first by the analysis on the Routing page's pool thread. The
// process-wide logger must not exist yet, so the run happens in a fresh process.
TEST(RoutingAnalyzerDeathTest, TheProjectLoggerCreatedFirstOnThePoolThreadWritesTheWarnings)
{
    // In this style the test program is started anew for the child, whereas a plain fork would
    // inherit a logger that earlier tests had created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The answer travels as the exit code, 0 for true, because the child shares no variables with
    // the parent.
    EXPECT_EXIT(std::exit(first_logger_on_the_pool_thread_writes_the_warnings() ? 0 : 1), testing::ExitedWithCode(0),
                "");
}
