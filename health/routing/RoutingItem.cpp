/*
 * Builds the nodes of the Routing page's tree, turns a node's status into an icon and a colour,
 * and ties nodes to tree rows. The status is compared as exact text, so any other spelling falls
 * through to the bullet and the palette colour. set_node() stores a shared pointer in the row and
 * node_of() reads it back, so a node lives on while a row holds it.
 */
#include "health/routing/RoutingItem.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTreeWidgetItem>

namespace health
{

RoutingItem::RoutingItem(QString name_, QString item_type, QString status_, QStringList details_)
    : name(std::move(name_)), type(std::move(item_type)), status(std::move(status_)), details(std::move(details_))
{
}

RoutingNode RoutingItem::make(QString name, QString item_type, QString status, QStringList details)
{
    return std::make_shared<RoutingItem>(std::move(name), std::move(item_type), std::move(status), std::move(details));
}

void RoutingItem::add_child(RoutingNode child)
{
    children.push_back(std::move(child));
}

QString RoutingItem::get_status_icon() const
{
    if (status == RoutingStatus::HEALTHY) {
        return QStringLiteral("✅");
    }
    if (status == RoutingStatus::WARNING) {
        return QStringLiteral("⚠️");
    }
    if (status == RoutingStatus::ERROR) {
        return QStringLiteral("❌");
    }
    if (status == RoutingStatus::INFO) {
        return QStringLiteral("ℹ️");
    }
    return QStringLiteral("•");
}

QColor RoutingItem::get_status_color() const
{
    if (status == RoutingStatus::HEALTHY) {
        return QColor(QStringLiteral("#2E7D32"));
    }
    if (status == RoutingStatus::WARNING) {
        return QColor(QStringLiteral("#EF6C00"));
    }
    if (status == RoutingStatus::ERROR) {
        return QColor(QStringLiteral("#C62828"));
    }
    if (status == RoutingStatus::INFO) {
        return QColor(QStringLiteral("#1565C0"));
    }
    // Without a QGuiApplication there is no application palette to ask, so a default one is used.
    const QPalette palette =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
    return palette.color(QPalette::Text);
}

RoutingNode node_of(const QTreeWidgetItem* item)
{
    if (!item) {
        return nullptr;
    }
    // A row that never got a node yields an invalid variant here, which converts to a null
    // pointer.
    return item->data(0, Qt::UserRole).value<RoutingNode>();
}

void set_node(QTreeWidgetItem* item, const RoutingNode& node)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(node));
}

} // namespace health
