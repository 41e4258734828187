// The Routing page's item details box and its search.

#include "health/routing/LightweightRoutingMatrix.h"

#include "health/routing/item_details.h"

#include "core/base/dialogs.h"

#include <QMessageBox>
#include <QTreeWidget>

namespace health
{

void LightweightRoutingMatrix::on_item_double_clicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column)
    if (const RoutingNode node = node_of(item)) {
        show_item_details(*node);
    }
}

void LightweightRoutingMatrix::show_item_details(const RoutingItem& routing_item)
{
    core::dialogs::OwnedMessageBox box(QMessageBox::NoIcon, QStringLiteral("Item Details"), QString(), QMessageBox::Ok,
                                       nullptr);
    // Set explicitly so that the details are read as markup; by default Qt guesses the format from
    // the text.
    box->setTextFormat(Qt::RichText);
    box->setText(item_details_text(routing_item));
    box->setMinimumWidth(500);
    core::dialogs::run_message_box(box);
}

void LightweightRoutingMatrix::on_search_changed(const QString& search_text)
{
    // Only the test trims: a search of spaces alone shows all rows again, but " ab" is passed on
    // with its space and must match with it.
    if (search_text.trimmed().isEmpty()) {
        for (int i = 0; i < m_tree_widget->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_tree_widget->topLevelItem(i);
            row->setHidden(false);
            show_item_and_children(row, true);
        }
        return;
    }
    filter_tree(search_text.toLower());
}

void LightweightRoutingMatrix::filter_tree(const QString& search_text)
{
    for (int i = 0; i < m_tree_widget->topLevelItemCount(); ++i) {
        filter_item(m_tree_widget->topLevelItem(i), search_text);
    }
}

// Returns whether the row stays visible, which is so when its own text or that of any row below it
// matches. A match deep in the tree thus keeps the whole chain above it visible. It does not work
// downwards: under a matching row, children that do not match are still hidden.
bool LightweightRoutingMatrix::filter_item(QTreeWidgetItem* item, const QString& search_text)
{
    const QString item_text = item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char(' ') + item->text(2);
    const bool item_matches = item_text.toLower().contains(search_text.toLower());
    bool children_match = false;
    const int children = item->childCount();
    for (int i = 0; i < children; ++i) {
        QTreeWidgetItem* child = item->child(i);
        // Called before the "or" below, not inside it, where an earlier match would skip the call
        // and leave this child's subtree with the visibility of the previous search.
        const bool shown = filter_item(child, search_text);
        children_match = children_match || shown;
        child->setHidden(!shown);
    }
    const bool show_item = item_matches || children_match;
    // Top-level rows get their visibility only here, since filter_tree ignores the returned value.
    item->setHidden(!show_item);
    return show_item;
}

void LightweightRoutingMatrix::show_item_and_children(QTreeWidgetItem* item, bool show)
{
    // Hiding is stored in each row separately, so showing a parent does not bring back children
    // that a filter hid; hence the walk through all levels.
    item->setHidden(!show);
    for (int i = 0; i < item->childCount(); ++i) {
        show_item_and_children(item->child(i), show);
    }
}

} // namespace health
