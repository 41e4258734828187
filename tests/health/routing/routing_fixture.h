#pragma once

#include "health/analysis/routing_record.h"
#include "health/routing/LightweightRoutingMatrix.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTreeWidgetItem;

// Pages and results for the Routing page's tests.
namespace routing_testing
{

// An analysis result with the seven keys: the given sections and lists, empty where not given,
// and a summary with take_issues (0 unless given).
struct ResultParts
{
    health::List shots;
    health::List takes;
    health::List assets;
    health::List orphaned_files;
    health::List orphaned_asset_folders;
    health::List empty_folders;
    qint64 take_issues = 0;
    qint64 assets_orphaned = 0;
};
health::Value make_result(const ResultParts& parts);

// A category record of the analysis: its connections, its counts (valid, missing, [orphaned]) and
// the number of connections as its total.
health::Value category(const health::List& connections, qint64 valid, qint64 missing, qint64 orphaned = -1);

// A Routing page whose runs hand back `result` (a new page runs once at construction); returned
// once that first run has been handled.
std::unique_ptr<health::LightweightRoutingMatrix> page_with(const health::Value& result);
// Waits until the page's running analysis has been handled (Refresh enabled again).
bool wait_for_run(health::LightweightRoutingMatrix& page);

// The texts of a row's three columns.
QStringList row_texts(const QTreeWidgetItem* row);
// The first texts of column 0 of a row's children.
QStringList child_names(const QTreeWidgetItem* row);
// A row below `parent` (at any depth) whose column 0 text is `text`; null when none.
QTreeWidgetItem* find_row(QTreeWidgetItem* parent, const QString& text);
// The root row "shots.db" of a page's tree; null when absent.
QTreeWidgetItem* root_row(const health::LightweightRoutingMatrix& page);

} // namespace routing_testing
