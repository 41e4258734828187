// The Routing page's shell and analysis cycle, its rows and the tree of a completed analysis.

#include "health/routing/LightweightRoutingMatrix.h"

#include "health/analysis/Worker.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/routing/routing_text.h"

#include "core/base/error_text.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace health
{
namespace
{

// The same red that RoutingItem::get_status_color() gives an error node; the failure row carries
// no node to take it from, so the two values have to change together.
const QString ERROR_COLOR = QStringLiteral("#C62828");

Value default_analysis_run(RoutingAnalyzer& analyzer, const core::CancelCheck& cancelled)
{
    return analyzer.analyze_routing({}, cancelled);
}

// Deleted on its own thread: the last holder of a run's analyzer may be the pool thread.
std::shared_ptr<RoutingAnalyzer> new_analyzer(const QString& project_path)
{
    return std::shared_ptr<RoutingAnalyzer>(new RoutingAnalyzer(project_path),
                                            [](RoutingAnalyzer* analyzer) { analyzer->deleteLater(); });
}

} // namespace

LightweightRoutingMatrix::LightweightRoutingMatrix(const QString& project_path, QWidget* parent,
                                                   AnalysisFunction analysis)
    : ui::ProjectPage({}, parent), m_project_path(project_path), m_log_gate(std::make_shared<ProjectLogGate>()),
      m_analysis(analysis ? std::move(analysis) : AnalysisFunction(default_analysis_run))
{
    // The result signal carries a Value from the pool thread to this one, and Qt can queue such an
    // argument only for a type its meta-type system knows, so this comes before the first run.
    qRegisterMetaType<health::Value>();
    setup_ui();
    start_analysis();
}

LightweightRoutingMatrix::~LightweightRoutingMatrix()
{
    LightweightRoutingMatrix::stop_before_unlock();
}

QThreadPool* LightweightRoutingMatrix::thread_pool()
{
    return core::background_lane(ANALYSIS_LANE, ANALYSIS_LANE_THREADS);
}

void LightweightRoutingMatrix::stop_before_unlock()
{
    // Below the GUI thread's priority a run takes a while to reach its next check on a busy
    // machine: it is told at once and ends on its own, long after the window may have gone.
    m_runs.advance();
    m_task.cancel();
    // Every run's analyzer shares this one gate, so closing it also silences earlier runs that
    // were cancelled by a newer start and are still winding down.
    m_log_gate->close();
}

void LightweightRoutingMatrix::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("🔍 Database-to-File Connection Health"), this);
    QFont title_font;
    title_font.setPointSize(12);
    title_font.setBold(true);
    title->setFont(title_font);
    header->addWidget(title);
    m_refresh_button = new QPushButton(QStringLiteral("🔄 Refresh"), this);
    m_refresh_button->setObjectName(QStringLiteral("refresh_button"));
    connect(m_refresh_button, &QPushButton::clicked, this, &LightweightRoutingMatrix::start_analysis);
    header->addWidget(m_refresh_button);
    m_search_box = new QLineEdit(this);
    m_search_box->setObjectName(QStringLiteral("search_box"));
    m_search_box->setPlaceholderText(QStringLiteral("Search shots, assets, or files..."));
    connect(m_search_box, &QLineEdit::textChanged, this, &LightweightRoutingMatrix::on_search_changed);
    header->addWidget(m_search_box);
    header->addStretch();
    layout->addLayout(header);

    m_tree_widget = new QTreeWidget(this);
    m_tree_widget->setObjectName(QStringLiteral("tree_widget"));
    m_tree_widget->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Status"), QStringLiteral("Details")});
    m_tree_widget->setColumnWidth(0, 300);
    m_tree_widget->setColumnWidth(1, 100);
    m_tree_widget->setColumnWidth(2, 400);
    m_tree_widget->setAlternatingRowColors(true);
    m_tree_widget->setSortingEnabled(false);
    connect(m_tree_widget, &QTreeWidget::itemExpanded, this, &LightweightRoutingMatrix::on_item_expanded);
    connect(m_tree_widget, &QTreeWidget::itemDoubleClicked, this, &LightweightRoutingMatrix::on_item_double_clicked);
    QHeaderView* columns = m_tree_widget->header();
    // The Status column fits its contents but never gets narrower than its heading.
    columns->setMinimumSectionSize(100);
    columns->setSectionResizeMode(0, QHeaderView::Interactive);
    columns->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(m_tree_widget);

    m_status_bar = new QStatusBar(this);
    m_status_bar->setObjectName(QStringLiteral("status_bar"));
    m_status_bar->showMessage(QStringLiteral("Initializing routing matrix..."));
    layout->addWidget(m_status_bar);

    setMinimumSize(800, 600);
}

void LightweightRoutingMatrix::clear_tree()
{
    // clear() deletes the rows, so row pointers held by a walk that lets events run would dangle;
    // a walk that compares this number with the one it started with can tell that they are gone.
    ++m_tree_generation;
    m_tree_widget->clear();
}

void LightweightRoutingMatrix::start_analysis()
{
    m_refresh_button->setEnabled(false);
    m_search_box->setEnabled(false);
    clear_tree();
    auto* placeholder = new QTreeWidgetItem(
        {QStringLiteral("Analyzing database connections..."), QStringLiteral("⏳"), QStringLiteral("Please wait...")});
    m_tree_widget->addTopLevelItem(placeholder);
    placeholder->setDisabled(true);
    m_status_bar->showMessage(QStringLiteral("Analyzing database-to-file connections..."));

    // Each run gets an analyzer of its own. Replacing m_analyzer does not destroy the one of a
    // cancelled run that is still working, because that run's lambda holds its own reference; the
    // lambda leaves `this` out, since a run may outlast the page.
    m_analyzer = new_analyzer(m_project_path);
    m_analyzer->set_project_log_gate(m_log_gate);
    auto worker =
        std::make_unique<Worker>([analyzer = m_analyzer, analysis = m_analysis](const core::CancelCheck& cancelled) {
            return analysis(*analyzer, cancelled);
        });
    // Fetched and connected before the worker is moved into start(), because after that `worker`
    // is empty and the run may already be reporting.
    WorkerSignals* report = worker->worker_signals();
    connect(report, &WorkerSignals::result, this, &LightweightRoutingMatrix::on_analysis_complete);
    connect(report, &WorkerSignals::error, this, &LightweightRoutingMatrix::on_analysis_error);
    connect(report, &WorkerSignals::progress, this, &LightweightRoutingMatrix::on_analysis_progress);
    // Advancing first makes the earlier run stale, so its result is dropped even if it finished
    // before it noticed the cancellation that follows.
    m_runs.advance();
    m_task.cancel();
    m_task = Worker::start(std::move(worker), thread_pool(), this, &m_runs);
}

// Marks the takes of shots with orphaned files, builds the tree and then writes the totals. The
// marks go into the records that `results` shares with m_analysis_results, so analysis_results()
// shows them although the parameter is const.
void LightweightRoutingMatrix::on_analysis_complete(const Value& results)
{
    if (!results.is_record()) {
        on_analysis_error(NO_RESULT_TEXT);
        return;
    }
    m_analysis_results = results;
    clear_tree();
    // build_tree() lets pending events run, and one of them may destroy the page; after it no
    // member may be touched until this pointer has been checked.
    const QPointer<LightweightRoutingMatrix> self(this);
    try {
        // The orphaned-files marks: how many shots hold files no take refers to, and on every take
        // of such a shot.
        qint64 shots_with_orphaned_files = 0;
        // With shots 4, 7 and 9, of which only 7 has the status orphaned_files, the count is 1 and
        // a take with shot_id 7 is marked, while the takes of 4 and 9 get no entry at all.
        // lookup_key() keeps kinds apart, so a take with the text "7" does not match the integer
        // 7.
        QSet<QString> orphaned_shot_ids;
        // The lists are bound first: a list made for an absent entry lives only as long as its value.
        const Value shots = list_entry(record_entry(results, QStringLiteral("shots")), QStringLiteral("connections"));
        for (const Value& shot : shots.as_list()) {
            if (shot.is_record() && shot.as_record().get(QStringLiteral("status")) == Value("orphaned_files")) {
                ++shots_with_orphaned_files;
                orphaned_shot_ids.insert(lookup_key(shot.as_record().get(QStringLiteral("shot_id"))));
            }
        }
        // Read with get() and not record_entry(), which makes a new record when the section is
        // absent: the count would then be written into a record that nobody keeps.
        const Value takes = results.as_record().get(QStringLiteral("takes"));
        if (takes.is_record()) {
            takes.as_record().set(QStringLiteral("shots_with_orphaned_files"), shots_with_orphaned_files);
        }
        const Value take_list = list_entry(takes, QStringLiteral("connections"));
        for (const Value& take : take_list.as_list()) {
            if (take.is_record() &&
                orphaned_shot_ids.contains(lookup_key(take.as_record().get(QStringLiteral("shot_id"))))) {
                take.as_record().set(QStringLiteral("has_orphaned_files"), true);
            }
        }
        build_tree(results);
    } catch (const std::exception& e) {
        if (self) {
            on_analysis_error(QStringLiteral("Error building the routing tree: ") + core::error_text(e));
        }
        return;
    }
    if (!self) {
        return; // the page went while the tree was being shown
    }
    // The completion line sums the connections of the categories as the tree shows them. Missing
    // are the shot folders, take files and asset files that are not there; orphaned the shot
    // folders without a shot, the orphaned assets (their count already holds the orphaned asset
    // folders) and the files no row names. A shot folder holding such a file is neither: its file
    // counts among the orphaned files.
    const Record& record = results.as_record();
    qint64 connections = 0;
    qint64 valid = 0;
    qint64 missing = 0;
    // A category that is absent or no record adds 0 to both sums through the fallback of
    // int_entry(). Total and valid counts of 10/8, 20/15 and 5/5 give 35 connections, 28 of them
    // valid.
    for (const char* section : {"shots", "takes", "assets"}) {
        const Value category = record.get(QLatin1String(section));
        connections += int_entry(category, QStringLiteral("total_count"));
        valid += int_entry(category, QStringLiteral("valid_count"));
    }
    const routing_text::ShotRows shot_rows = routing_text::shot_rows(results);
    missing = shot_rows.missing_folders +
              int_entry(record.get(QStringLiteral("takes")), QStringLiteral("missing_count")) +
              int_entry(record.get(QStringLiteral("assets")), QStringLiteral("missing_count"));
    // Has to run after build_tree(), which raises orphaned_count by the orphaned asset folders. If
    // that entry reads 5 by now, 1 shot folder has no shot and 4 files are orphaned, the sum is
    // 10.
    const qint64 orphaned = shot_rows.without_shot +
                            int_entry(record.get(QStringLiteral("assets")), QStringLiteral("orphaned_count")) +
                            qint64(list_entry(results, QStringLiteral("orphaned_files")).as_list().size());
    const qint64 empty_folders = qint64(list_entry(results, QStringLiteral("empty_folders")).as_list().size());
    m_status_bar->showMessage(QStringLiteral("Analysis complete: %1 connections, %2 valid, %3 missing, %4 orphaned, "
                                             "%5 empty folders")
                                  .arg(connections)
                                  .arg(valid)
                                  .arg(missing)
                                  .arg(orphaned)
                                  .arg(empty_folders));
    m_refresh_button->setEnabled(true);
    m_search_box->setEnabled(true);
    // Emits textChanged when the field still held text, so on_search_changed() runs with an empty
    // text on the new rows; the error path leaves the text as it is.
    m_search_box->clear();
    logger().info(QStringLiteral("Routing matrix analysis completed successfully"));
}

// Reached from the worker's error signal, from a result that is no record and from an exception
// while the tree was built, so clearing may also remove rows of a half-built tree.
// m_analysis_results is not reset and keeps what it last held.
void LightweightRoutingMatrix::on_analysis_error(const QString& error_msg)
{
    clear_tree();
    auto* row = new QTreeWidgetItem({QStringLiteral("Analysis Failed"), QStringLiteral("❌"), error_msg});
    for (int column = 0; column < 3; ++column) {
        row->setForeground(column, QBrush(QColor(ERROR_COLOR)));
    }
    m_tree_widget->addTopLevelItem(row);
    m_status_bar->showMessage(QStringLiteral("Error: ") + error_msg);
    m_refresh_button->setEnabled(true);
    m_search_box->setEnabled(true);
    logger().error(QStringLiteral("Routing matrix analysis failed: ") + error_msg);
}

void LightweightRoutingMatrix::on_analysis_progress(int current, int total)
{
    m_status_bar->showMessage(QStringLiteral("Analyzing... %1/%2").arg(current).arg(total));
}

void LightweightRoutingMatrix::add_routing_item_to_tree(const RoutingNode& routing_item, QTreeWidgetItem* parent)
{
    auto* row = new QTreeWidgetItem({routing_item->get_status_icon() + QLatin1Char(' ') + routing_item->name,
                                     routing_text::title_case(routing_item->status),
                                     routing_item->details.join(QStringLiteral(" | "))});
    const QBrush brush(routing_item->get_status_color());
    row->setForeground(0, brush);
    row->setForeground(1, brush);
    set_node(row, routing_item);
    parent->addChild(row);
    for (const RoutingNode& child : routing_item->children) {
        add_routing_item_to_tree(child, row);
    }
    // Shows the expand arrow on rows without children too: a category gets its detail rows only
    // when first opened, and an empty one would otherwise show nothing to open.
    row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Makes all category nodes first and only then the rows, so an exception from a category, such as
// the one create_shots_category() throws without take_issues, leaves no partial rows in the
// widget.
void LightweightRoutingMatrix::build_tree(const Value& results)
{
    const RoutingNode root = RoutingItem::make(QStringLiteral("shots.db"), QStringLiteral("database"));
    root->add_child(create_shots_category(results));
    const Value assets = record_entry(results, QStringLiteral("assets"));
    const Value orphaned_asset_folders = list_entry(results, QStringLiteral("orphaned_asset_folders"));
    const qint64 orphaned_folder_count = qint64(orphaned_asset_folders.as_list().size());
    if (orphaned_folder_count > 0) {
        // Written in place and before create_assets_category() reads it: 2 orphaned assets and 3
        // orphaned folders become 5. An absent entry is not added. A second call with the same
        // results would add the folders again, so a result may be built only once.
        if (Value* orphaned = assets.as_record().find(QStringLiteral("orphaned_count"))) {
            *orphaned = orphaned->to_int() + orphaned_folder_count;
        }
    }
    root->add_child(create_assets_category(assets));
    if (orphaned_folder_count > 0) {
        root->add_child(create_orphaned_asset_folders_category(orphaned_asset_folders));
    }
    const Value orphaned_files = list_entry(results, QStringLiteral("orphaned_files"));
    if (!orphaned_files.as_list().empty()) {
        root->add_child(create_orphaned_category(orphaned_files));
    }
    add_routing_item_to_tree(root, m_tree_widget->invisibleRootItem());
    // Set before the detail loading starts, because the loading of shot details reads the takes
    // from here.
    m_takes_data = record_entry(results, QStringLiteral("takes"));
    load_all_category_details_in_background();
    m_tree_widget->viewport()->update();
    // Paints the finished tree at once but also delivers whatever else is waiting, closing the
    // window included. Nothing here uses the page after it, and on_analysis_complete() checks its
    // QPointer before going on.
    QApplication::processEvents();
}

} // namespace health
