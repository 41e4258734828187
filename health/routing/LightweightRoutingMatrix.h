#pragma once

#include "health/analysis/RoutingAnalyzer.h"
#include "health/analysis/project_log_gate.h"
#include "health/analysis/routing_record.h"
#include "health/routing/RoutingItem.h"

#include "core/base/background_task.h"
#include "core/base/cancel_check.h"
#include "core/base/delay.h"
#include "ui/pages/ProjectPage.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QThreadPool;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace health
{

// How long the walk of expand_category_children waits before it opens the tree to depth 2.
inline constinit core::Delay EXPAND_TO_DEPTH_DELAY{std::chrono::milliseconds(200)};

// The main window's "Routing" page: a read-only tree of the media-link health analysis of the open
// project. The page runs the analysis as one task when it is built and whenever Refresh is pressed, shows a placeholder
// row meanwhile, and turns the result into a tree under a "shots.db" root: the shots and assets categories get their
// detail rows when first opened, errors rise to their category, a double-click shows an "Item Details" box and the
// search field narrows the tree. It never writes to the project.
//
// GUI thread only, but for the analysis, which fills the page below the window's priority on the
// process-wide lane ANALYSIS_LANE and reaches the page only through the shared background-work
// facility: a run's result is dropped once the page is gone or a newer run started. A run owns
// what it uses (its analyzer and the analysis function), never the page. The window's close
// (stop_before_unlock) and the page's end wait for no run: they cancel the running one, which
// stops at its next folder, file or row on its own, and close the page's project log gate, so that
// none of its warnings reaches the project log afterwards. A project page without abilities of
// its own.
class LightweightRoutingMatrix final : public ui::ProjectPage
{
    Q_OBJECT
public:
    // The lane of the health analyses of every Routing page (core::background_lane()).
    static constexpr const char* ANALYSIS_LANE = "routing analysis";
    static constexpr int ANALYSIS_LANE_THREADS = 2;

    // What a run calls on the pool thread (the analyzer's analyze_routing by default).
    using AnalysisFunction = std::function<Value(RoutingAnalyzer& analyzer, const core::CancelCheck& cancelled)>;

    // The error text of a run that ended without a result.
    static inline const QString NO_RESULT_TEXT = QStringLiteral("The analysis ended without a result");

    // Builds the page and starts the first analysis run before it returns.
    explicit LightweightRoutingMatrix(const QString& project_path, QWidget* parent = nullptr,
                                      AnalysisFunction analysis = {});
    ~LightweightRoutingMatrix() override;
    Q_DISABLE_COPY_MOVE(LightweightRoutingMatrix)

    const QString& project_path() const { return m_project_path; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QLineEdit* search_box() const { return m_search_box; }
    QTreeWidget* tree_widget() const { return m_tree_widget; }
    QStatusBar* status_bar() const { return m_status_bar; }
    // The analyzer of the latest run; null before the first.
    RoutingAnalyzer* analyzer() const { return m_analyzer.get(); }
    // The lane the runs go to (shared by every Routing page).
    static QThreadPool* thread_pool();
    // The latest result handed to the completion handler (the same record, with the page's marks);
    // no value before the first.
    const Value& analysis_results() const { return m_analysis_results; }
    // The takes section of the latest result, read by the shot details loading.
    const Value& takes_data() const { return m_takes_data; }

    // The window is closing: a running analysis is cancelled (it stops at its next check), no
    // result of it reaches the page and none of its warnings the project log. Waits for no run.
    void stop_before_unlock() override;

    // Rows: the node's row as the last child of `parent` (the tree's invisible root for a
    // top-level row), with the rows of its whole subtree beneath it.
    void add_routing_item_to_tree(const RoutingNode& routing_item, QTreeWidgetItem* parent);
    // The tree of a completed analysis (the tree was cleared before).
    void build_tree(const Value& results);

    // Category nodes; they read only their argument and change nothing else. The shots category
    // needs the summary's take_issues and throws std::out_of_range without it.
    static RoutingNode create_shots_category(const Value& results);
    static RoutingNode create_takes_category(const Value& takes_data);
    static RoutingNode create_assets_category(const Value& assets_data);
    static RoutingNode create_orphaned_category(const Value& orphaned_files);
    static RoutingNode create_orphaned_asset_folders_category(const Value& orphaned_asset_folders);
    static RoutingNode create_empty_folders_category(const Value& empty_folders);

    // Status propagation: an error rises to every row above it, nothing else does.
    void update_branch_statuses(QTreeWidgetItem* start_item);
    QString _update_item_status_recursively(QTreeWidgetItem* item);
    void _refresh_item_visuals(QTreeWidgetItem* tree_item);
    void update_parent_statuses();

    // Lazy loading of a category's detail rows.
    void load_category_details(const RoutingNode& routing_item, QTreeWidgetItem* tree_item);
    void load_all_category_details_in_background();
    void expand_category_children(QTreeWidgetItem* item);
    void load_shots_details(const Value& connections, QTreeWidgetItem* parent_item);
    void load_takes_details(const Value& connections, QTreeWidgetItem* parent_item);
    void load_assets_details(const Record& assets_data, QTreeWidgetItem* parent_item);
    void load_orphaned_details(const Value& connections, QTreeWidgetItem* parent_item);
    void load_generic_details(const Value& connections, QTreeWidgetItem* parent_item, const QString& category_type);

    // The modal "Item Details" box of a node.
    void show_item_details(const RoutingItem& routing_item);

    // Search: hides the rows that neither match nor hold a match.
    void filter_tree(const QString& search_text);
    bool filter_item(QTreeWidgetItem* item, const QString& search_text);
    void show_item_and_children(QTreeWidgetItem* item, bool show);

public slots:
    void start_analysis();
    void on_analysis_complete(const health::Value& results);
    void on_analysis_error(const QString& error_msg);
    void on_analysis_progress(int current, int total);
    void on_item_expanded(QTreeWidgetItem* item);
    void on_item_double_clicked(QTreeWidgetItem* item, int column);
    void on_search_changed(const QString& search_text);

private:
    // The file type subcategories of orphaned-file records, with their file nodes.
    static std::vector<RoutingNode> orphaned_file_groups(const Value& orphaned_files);
    // A take node of a shot's or a takes category's branch.
    static RoutingNode take_node(const Value& take);

    void setup_ui();
    void clear_tree();
    // The walk of expand_category_children; false once the tree was replaced or the page went.
    bool expand_branch(QTreeWidgetItem* item);

    QString m_project_path;
    std::shared_ptr<RoutingAnalyzer> m_analyzer;
    std::shared_ptr<ProjectLogGate> m_log_gate; // shared with every run's analyzer
    Value m_analysis_results;
    QPushButton* m_refresh_button = nullptr;
    QLineEdit* m_search_box = nullptr;
    QTreeWidget* m_tree_widget = nullptr;
    QStatusBar* m_status_bar = nullptr;
    Value m_takes_data;

    AnalysisFunction m_analysis;
    core::Generation m_runs;       // advanced at every start: results of earlier runs are dropped
    core::BackgroundTask m_task;   // the running analysis
    quint64 m_tree_generation = 0; // advanced at every clear of the tree
};

} // namespace health
