#pragma once

#include "health/analysis/routing_record.h"
#include "health/analysis/routing_status.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTreeWidgetItem;

namespace health
{

struct RoutingItem;
// A node is shared by its parent's children and by the tree row made from it.
using RoutingNode = std::shared_ptr<RoutingItem>;

// One node of the Routing page's tree: the label shown after the status icon, the node kind
// ("database", "category", "subcategory", "shot", "take", ...), the health status (normally a
// RoutingStatus value, but any text is accepted), the texts of the Details column, the child nodes
// in the order they were added, and the node's record (whose own "type" entry is the record kind).
// A plain data structure; the GUI thread makes and reads it.
struct RoutingItem final
{
    RoutingItem(QString name, QString item_type, QString status = RoutingStatus::INFO, QStringList details = {});

    static RoutingNode make(QString name, QString item_type, QString status = RoutingStatus::INFO,
                            QStringList details = {});

    QString name;
    QString type;
    QString status;
    QStringList details;
    std::vector<RoutingNode> children;
    Record data;

    void add_child(RoutingNode child);
    // "✅", "⚠️", "❌", "ℹ️" for the four statuses, "•" for any other.
    QString get_status_icon() const;
    // The fixed colour of the four statuses; the application palette's text colour for any other.
    QColor get_status_color() const;
};

// The node a row shows (column 0 under Qt::UserRole); null for a row made without one.
RoutingNode node_of(const QTreeWidgetItem* item);
// Stores the node in the row (column 0 under Qt::UserRole).
void set_node(QTreeWidgetItem* item, const RoutingNode& node);

} // namespace health

Q_DECLARE_METATYPE(health::RoutingNode)
