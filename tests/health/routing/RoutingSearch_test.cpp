/*
 * Checks how the search field filters the rows of the routing tree. Each test builds a page from a
 * hand-made result, types into the search box and compares the rows that are still visible with an
 * expected list. Shot rows come into being only when the shots category is opened, so that has to
 * happen before a search that should find them.
 */
#include "health/routing/LightweightRoutingMatrix.h"

#include "tests/health/routing/routing_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using health::List;
using health::Record;
using health::Value;
using namespace routing_testing;

namespace
{

Value shot_item(qint64 id, const char* name, const char* status)
{
    return Value(Record{{QStringLiteral("shot_id"), id},
                        {QStringLiteral("shot_name"), name},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("display_path"), "/p"}});
}

Value take_item(qint64 shot_id, const char* take_id, const char* file_path, const char* status)
{
    return Value(Record{{QStringLiteral("take_id"), take_id},
                        {QStringLiteral("file_path"), file_path},
                        {QStringLiteral("shot_id"), shot_id},
                        {QStringLiteral("display_path"), file_path},
                        {QStringLiteral("take_type"), "base_image"},
                        {QStringLiteral("status"), status}});
}

// The texts of column 0 of the visible rows, depth first.
QStringList visible_rows(QTreeWidgetItem* parent)
{
    QStringList rows;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        // The recursion stays inside this check because isHidden() reports the flag of the row
        // itself. Expansion is not looked at, so rows under a collapsed parent are listed too.
        if (!child->isHidden()) {
            rows << child->text(0);
            rows << visible_rows(child);
        }
    }
    return rows;
}

std::unique_ptr<health::LightweightRoutingMatrix> loaded_page()
{
    ResultParts parts;
    parts.shots = {shot_item(1, "intro", "valid"), shot_item(2, "outro_intro", "valid"),
                   shot_item(3, "Chase", "missing")};
    // Both takes belong to shot 1. The base_02 case finds its row although intro is not opened
    // here, so opening the shots category brings the take rows along.
    parts.takes = {take_item(1, "a", "media/1/base_01.png", "valid"),
                   take_item(1, "b", "media/1/base_02.png", "valid")};
    auto page = page_with(make_result(parts));
    root_row(*page)->setExpanded(true);
    root_row(*page)->child(0)->setExpanded(true);
    return page;
}

} // namespace

TEST(RoutingSearch, AMatchKeepsItsAncestorsVisibleButNotItsDescendants)
{
    const auto page = loaded_page();
    QTreeWidgetItem* top = page->tree_widget()->invisibleRootItem();
    const QStringList all = visible_rows(top);
    // Case is ignored but a leading blank counts: "INTRO" finds both names, while " intro" misses
    // outro_intro, where an underscore precedes the word. "shots.db info" matches across the name
    // and status columns, and "error" matches the status text.
    const struct
    {
        const char* search;
        QStringList visible;
    } cases[] = {
        {"INTRO", {"ℹ️ shots.db", "❌ 🎬 shots (3 total)", "✅ 🎬 intro (1)", "✅ 🎬 outro_intro (2)"}},
        {" intro", {"ℹ️ shots.db", "❌ 🎬 shots (3 total)", "✅ 🎬 intro (1)"}},
        {"base_02", {"ℹ️ shots.db", "❌ 🎬 shots (3 total)", "✅ 🎬 intro (1)", "✅ 🎥 base_02.png"}},
        {"shots.db info", {"ℹ️ shots.db"}},
        {"error", {"ℹ️ shots.db", "❌ 🎬 shots (3 total)", "❌ 🎬 Chase (3)"}},
        {"no such row", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        page->search_box()->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(visible_rows(top), c.visible);
    }
    // Blanks only, or an empty field, bring every row back with its expansion.
    page->search_box()->setText(QStringLiteral("   "));
    EXPECT_EQ(visible_rows(top), all);
    page->search_box()->setText(QStringLiteral("chase"));
    page->search_box()->clear();
    EXPECT_EQ(visible_rows(top), all);
    EXPECT_TRUE(root_row(*page)->child(0)->isExpanded());
}

TEST(RoutingSearch, RowsNotLoadedYetCannotMatchAndAppearWhenLoaded)
{
    ResultParts parts;
    parts.shots = {shot_item(1, "intro", "valid")};
    const auto page = page_with(make_result(parts));
    QTreeWidgetItem* top = page->tree_widget()->invisibleRootItem();
    page->search_box()->setText(QStringLiteral("intro"));
    EXPECT_TRUE(visible_rows(top).isEmpty());
    page->search_box()->setText(QStringLiteral("shots"));
    EXPECT_EQ(visible_rows(top), (QStringList{"ℹ️ shots.db", "✅ 🎬 shots (1 total)"}));
    // The filter "shots" is still active here. The new row appears although its name lacks that
    // word, so loading does not hide what it adds.
    root_row(*page)->child(0)->setExpanded(true);
    EXPECT_EQ(visible_rows(top), (QStringList{"ℹ️ shots.db", "✅ 🎬 shots (1 total)", "✅ 🎬 intro (1)"}));
}
