/*
 * Checks how a routing node turns into icon, colour and text, and how a small tree of nodes turns
 * into tree rows. The status and title-case checks work on values alone, while the row check hands
 * a parent node to a page and reads the finished rows back. Row and test hold the same node, so a
 * change made through one is seen through the other.
 */
#include "health/routing/LightweightRoutingMatrix.h"
#include "health/routing/RoutingItem.h"
#include "health/routing/routing_text.h"

#include "tests/health/routing/routing_fixture.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

using health::RoutingItem;
using health::RoutingNode;
using health::RoutingStatus;
using namespace routing_testing;

TEST(RoutingItem, StatusesGiveTheirIconsAndColoursAndAnyOtherTextThePalettesTextColour)
{
    // The last two cases fix the fallback: statuses are matched exactly, so "Error" with a capital
    // is as unknown as "missing" and gets the bullet and the palette's text colour.
    const struct
    {
        QString status;
        const char* icon;
        QColor colour;
    } cases[] = {
        {RoutingStatus::HEALTHY, "✅", QColor("#2E7D32")},
        {RoutingStatus::WARNING, "⚠️", QColor("#EF6C00")},
        {RoutingStatus::ERROR, "❌", QColor("#C62828")},
        {RoutingStatus::INFO, "ℹ️", QColor("#1565C0")},
        {QStringLiteral("missing"), "•", QApplication::palette().color(QPalette::Text)},
        {QStringLiteral("Error"), "•", QApplication::palette().color(QPalette::Text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        const RoutingItem item(QStringLiteral("n"), QStringLiteral("shot"), c.status);
        EXPECT_EQ(item.get_status_icon(), QString::fromUtf8(c.icon));
        EXPECT_EQ(item.get_status_color(), c.colour);
    }
    // An item made without a status counts as informational, not as healthy.
    const RoutingItem plain(QStringLiteral("n"), QStringLiteral("shot"));
    EXPECT_EQ(plain.status, RoutingStatus::INFO);
    EXPECT_TRUE(plain.details.isEmpty() && plain.children.empty() && plain.data.empty());
}

TEST(RoutingItem, TitleCaseRaisesEveryLetterAfterANonLetter)
{
    using health::routing_text::title_case;
    EXPECT_EQ(title_case(QStringLiteral("healthy")), QStringLiteral("Healthy"));
    // An underscore or a digit counts as a non-letter, so the d in "3d" is raised. Letters that
    // follow a letter are lowered: "LOCATION" becomes "Location".
    EXPECT_EQ(title_case(QStringLiteral("orphaned_files")), QStringLiteral("Orphaned_Files"));
    EXPECT_EQ(title_case(QStringLiteral("LOCATION")), QStringLiteral("Location"));
    EXPECT_EQ(title_case(QStringLiteral("3d model")), QStringLiteral("3D Model"));
}

TEST(RoutingRows, ARowShowsItsNodeAndItsWholeSubtreeInOrderAndKeepsTheNodeItself)
{
    const auto page = page_with(make_result({}));
    QTreeWidget* tree = page->tree_widget();
    // The page has already shown a result of its own; without the clear its root row would be
    // counted below.
    tree->clear();
    const RoutingNode parent = RoutingItem::make(QStringLiteral("parent"), QStringLiteral("category"));
    for (const char* name : {"c1", "c2", "c3"}) {
        // An unlisted status still reaches the second column in title case, here "Missing", while
        // its icon falls back to the bullet.
        const RoutingNode child =
            RoutingItem::make(QLatin1String(name), QStringLiteral("shot"), QStringLiteral("missing"),
                              {QStringLiteral("a"), QStringLiteral("b")});
        child->add_child(RoutingItem::make(QStringLiteral("leaf"), QStringLiteral("take"), RoutingStatus::ERROR,
                                           {QStringLiteral("a")}));
        parent->add_child(child);
    }
    // One call for the parent is enough, since the rows of its children and leaves are added with
    // it.
    page->add_routing_item_to_tree(parent, tree->invisibleRootItem());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* row = tree->topLevelItem(0);
    EXPECT_EQ(row_texts(row), (QStringList{"ℹ️ parent", "Info", ""}));
    EXPECT_EQ(row->foreground(0).color(), QColor("#1565C0"));
    EXPECT_EQ(row->foreground(1).color(), QColor("#1565C0"));
    EXPECT_EQ(child_names(row), (QStringList{"• c1", "• c2", "• c3"}));
    EXPECT_EQ(row_texts(row->child(1)), (QStringList{"• c2", "Missing", "a | b"}));
    EXPECT_EQ(row_texts(row->child(1)->child(0)), (QStringList{"❌ leaf", "Error", "a"}));
    EXPECT_EQ(health::node_of(row), parent);
    EXPECT_EQ(health::node_of(row->child(2)), parent->children[2]);
    // Every row shows an expand indicator, with children or without.
    EXPECT_EQ(row->child(0)->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // A later change of the node is seen through the row, but its texts wait for a redraw.
    parent->status = RoutingStatus::ERROR;
    EXPECT_EQ(health::node_of(row)->status, RoutingStatus::ERROR);
    EXPECT_EQ(row->text(1), QStringLiteral("Info"));
}
