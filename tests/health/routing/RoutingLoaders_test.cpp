/*
 * Drives the loading of rows that happens when a category is first expanded. Hand-written records
 * are given to a page as its result, rows are expanded, and the children that appear are compared
 * by text, order and status. Some tests clear the tree and add categories of their own, to try a
 * kind of section without a full result. The last test covers the walk that loads a whole branch,
 * and its end when a refresh replaces the tree.
 */
#include "health/routing/LightweightRoutingMatrix.h"

#include "tests/health/routing/routing_fixture.h"
#include "tests/support/wait_until.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using health::LightweightRoutingMatrix;
using health::List;
using health::Record;
using health::RoutingItem;
using health::RoutingNode;
using health::RoutingStatus;
using health::Value;
using namespace routing_testing;

namespace
{

// The id is a Value so that number and text ids can both be tried; the path is built from its
// printed form, so id 2 gives "/p/media/2".
Value shot_item(const Value& id, const char* name, const char* status)
{
    Record record{{QStringLiteral("shot_id"), id},
                  {QStringLiteral("shot_name"), name},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("display_path"), QString(QStringLiteral("/p/media/") + printed_form(id))}};
    return Value(record);
}

// Each take carries the shot name "Intro" whatever its shot id, which lets two shot ids share one
// name in the takes category test.
Value take_item(const Value& shot_id, const char* take_id, const char* file_path, const char* status)
{
    return Value(Record{{QStringLiteral("take_id"), take_id},
                        {QStringLiteral("file_path"), file_path},
                        {QStringLiteral("shot_id"), shot_id},
                        {QStringLiteral("shot_name"), "Intro"},
                        {QStringLiteral("display_path"), file_path},
                        {QStringLiteral("take_type"), "final_video"},
                        {QStringLiteral("status"), status}});
}

Value asset_item(std::initializer_list<Record::Entry> entries)
{
    return Value(Record(entries));
}

// Shots and takes are listed out of numeric order, and one take names shot 0, which is not among
// the shots. Tests read rows by position, so a record added here shifts what they expect.
ResultParts sample_parts()
{
    ResultParts parts;
    parts.shots = {shot_item(10, "Ten", "valid"), shot_item(2, "Opening", "valid"), shot_item(1, "One", "valid"),
                   shot_item("intro", "Unknown Shot intro", "orphaned"), shot_item(1000000, "Big", "orphaned_files")};
    // Shot 2 is itself valid but has a missing take, which turns its row into an error. The path
    // with backslashes and the empty path try the two ways a take gets its name.
    parts.takes = {take_item(2, "b5e1-uuid", "media\\2\\video_01.mp4", "missing"),
                   take_item(2, "10", "media/2/base_01.png", "valid"), take_item(2, "2", "", "valid"),
                   take_item(10, "x", "media/10/base_01.png", "valid"), take_item(0, "lost", "media/0/a.png", "valid")};
    // The five assets make four groups: "location" twice, "character", no type at all, and
    // "Character", which differs from "character" by case alone. The last asset has neither id nor
    // name.
    parts.assets = {asset_item({{QStringLiteral("id_key"), "a1"},
                                {QStringLiteral("asset_name"), "Town"},
                                {QStringLiteral("asset_type"), "location"},
                                {QStringLiteral("file_path"), "media/locations/Town/t.png"},
                                {QStringLiteral("status"), "valid"}}),
                    asset_item({{QStringLiteral("id_key"), "a2"},
                                {QStringLiteral("asset_name"), "Hero"},
                                {QStringLiteral("asset_type"), "character"},
                                {QStringLiteral("file_path"), ""},
                                {QStringLiteral("status"), "missing"}}),
                    asset_item({{QStringLiteral("id_key"), "a3"},
                                {QStringLiteral("asset_name"), "Old"},
                                {QStringLiteral("asset_type"), "location"},
                                {QStringLiteral("status"), "valid"}}),
                    asset_item({{QStringLiteral("id_key"), "a4"}, {QStringLiteral("status"), "odd"}}),
                    asset_item({{QStringLiteral("asset_type"), "Character"}, {QStringLiteral("status"), "valid"}})};
    return parts;
}

} // namespace

TEST(RoutingLazyLoading, TheShotsCategoryGetsItsShotsInNumericOrderWithTheirTakesOnFirstExpansion)
{
    const auto page = page_with(make_result(sample_parts()));
    QTreeWidgetItem* root = root_row(*page);
    ASSERT_TRUE(root);
    root->setExpanded(true);
    EXPECT_EQ(root->childCount(), 2);
    QTreeWidgetItem* shots = root->child(0);
    EXPECT_EQ(shots->childCount(), 0);
    shots->setExpanded(true);
    // Ids are ordered as numbers, so 2 comes before 10, and the text id "intro" lands after 10 but
    // before 1000000. The statuses "orphaned" and "orphaned_files" both show as errors.
    EXPECT_EQ(child_names(shots), (QStringList{"✅ 🎬 One (1)", "❌ 🎬 Opening (2)", "✅ 🎬 Ten (10)",
                                               "❌ 🎬 Unknown Shot intro (intro)", "❌ 🎬 Big (1000000)"}));
    // The icon and the second column take the missing take into account, while the details still
    // give the shot's own status, "valid".
    QTreeWidgetItem* opening = shots->child(1);
    EXPECT_EQ(row_texts(opening), (QStringList{"❌ 🎬 Opening (2)", "Error", "/p/media/2 | Status: valid"}));
    // Takes with digit ids first, in numeric order, then the others in the order of the takes section.
    EXPECT_EQ(child_names(opening), (QStringList{"✅ 🎥 Take 2", "✅ 🎥 base_01.png", "❌ 🎥 video_01.mp4"}));
    // A take with a path is named by the path's last part, split at either kind of slash; the one
    // with an empty path falls back to its id, "Take 2".
    EXPECT_EQ(row_texts(opening->child(2)),
              (QStringList{"❌ 🎥 video_01.mp4", "Error", "media\\2\\video_01.mp4 | Type: final_video"}));
    EXPECT_EQ(health::node_of(opening->child(2))->data.get(QStringLiteral("type")), Value("take_details"));
    // Shot 10 gets its one take, and the take of shot 0 is not put under the shot whose id is
    // text.
    EXPECT_EQ(shots->child(2)->childCount(), 1);
    EXPECT_EQ(shots->child(3)->childCount(), 0);
    // The error rises to the category; a second expansion adds nothing.
    EXPECT_EQ(shots->text(1), QStringLiteral("Error"));
    shots->setExpanded(false);
    shots->setExpanded(true);
    EXPECT_EQ(shots->childCount(), 5);

    // After a refresh the category is unloaded again.
    page->refresh_button()->click();
    ASSERT_TRUE(wait_for_run(*page));
    // The refresh replaced the rows, so root and shots point to deleted items by now and the new
    // root has to be fetched.
    EXPECT_EQ(root_row(*page)->child(0)->childCount(), 0);
    EXPECT_FALSE(root_row(*page)->child(0)->isExpanded());
}

TEST(RoutingLazyLoading, TheAssetsCategoryGroupsItsAssetsByTypeInTheOrderTheyAppear)
{
    const auto page = page_with(make_result(sample_parts()));
    QTreeWidgetItem* assets = root_row(*page)->child(1);
    assets->setExpanded(true);
    // The group key is the type as written, so "character" and "Character" stay two groups
    // although their titles read the same. A missing member makes its group an error, and the
    // unknown status "odd" shows as informational.
    EXPECT_EQ(child_names(assets), (QStringList{"✅ 📦 Location Assets", "❌ 📦 Character Assets",
                                                "ℹ️ 📦 Other Assets", "✅ 📦 Character Assets"}));
    EXPECT_EQ(assets->child(0)->text(2), QStringLiteral("2 assets"));
    EXPECT_EQ(child_names(assets->child(0)), (QStringList{"✅ 📄 Town", "✅ 📄 Old"}));
    // An empty or absent path leaves nothing before the separator, so the details begin with " |
    // ".
    EXPECT_EQ(row_texts(assets->child(1)->child(0)), (QStringList{"❌ 📄 Hero", "Error", " | Type: character"}));
    EXPECT_EQ(row_texts(assets->child(2)->child(0)), (QStringList{"ℹ️ 📄 Asset a4", "Info", " | Type: other"}));
    EXPECT_EQ(assets->child(3)->child(0)->text(0), QStringLiteral("✅ 📄 Asset Unknown"));
    EXPECT_EQ(row_texts(assets->child(0)->child(0)).at(2),
              QStringLiteral("media/locations/Town/t.png | Type: location"));
    // An empty assets category loads nothing, again and again.
    const auto empty = page_with(make_result({}));
    QTreeWidgetItem* none = root_row(*empty)->child(1);
    none->setExpanded(true);
    none->setExpanded(false);
    none->setExpanded(true);
    EXPECT_EQ(none->childCount(), 0);
}

TEST(RoutingLazyLoading, ATakesCategoryGroupsTakesUnderTheirShotNames)
{
    const auto page = page_with(make_result({}));
    QTreeWidget* tree = page->tree_widget();
    tree->clear();
    // Shots 12 and 9 both carry the name Intro from take_item, so the name and not the id must
    // decide the grouping.
    List takes{take_item(12, "u1", "media/12/a.png", "valid"), take_item(9, "u2", "media/9/b.png", "missing")};
    // One flagged take is enough to mark the whole shot.
    takes[1].as_record().set(QStringLiteral("has_orphaned_files"), true);
    Value unnamed = take_item(7, "u3", "", "valid");
    Record copy;
    // Copies each entry but the shot name, to get a take whose shot must be titled from its id:
    // "Shot 7".
    for (const auto& [key, value] : unnamed.as_record().entries()) {
        if (key != QLatin1String("shot_name")) {
            copy.set(key, value);
        }
    }
    takes.push_back(Value(copy));
    const Value section(Record{{QStringLiteral("total_count"), 3},
                               {QStringLiteral("valid_count"), 2},
                               {QStringLiteral("missing_count"), 1},
                               {QStringLiteral("connections"), Value(takes)}});
    page->add_routing_item_to_tree(LightweightRoutingMatrix::create_takes_category(section), tree->invisibleRootItem());
    QTreeWidgetItem* category = tree->topLevelItem(0);
    category->setExpanded(true);
    // Both takes named Intro form one shot with the first take's id; the orphan flag makes it an error.
    EXPECT_EQ(child_names(category), (QStringList{"✅ 🎬 Shot 7 (7)", "❌ 🎬 Intro (12)"}));
    QTreeWidgetItem* intro = find_row(category, QStringLiteral("❌ 🎬 Intro (12)"));
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->text(2), QStringLiteral("2 takes | Orphan media found in this folder"));
    EXPECT_EQ(child_names(intro), (QStringList{"✅ 🎥 a.png", "❌ 🎥 b.png"}));
    QTreeWidgetItem* seven = find_row(category, QStringLiteral("✅ 🎬 Shot 7 (7)"));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->text(2), QStringLiteral("1 takes"));
    EXPECT_EQ(child_names(seven), QStringList{"✅ 🎥 Take u3"});
}

TEST(RoutingLazyLoading, CategoriesWithConnectionsOfOtherKindsGetFileTypeOrPlainRows)
{
    const auto page = page_with(make_result({}));
    QTreeWidget* tree = page->tree_widget();
    tree->clear();
    // The "type" in the node's data, not the node's own type, decides how the rows are made: both
    // nodes here are of type "category", yet their rows differ.
    const RoutingNode orphaned = RoutingItem::make(QStringLiteral("orphans"), QStringLiteral("category"));
    orphaned->data =
        Record{{QStringLiteral("type"), "orphaned"},
               {QStringLiteral("connections"), Value(List{Value(Record{{QStringLiteral("file_type"), "video"}}),
                                                          Value(Record{{QStringLiteral("file_type"), "image"}}),
                                                          Value(Record{{QStringLiteral("file_type"), "video"}})})}};
    const RoutingNode generic = RoutingItem::make(QStringLiteral("misc"), QStringLiteral("category"));
    // The records try the name fallbacks in turn: the name wins over the shot name, the asset name
    // is used when there is no name, and an empty record becomes "Unknown". The numeric path 12 is
    // printed as text.
    generic->data =
        Record{{QStringLiteral("type"), "misc"},
               {QStringLiteral("connections"),
                Value(List{Value(Record{{QStringLiteral("name"), "n"},
                                        {QStringLiteral("shot_name"), "s"},
                                        {QStringLiteral("status"), "valid"}}),
                           Value(Record{{QStringLiteral("asset_name"), "Hero"}, {QStringLiteral("display_path"), 12}}),
                           Value(Record{})})}};
    page->add_routing_item_to_tree(orphaned, tree->invisibleRootItem());
    page->add_routing_item_to_tree(generic, tree->invisibleRootItem());
    tree->topLevelItem(0)->setExpanded(true);
    tree->topLevelItem(1)->setExpanded(true);
    EXPECT_EQ(child_names(tree->topLevelItem(0)), (QStringList{"❌ Video files (2)", "❌ Image files (1)"}));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(2), QStringLiteral("2 orphaned video files"));
    EXPECT_EQ(tree->topLevelItem(0)->text(1), QStringLiteral("Error"));
    QTreeWidgetItem* misc = tree->topLevelItem(1);
    // Here the status is not translated: "valid" stays as it is and gets the bullet, whereas a
    // shot row shows it as healthy. A record without a status counts as info.
    EXPECT_EQ(row_texts(misc->child(0)), (QStringList{"• 📄 n", "Valid", " | Status: valid"}));
    EXPECT_EQ(row_texts(misc->child(1)), (QStringList{"ℹ️ 📄 Hero", "Info", "12 | Status: info"}));
    EXPECT_EQ(misc->child(2)->text(0), QStringLiteral("ℹ️ 📄 Unknown"));
    const RoutingNode node = health::node_of(misc->child(0));
    EXPECT_EQ(node->type, QStringLiteral("misc"));
    EXPECT_EQ(node->data.get(QStringLiteral("type")), Value("misc_details"));
    // Loading every top-level category at once loads them again, rows or not.
    page->load_all_category_details_in_background();
    // The category had three rows, so the second load makes six.
    EXPECT_EQ(misc->childCount(), 6);
}

TEST(RoutingLazyLoading, ExpandingABranchLoadsAndOpensItsCategoriesAndStopsWhenTheTreeIsReplaced)
{
    // With the delay at zero the timer is due at once, but it still needs the event loop, so root
    // is expected to be open only after the wait below.
    const core::ScopedDelay quick(health::EXPAND_TO_DEPTH_DELAY, std::chrono::milliseconds(0));
    const auto page = page_with(make_result(sample_parts()));
    QTreeWidgetItem* root = root_row(*page);
    page->expand_category_children(root);
    QTreeWidgetItem* shots = root->child(0);
    EXPECT_TRUE(shots->isExpanded());
    EXPECT_EQ(shots->childCount(), 5);
    EXPECT_TRUE(shots->child(0)->isExpanded());
    EXPECT_GT(root->child(1)->childCount(), 0);
    EXPECT_FALSE(shots->child(1)->child(0)->isHidden());
    // The timer opens the tree to depth 2 once the walk is done.
    EXPECT_TRUE(testing_support::wait_until([&] { return root->isExpanded(); }, 60000));

    // A refresh that runs while the walk lets events through ends the walk.
    QTimer::singleShot(0, page.get(), [&] { page->start_analysis(); });
    // The zero timer fires when the walk first processes events, so the refresh comes between two
    // of its steps and replaces the rows it works on.
    page->expand_category_children(root_row(*page));
    EXPECT_TRUE(wait_for_run(*page));
    // Zero rows in the new tree show that the walk did not go on to load categories there.
    EXPECT_EQ(root_row(*page)->child(0)->childCount(), 0);
}
