/*
 * Checks how an error in a lower row changes the status of the rows above it. Each test empties
 * the tree of a loaded page, hangs its own nodes into it with add_routing_item_to_tree, and then
 * calls update_branch_statuses on one row or update_parent_statuses on the page. The outcome is
 * read in two places, the status held by the node and the text drawn in the row, because an update
 * has to change both.
 */
#include "health/routing/LightweightRoutingMatrix.h"

#include "tests/health/health_fixture.h"
#include "tests/health/routing/routing_fixture.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using health::RoutingItem;
using health::RoutingNode;
using health::RoutingStatus;
using namespace routing_testing;

namespace
{

// A category row "cat" of `status` with one child row per status, under a root row.
QTreeWidgetItem* branch(health::LightweightRoutingMatrix& page, const QString& status, const QStringList& children)
{
    QTreeWidget* tree = page.tree_widget();
    // Clearing deletes the rows of the previous case, so a row returned earlier must not be used
    // after the next call.
    tree->clear();
    const RoutingNode root = RoutingItem::make(QStringLiteral("shots.db"), QStringLiteral("database"));
    const RoutingNode category =
        RoutingItem::make(QStringLiteral("cat"), QStringLiteral("category"), status, {QStringLiteral("12 healthy")});
    // The children are attached before the root goes into the tree, because
    // add_routing_item_to_tree builds the rows for the whole branch at once. The returned row is
    // the first child of the only top-level row, which is the category.
    for (const QString& child : children) {
        category->add_child(RoutingItem::make(QStringLiteral("row"), QStringLiteral("shot"), child));
    }
    root->add_child(category);
    page.add_routing_item_to_tree(root, tree->invisibleRootItem());
    return tree->topLevelItem(0)->child(0);
}

} // namespace

TEST(RoutingStatuses, OnlyAnErrorRisesAndNoStatusIsLowered)
{
    const auto page = page_with(make_result({}));
    // Only RoutingStatus::ERROR moves upwards: two warnings leave a healthy category healthy, and
    // the plain text "missing" is not taken for an error. Nothing is lowered either, so a category
    // that is already an error stays one above a healthy row.
    const struct
    {
        const char* name;
        QString category;
        QStringList children;
        QString expected;
    } cases[] = {
        {"an error row", RoutingStatus::HEALTHY, {RoutingStatus::HEALTHY, RoutingStatus::ERROR}, RoutingStatus::ERROR},
        {"warnings only",
         RoutingStatus::HEALTHY,
         {RoutingStatus::WARNING, RoutingStatus::WARNING},
         RoutingStatus::HEALTHY},
        {"a warning category", RoutingStatus::WARNING, {RoutingStatus::ERROR}, RoutingStatus::ERROR},
        {"a warning stays", RoutingStatus::WARNING, {RoutingStatus::INFO}, RoutingStatus::WARNING},
        {"an error stays", RoutingStatus::ERROR, {RoutingStatus::HEALTHY}, RoutingStatus::ERROR},
        {"a status text of the analysis", RoutingStatus::HEALTHY, {QStringLiteral("missing")}, RoutingStatus::HEALTHY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* category = branch(*page, c.category, c.children);
        page->update_branch_statuses(category);
        EXPECT_EQ(health::node_of(category)->status, c.expected);
        // An error has to show in the icon, the status text and the colour of the first two
        // columns, while the details keep "12 healthy".
        if (c.expected == RoutingStatus::ERROR) {
            EXPECT_EQ(row_texts(category), (QStringList{"❌ cat", "Error", "12 healthy"}));
            EXPECT_EQ(category->foreground(0).color(), QColor("#C62828"));
            EXPECT_EQ(category->foreground(1).color(), QColor("#C62828"));
        }
        // Rows above are redrawn from what they hold: the root keeps Info.
        EXPECT_EQ(row_texts(category->parent()), (QStringList{"ℹ️ shots.db", "Info", ""}));
    }
    // A null row is accepted and ignored; there is nothing to compare, the call just has to
    // return.
    page->update_branch_statuses(nullptr);
}

TEST(RoutingStatuses, AnErrorThreeLevelsDownReachesTheStartButNotThroughARowWithoutANode)
{
    const auto page = page_with(make_result({}));
    QTreeWidget* tree = page->tree_widget();
    tree->clear();
    const RoutingNode start = RoutingItem::make(QStringLiteral("start"), QStringLiteral("category"));
    const RoutingNode middle = RoutingItem::make(QStringLiteral("middle"), QStringLiteral("shot"));
    // Only the leaf starts as an error. The middle and start nodes are made without a status,
    // which means Info, so both have to be raised by the one call on the top row.
    middle->add_child(RoutingItem::make(QStringLiteral("leaf"), QStringLiteral("take"), RoutingStatus::ERROR));
    start->add_child(middle);
    page->add_routing_item_to_tree(start, tree->invisibleRootItem());
    page->update_branch_statuses(tree->topLevelItem(0));
    EXPECT_EQ(middle->status, RoutingStatus::ERROR);
    EXPECT_EQ(start->status, RoutingStatus::ERROR);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("❌ middle"));

    // A row without a node counts as Info, and nothing beneath it is visited.
    tree->clear();
    const RoutingNode lone = RoutingItem::make(QStringLiteral("lone"), QStringLiteral("category"));
    page->add_routing_item_to_tree(lone, tree->invisibleRootItem());
    auto* bare = new QTreeWidgetItem(tree->topLevelItem(0), QStringList{"bare"});
    const RoutingNode hidden =
        RoutingItem::make(QStringLiteral("hidden"), QStringLiteral("take"), RoutingStatus::ERROR);
    page->add_routing_item_to_tree(hidden, bare);
    // This text is a marker: a visit would redraw the row from its node and replace it. It also
    // shows that the error below did not get past the bare row, which is why lone stays Info.
    bare->child(0)->setText(0, QStringLiteral("not redrawn"));
    page->update_branch_statuses(tree->topLevelItem(0));
    EXPECT_EQ(lone->status, RoutingStatus::INFO);
    EXPECT_EQ(bare->text(0), QStringLiteral("bare"));
    EXPECT_EQ(bare->child(0)->text(0), QStringLiteral("not redrawn"));
}

TEST(RoutingStatuses, UpdatingTheParentStatusesLogsOnlyAtInfoLevel)
{
    const auto page = page_with(make_result({}));
    // The capture begins after the page has loaded, so output from the load itself does not count
    // in the check below.
    health_testing::DiagnosticCapture diagnostics;
    page->update_parent_statuses();
    EXPECT_TRUE(diagnostics.lines().isEmpty());
    QTreeWidget* tree = page->tree_widget();
    tree->clear();
    const RoutingNode category = RoutingItem::make(QStringLiteral("🎬 shots (1 total)"), QStringLiteral("category"));
    category->add_child(RoutingItem::make(QStringLiteral("s"), QStringLiteral("shot"), RoutingStatus::ERROR));
    page->add_routing_item_to_tree(category, tree->invisibleRootItem());
    page->update_parent_statuses();
    EXPECT_EQ(category->status, RoutingStatus::ERROR);
}
