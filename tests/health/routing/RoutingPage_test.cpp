/*
 * Tests the page as a whole: the analysis run it starts as soon as it is built, what the window
 * shows while the run goes, and what it shows and keeps afterwards. Many tests replace the
 * analysis with a function of their own that returns, throws or waits on command, and then read
 * the tree, status bar and search box; the last ones analyse real project folders. A test has to
 * wait for the run before it reads a result, because the run goes on beside the window.
 */
#include "health/routing/LightweightRoutingMatrix.h"

#include "core/base/thread_priority.h"
#include "tests/cleanup/step_hold.h"
#include "tests/health/health_fixture.h"
#include "tests/health/routing/routing_fixture.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using health::LightweightRoutingMatrix;
using health::List;
using health::Record;
using health::Value;
using namespace routing_testing;

namespace
{

Value shot(qint64 id, const char* status)
{
    return Value(Record{{QStringLiteral("shot_id"), id}, {QStringLiteral("status"), status}});
}

Value take(qint64 shot_id, const char* status)
{
    return Value(Record{{QStringLiteral("shot_id"), shot_id}, {QStringLiteral("status"), status}});
}

// What the page's next runs do, changed by the test between runs.
struct Runs
{
    // A plain function object that the run reads once it is released, so it may be replaced only
    // while no run is going. The flags below are atomic because they are meant for use during a
    // run.
    std::function<Value()> next;
    std::atomic_bool release{true};
    std::atomic_bool saw_cancel{false};
};

// The run holds the shared state by its own pointer, so the state lives on if a run outlasts the
// page. The project path need not exist, as the analyzer is left unused.
std::unique_ptr<LightweightRoutingMatrix> page_of(const std::shared_ptr<Runs>& runs)
{
    return std::make_unique<LightweightRoutingMatrix>(
        QStringLiteral("/nonexistent/project"), nullptr,
        [runs](health::RoutingAnalyzer&, const core::CancelCheck& cancelled) {
            // Checks for a cancel between naps of one millisecond, so that a held run ends once it
            // is cancelled even if release is never set. The empty Value it returns then stands
            // for no result.
            while (!runs->release.load()) {
                if (core::is_cancelled(cancelled)) {
                    runs->saw_cancel = true;
                    return Value();
                }
                QThread::msleep(1);
            }
            return runs->next();
        });
}

} // namespace

TEST(RoutingPage, WhileARunIsGoingItShowsOnlyThePlaceholderAndKeepsItsControlsDisabled)
{
    auto runs = std::make_shared<Runs>();
    // Set before the page is built, because building it starts the run; otherwise the placeholder
    // could be gone before it is read.
    runs->release = false;
    runs->next = [] { return make_result({}); };
    const auto page = page_of(runs);
    QTreeWidget* tree = page->tree_widget();
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Item"));
    EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("Details"));
    EXPECT_EQ(tree->header()->sectionResizeMode(2), QHeaderView::Stretch);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* placeholder = tree->topLevelItem(0);
    EXPECT_EQ(row_texts(placeholder), (QStringList{"Analyzing database connections...", "⏳", "Please wait..."}));
    EXPECT_TRUE(placeholder->isDisabled());
    EXPECT_FALSE(health::node_of(placeholder));
    EXPECT_EQ(page->status_bar()->currentMessage(), QStringLiteral("Analyzing database-to-file connections..."));
    EXPECT_FALSE(page->refresh_button()->isEnabled());
    EXPECT_FALSE(page->search_box()->isEnabled());
    EXPECT_EQ(page->search_box()->placeholderText(), QStringLiteral("Search shots, assets, or files..."));
    EXPECT_TRUE(page->analyzer());
    runs->release = true;
    ASSERT_TRUE(wait_for_run(*page));
    EXPECT_TRUE(root_row(*page));
    EXPECT_TRUE(page->search_box()->isEnabled());
    // The progress slot's text, though no run reports progress.
    page->on_analysis_progress(3, 7);
    EXPECT_EQ(page->status_bar()->currentMessage(), QStringLiteral("Analyzing... 3/7"));
}

TEST(RoutingPage, TheCompletionLineSumsTheCategoriesAsTheTreeCountsThem)
{
    ResultParts parts;
    parts.shots = {shot(1, "valid"), shot(2, "missing"), shot(3, "orphaned_files")};
    parts.takes = {take(1, "valid"), take(1, "valid"), take(2, "missing")};
    parts.assets = {Value(Record{{QStringLiteral("status"), "valid"}}),
                    Value(Record{{QStringLiteral("status"), "missing"}}),
                    Value(Record{{QStringLiteral("status"), "orphaned"}})};
    parts.orphaned_files = {Value(Record{}), Value(Record{})};
    parts.orphaned_asset_folders = {Value(Record{{QStringLiteral("parent_dir"), "other"}})};
    parts.empty_folders = {Value(Record{}), Value(Record{})};
    // The 4 valid ones are shot 1, its two takes and the first asset.
    const auto page = page_with(make_result(parts));
    // 9 connections (3 shots, 3 takes, 3 assets); 4 valid; 3 missing (a shot folder, a take file and
    // an asset file; the folder with a file too many is not missing); 4 orphaned (an orphaned asset,
    // the orphaned asset folder and two files); 2 empty folders.
    EXPECT_EQ(page->status_bar()->currentMessage(),
              QStringLiteral("Analysis complete: 9 connections, 4 valid, 3 missing, 4 orphaned, 2 empty folders"));
    // The assets section counts 2 orphaned ones, the asset and the folder, which with the two
    // loose files make the 4 of the status line.
    EXPECT_EQ(health::int_entry(record_entry(page->analysis_results(), QStringLiteral("assets")),
                                QStringLiteral("orphaned_count")),
              2);
}

TEST(RoutingPage, TheOrphanedFilesMarksGoIntoTheKeptResult)
{
    ResultParts parts;
    // Shots 3 and 5 have the status that marks their takes. Shot 4 is "orphaned", a different
    // status, and leaves its take unmarked; shot 6 has no take.
    parts.shots = {shot(3, "orphaned_files"), shot(4, "orphaned"), shot(5, "orphaned_files"), shot(6, "missing")};
    parts.takes = {take(3, "valid"), take(4, "valid"), take(5, "missing")};
    const Value result = make_result(parts);
    const auto page = page_with(result);
    EXPECT_EQ(page->analysis_results(), result);
    // Read from the test's own result, not through the page, so the marks must have reached the
    // records that both refer to.
    const Value takes = record_entry(result, QStringLiteral("takes"));
    EXPECT_EQ(takes.as_record().get(QStringLiteral("shots_with_orphaned_files")), Value(2));
    const List& items = takes.as_record().at(QStringLiteral("connections")).as_list();
    EXPECT_EQ(items[0].as_record().get(QStringLiteral("has_orphaned_files")), Value(true));
    // An unmarked take has no such key at all, rather than one set to false, so readers must allow
    // for its absence.
    EXPECT_FALSE(items[1].as_record().contains(QStringLiteral("has_orphaned_files")));
    EXPECT_EQ(items[2].as_record().get(QStringLiteral("has_orphaned_files")), Value(true));
    EXPECT_EQ(page->takes_data(), takes);

    const Value plain = make_result({});
    const auto other = page_with(plain);
    // The count is written even when there is nothing to mark, as 0 and not as a missing entry.
    EXPECT_EQ(record_entry(plain, QStringLiteral("takes")).as_record().get(QStringLiteral("shots_with_orphaned_files")),
              Value(0));
}

TEST(RoutingPage, AFailedRunAndARunWithoutAResultShowTheErrorRowAndKeepTheSearchText)
{
    auto runs = std::make_shared<Runs>();
    runs->next = [] { return make_result({}); };
    const auto page = page_of(runs);
    ASSERT_TRUE(wait_for_run(*page));
    // Three ways to fail: the run throws, the run gives an empty value, or a value comes back but
    // the tree cannot be built from it. A throw leaves two diagnostic lines, one from the worker
    // and one for the failed analysis; the others leave just the second kind.
    const struct
    {
        const char* name;
        std::function<Value()> run;
        QString message;
        QStringList diagnostics;
    } cases[] = {
        {"a thrown failure",
         []() -> Value { throw std::runtime_error("database disk image is malformed"); },
         QStringLiteral("database disk image is malformed"),
         {"Worker error: database disk image is malformed",
          "Routing matrix analysis failed: database disk image is malformed"}},
        {"no result",
         [] { return Value(); },
         LightweightRoutingMatrix::NO_RESULT_TEXT,
         {QStringLiteral("Routing matrix analysis failed: ") + LightweightRoutingMatrix::NO_RESULT_TEXT}},
        {"a result the tree cannot show",
         [] {
             return Value(Record{{QStringLiteral("shots"), Value(Record{})}});
         },
         QStringLiteral("Error building the routing tree: no entry 'summary'"),
         {"Routing matrix analysis failed: Error building the routing tree: no entry 'summary'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the refresh for two reasons: the text must survive the failure, and the error
        // row, which does not contain "intro", must not be hidden by the search.
        page->search_box()->setText(QStringLiteral("intro"));
        runs->next = c.run;
        // Made anew for each case and before the click, so it holds this run's lines and nothing
        // from the case before.
        health_testing::DiagnosticCapture diagnostics;
        page->refresh_button()->click();
        ASSERT_TRUE(wait_for_run(*page));
        QTreeWidget* tree = page->tree_widget();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* row = tree->topLevelItem(0);
        EXPECT_EQ(row_texts(row), (QStringList{"Analysis Failed", "❌", c.message}));
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(row->foreground(column).color(), QColor("#C62828"));
        }
        // Unlike the placeholder, the error row stays enabled, though it too carries no node.
        EXPECT_FALSE(row->isDisabled());
        EXPECT_FALSE(health::node_of(row));
        EXPECT_FALSE(row->isHidden());
        EXPECT_EQ(page->status_bar()->currentMessage(), QStringLiteral("Error: ") + c.message);
        EXPECT_TRUE(page->search_box()->isEnabled());
        EXPECT_EQ(page->search_box()->text(), QStringLiteral("intro"));
        EXPECT_EQ(diagnostics.lines(), c.diagnostics);
    }
    // The next completed run empties the search box and shows the whole new tree.
    runs->next = [] { return make_result({}); };
    page->refresh_button()->click();
    ASSERT_TRUE(wait_for_run(*page));
    EXPECT_TRUE(page->search_box()->text().isEmpty());
    ASSERT_TRUE(root_row(*page));
    EXPECT_FALSE(root_row(*page)->isHidden());
}

TEST(RoutingPage, RefreshEmptiesTheTreeAtOnceAndStartsANewAnalyzer)
{
    auto runs = std::make_shared<Runs>();
    runs->next = [] { return make_result({}); };
    const auto page = page_of(runs);
    ASSERT_TRUE(wait_for_run(*page));
    const health::RoutingAnalyzer* first = page->analyzer();
    // Holds the second run back, so that the placeholder can be seen before a result replaces it.
    runs->release = false;
    page->refresh_button()->click();
    EXPECT_NE(page->analyzer(), first);
    ASSERT_EQ(page->tree_widget()->topLevelItemCount(), 1);
    EXPECT_EQ(page->tree_widget()->topLevelItem(0)->text(0), QStringLiteral("Analyzing database connections..."));
    runs->release = true;
    EXPECT_TRUE(wait_for_run(*page));
}

// The window's close (stop_before_unlock) or the page's end while a run is held inside a step of
// its analysis, as a run below the window's priority is on a busy machine: neither waits for the
// run. The run goes on past its cancel check into the checks that log warnings; nothing of it
// reaches the page, and none of its warnings the project log. It ran below the window's priority.
TEST(RoutingPage, StoppingOrEndingThePageDuringARunWaitsForNoneOfItAndNothingOfItIsShownOrLogged)
{
    for (const bool end_the_page : {false, true}) {
        SCOPED_TRACE(end_the_page ? "the page's end" : "the window's close");
        health_testing::Project p(1);
        p.mkdir(QStringLiteral("media/characters/Ghost")); // an orphaned, empty asset folder: two warnings
        // Shared and captured by value, because the run goes on after the page is destroyed and
        // still needs both.
        auto hold = std::make_shared<step_hold_testing::StepHold>();
        auto ended = std::make_shared<std::atomic_bool>(false);
        auto page = std::make_unique<LightweightRoutingMatrix>(
            p.path(), nullptr, [hold, ended](health::RoutingAnalyzer& analyzer, const core::CancelCheck&) {
                hold->enter();
                analyzer.find_orphaned_asset_folders();
                analyzer.find_empty_folders();
                *ended = true;
                return make_result({});
            });
        ASSERT_TRUE(testing_support::wait_until([&] { return hold->inside() == 1; }, 60000));
        // Taken while the run is held, so a log line or status that differs later must come from
        // the stop or from the run's remaining steps.
        const QStringList logged = p.log_lines();
        const QString status = page->status_bar()->currentMessage();

        if (end_the_page) {
            page.reset();
        } else {
            page->stop_before_unlock();
        }
        // The hold is released after this check, so a count of 1 shows that the stop came back
        // with the run still inside.
        EXPECT_EQ(hold->inside(), 1) << "the stop waited for the run";
        hold->release();
        // The flag is set after both folder checks have returned, so a warning they let into the
        // log would be there by now.
        ASSERT_TRUE(testing_support::wait_until([&] { return ended->load(); }, 60000));
        // Lets through whatever the run has posted to the window's thread; without this a late
        // result could go unnoticed by the checks below. The second round takes what the first one
        // posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(p.log_lines(), logged);
        if (page) {
            EXPECT_EQ(page->status_bar()->currentMessage(), status);
            ASSERT_EQ(page->tree_widget()->topLevelItemCount(), 1);
            EXPECT_EQ(page->tree_widget()->topLevelItem(0)->text(0),
                      QStringLiteral("Analyzing database connections..."));
        }
        for (const std::optional<int>& nice : hold->nices()) {
            EXPECT_EQ(nice, core::background_nice());
        }
    }
}

TEST(RoutingPage, ARealAnalysisOfAProjectShowsItsTreeAndItsCounts)
{
    health_testing::Project p(2);
    // The changes to the project come before the page, which begins its analysis when built.
    p.remove(QStringLiteral("media/2/video_01.mp4"));
    p.write(QStringLiteral("media/1/stray.png"));
    p.mkdir(QStringLiteral("media/characters/Ghost"));
    health::LightweightRoutingMatrix page(p.path());
    ASSERT_TRUE(wait_for_run(page));
    QTreeWidgetItem* root = root_row(page);
    ASSERT_TRUE(root);
    // The assets category shows an error although it holds no asset, so its status cannot be read
    // from its total. In the status line Ghost counts twice, as an orphaned folder and as an empty
    // one, and the 6 valid include shot 2, whose folder is there although its video is not.
    EXPECT_EQ(child_names(root),
              (QStringList{"❌ 🎬 shots (2 total)", "❌ 📦 assets (0 total)", "❌ ⚠️ orphaned asset folders (1)",
                           "❌ ⚠️ orphaned files (1)"}));
    // 2 shots + 6 takes; 1 valid shot and 5 valid takes; a missing take (the shot with a stray file
    // is not missing); an orphaned folder and a stray file; empty folders: Ghost, locations and other.
    EXPECT_EQ(page.status_bar()->currentMessage(),
              QStringLiteral("Analysis complete: 8 connections, 6 valid, 1 missing, 2 orphaned, 3 empty folders"));
}

TEST(RoutingPage, TheShotsSummaryOfARealAnalysisAgreesWithTheRowsItShows)
{
    // Shot 1 holds a file that no take names, shot 2 misses its video, shot 3 is sound.
    health_testing::Project p(3);
    p.write(QStringLiteral("media/1/stray.png"));
    p.remove(QStringLiteral("media/2/video_01.mp4"));
    health::LightweightRoutingMatrix page(p.path());
    ASSERT_TRUE(wait_for_run(page));
    QTreeWidgetItem* shots = root_row(page)->child(0);
    // Each shot falls under one heading: 1 + 0 + 1 + 1 = 3. Shot 2 is not missing, as its folder
    // exists, but it is not healthy either, which matches the two error rows below.
    EXPECT_EQ(shots->text(2), QStringLiteral("1 healthy | 0 missing | 1 with orphaned files | 1 missing takes"));
    shots->setExpanded(true);
    EXPECT_EQ(child_names(shots), (QStringList{"❌ 🎬 Shot 1 (1)", "❌ 🎬 Shot 2 (2)", "✅ 🎬 Shot 3 (3)"}));
}
