// Status propagation: an error rises from a row to every row above it; no status is ever lowered.

#include "health/routing/LightweightRoutingMatrix.h"

#include "health/analysis/diagnostic_logger.h"
#include "health/routing/routing_text.h"

#include <QApplication>
#include <QBrush>
#include <QPointer>
#include <QTreeWidget>

namespace health
{

// Works depth first: the children are settled before the row itself, so an error at the lowest
// level reaches this row in one call. With a category, a shot and a take where only the take is an
// error, the take returns ERROR, the shot becomes ERROR, then the category. A row without a node
// returns INFO at once and its children are not visited.
QString LightweightRoutingMatrix::_update_item_status_recursively(QTreeWidgetItem* item)
{
    const RoutingNode node = node_of(item);
    if (!node) {
        return RoutingStatus::INFO;
    }
    bool has_error_child = false;
    const int children = item->childCount();
    for (int i = 0; i < children; ++i) {
        // The loop goes on after an error is found, because each call also redraws its own row;
        // stopping early would leave later siblings with old texts.
        if (_update_item_status_recursively(item->child(i)) == RoutingStatus::ERROR) {
            has_error_child = true;
        }
    }
    if (has_error_child) {
        node->status = RoutingStatus::ERROR;
    }
    _refresh_item_visuals(item);
    return node->status;
}

void LightweightRoutingMatrix::update_branch_statuses(QTreeWidgetItem* start_item)
{
    if (!start_item) {
        return;
    }
    _update_item_status_recursively(start_item);
    for (QTreeWidgetItem* row = start_item; row; row = row->parent()) {
        _refresh_item_visuals(row);
    }
}

void LightweightRoutingMatrix::_refresh_item_visuals(QTreeWidgetItem* tree_item)
{
    const RoutingNode node = node_of(tree_item);
    if (!node) {
        return;
    }
    const QBrush brush(node->get_status_color());
    tree_item->setText(0, node->get_status_icon() + QLatin1Char(' ') + node->name);
    tree_item->setForeground(0, brush);
    tree_item->setForeground(1, brush);
    tree_item->setText(1, routing_text::title_case(node->status));
}

void LightweightRoutingMatrix::update_parent_statuses()
{
    logger().info(QStringLiteral("Starting parent status update..."));
    m_tree_widget->viewport()->update();
    // update() only schedules a repaint, and processEvents() delivers it along with any other
    // waiting event. One of those may destroy this object, which clears `self`; members must not
    // be touched then. The row count is read afterwards because the events may also change the
    // rows.
    const QPointer<LightweightRoutingMatrix> self(this);
    QApplication::processEvents();
    if (!self) {
        return;
    }
    const int count = m_tree_widget->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = m_tree_widget->topLevelItem(i);
        const RoutingNode node = node_of(row);
        if (!node || node->type != QLatin1String("category")) {
            continue;
        }
        logger().info(QStringLiteral("Updating status for category: ") + node->name);
        // Copied before the recursion, which may overwrite the status in the node.
        const QString old_status = node->status;
        const QString new_status = _update_item_status_recursively(row);
        logger().info(QStringLiteral("Category '") + node->name + QStringLiteral("' status changed from ") +
                      old_status + QStringLiteral(" to ") + new_status);
    }
    logger().info(QStringLiteral("Parent status update completed"));
}

} // namespace health
