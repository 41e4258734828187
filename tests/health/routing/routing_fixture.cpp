/*
 * Builds analysis results and loaded pages for the routing tests, and reads rows back out of the
 * tree. make_result turns lists of entries into a complete result with its counts, and page_with
 * hands that result to a page in place of a real analysis and waits until the page has finished
 * with it. The row helpers depend on that wait, because they look only at rows that already exist.
 */
#include "tests/health/routing/routing_fixture.h"

#include "tests/support/wait_until.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using health::List;
using health::Record;
using health::Value;

namespace routing_testing
{

Value category(const List& connections, qint64 valid, qint64 missing, qint64 orphaned)
{
    Record record{{QStringLiteral("connections"), Value(connections)},
                  {QStringLiteral("valid_count"), valid},
                  {QStringLiteral("missing_count"), missing}};
    // A negative number means that the section has no orphaned_count at all, which differs from a
    // count of 0.
    if (orphaned >= 0) {
        record.set(QStringLiteral("orphaned_count"), orphaned);
    }
    record.set(QStringLiteral("total_count"), qint64(connections.size()));
    return Value(record);
}

namespace
{

qint64 count_with(const List& items, const char* status)
{
    qint64 n = 0;
    for (const Value& item : items) {
        n += item.as_record().get(QStringLiteral("status")) == Value(status) ? 1 : 0;
    }
    return n;
}

} // namespace

Value make_result(const ResultParts& parts)
{
    const qint64 shots_valid = count_with(parts.shots, "valid");
    const qint64 takes_valid = count_with(parts.takes, "valid");
    const qint64 assets_valid = count_with(parts.assets, "valid");
    // Orphans given as entries and the extra number are added up, but only the entries are taken
    // off the missing count below. With 4 assets, 2 valid and 1 orphaned, and an extra 2, the
    // section says 1 missing and 3 orphaned.
    const qint64 assets_orphaned = count_with(parts.assets, "orphaned") + parts.assets_orphaned;
    return Value(Record{
        {QStringLiteral("shots"), category(parts.shots, shots_valid, qint64(parts.shots.size()) - shots_valid)},
        {QStringLiteral("takes"), category(parts.takes, takes_valid, qint64(parts.takes.size()) - takes_valid)},
        {QStringLiteral("assets"),
         category(parts.assets, assets_valid,
                  qint64(parts.assets.size()) - assets_valid - count_with(parts.assets, "orphaned"), assets_orphaned)},
        {QStringLiteral("orphaned_files"), Value(parts.orphaned_files)},
        {QStringLiteral("orphaned_asset_folders"), Value(parts.orphaned_asset_folders)},
        {QStringLiteral("empty_folders"), Value(parts.empty_folders)},
        {QStringLiteral("summary"), Record{{QStringLiteral("take_issues"), parts.take_issues}}},
    });
}

std::unique_ptr<health::LightweightRoutingMatrix> page_with(const Value& result)
{
    auto page = std::make_unique<health::LightweightRoutingMatrix>(
        QStringLiteral("/nonexistent/project"), nullptr,
        [result](health::RoutingAnalyzer&, const core::CancelCheck&) { return result; });
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // timeout the page is still returned.
    EXPECT_TRUE(wait_for_run(*page));
    return page;
}

bool wait_for_run(health::LightweightRoutingMatrix& page)
{
    // The enabled refresh button is the sign that a run has ended.
    return testing_support::wait_until([&] { return page.refresh_button()->isEnabled(); }, 120000);
}

QStringList row_texts(const QTreeWidgetItem* row)
{
    return {row->text(0), row->text(1), row->text(2)};
}

QStringList child_names(const QTreeWidgetItem* row)
{
    QStringList names;
    for (int i = 0; i < row->childCount(); ++i) {
        names.append(row->child(i)->text(0));
    }
    return names;
}

// Searches depth first and returns the first exact match, icon included, or null. The parent
// itself is not compared.
QTreeWidgetItem* find_row(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child->text(0) == text) {
            return child;
        }
        if (QTreeWidgetItem* found = find_row(child, text)) {
            return found;
        }
    }
    return nullptr;
}

QTreeWidgetItem* root_row(const health::LightweightRoutingMatrix& page)
{
    // The icon is part of the compared text, so a root drawn with another status gives null as
    // well.
    QTreeWidget* tree = page.tree_widget();
    return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->text(0) == QStringLiteral("ℹ️ shots.db")
               ? tree->topLevelItem(0)
               : nullptr;
}

} // namespace routing_testing
