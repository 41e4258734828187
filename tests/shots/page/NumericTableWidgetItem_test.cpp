/*
 * Checks how table cells that take typed values show, keep and order them, and how the table's
 * corner button gets its style. Ordering is tested on two levels: sorted_texts sorts a real
 * QTableWidget and reads the texts back from top to bottom, while the consistency test calls
 * numeric_column_less directly on pairs of values. The column number decides the rule, with
 * columns 0 and 1 compared as numbers and column 2 as text, so tests pass the column to the item
 * as well as to the table.
 */
#include "shots/page/NumericTableWidgetItem.h"

#include "core/base/console.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using shots::NumericTableWidgetItem;

namespace
{

// A one-column-per-case table: the values go into `column` of a table with three columns.
QStringList sorted_texts(const std::vector<QVariant>& values, int column, Qt::SortOrder order)
{
    // The table gets one row per value and leaves its other two columns empty. setItem passes
    // ownership of the new item to the table, so nothing is deleted here.
    QTableWidget table(int(values.size()), 3);
    for (int r = 0; r < int(values.size()); ++r) {
        table.setItem(r, column, new NumericTableWidgetItem(values[size_t(r)], column));
    }
    table.sortItems(column, order);
    QStringList texts;
    // Rows are read after the sort, so the list shows the positions in which the items ended up.
    for (int r = 0; r < table.rowCount(); ++r) {
        texts << table.item(r, column)->text();
    }
    return texts;
}

} // namespace

TEST(NumericTableWidgetItem, ShowsTheValueKeepsItUnderUserRoleAndCannotBeEdited)
{
    struct Case
    {
        QVariant value;
        QString text;
    } cases[] = {
        {QVariant(qint64(12)), QStringLiteral("12")},
        {QVariant(2.5), QStringLiteral("2.5")},
        {QVariant(QStringLiteral("Opening")), QStringLiteral("Opening")},
        {QVariant(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        NumericTableWidgetItem item(c.value, 0);
        EXPECT_EQ(item.text(), c.text);
        // Nullness is compared for every case, but the value itself only where there is one, so
        // the missing value is required to stay null and not to turn into 0 or an empty text.
        EXPECT_EQ(item.data(Qt::UserRole).isNull(), c.value.isNull());
        if (!c.value.isNull()) {
            EXPECT_EQ(item.data(Qt::UserRole), c.value);
        }
        // Qt makes table items editable by default, so the item has to clear this flag itself.
        EXPECT_FALSE(item.flags() & Qt::ItemIsEditable);
    }
}

TEST(NumericTableWidgetItem, SortsIdAndOrderColumnsAsNumbersAndOtherColumnsAsText)
{
    // As text these would sort as 1, 10, 2, so the expected 1, 2, 10 can only come from comparing
    // numbers.
    const std::vector<QVariant> numbers = {QVariant(qint64(10)), QVariant(qint64(2)), QVariant(qint64(1))};
    EXPECT_EQ(sorted_texts(numbers, 0, Qt::AscendingOrder), QStringList({"1", "2", "10"}));
    EXPECT_EQ(sorted_texts(numbers, 1, Qt::AscendingOrder), QStringList({"1", "2", "10"}));
    EXPECT_EQ(sorted_texts(numbers, 1, Qt::DescendingOrder), QStringList({"10", "2", "1"}));

    // Column 2 compares character by character: "Shot 10" precedes "Shot 2" because '1' comes
    // before '2', and "Zebra" precedes "apple" because capitals come before small letters. Even
    // the texts "2" and "10" are not read as numbers here.
    const std::vector<QVariant> names = {QVariant(QStringLiteral("Shot 2")), QVariant(QStringLiteral("Shot 10")),
                                         QVariant(QStringLiteral("apple")),  QVariant(QStringLiteral("Zebra")),
                                         QVariant(QStringLiteral("2")),      QVariant(QStringLiteral("10"))};
    EXPECT_EQ(sorted_texts(names, 2, Qt::AscendingOrder),
              QStringList({"10", "2", "Shot 10", "Shot 2", "Zebra", "apple"}));
}

TEST(NumericTableWidgetItem, PutsMissingValuesFirstThenNumbersThenOtherText)
{
    // In a numeric column the text "3" counts as a number and lands between 2.5 and 10, while "B"
    // and "abc" follow all numbers in text order. Descending order is the exact mirror, so the
    // missing value then comes last.
    const std::vector<QVariant> mixed = {
        QVariant(QStringLiteral("abc")), QVariant(qint64(10)), QVariant(),
        QVariant(QStringLiteral("3")),   QVariant(2.5),        QVariant(QStringLiteral("B"))};
    EXPECT_EQ(sorted_texts(mixed, 1, Qt::AscendingOrder), QStringList({"", "2.5", "3", "10", "B", "abc"}));
    EXPECT_EQ(sorted_texts(mixed, 1, Qt::DescendingOrder), QStringList({"abc", "B", "10", "3", "2.5", ""}));
}

TEST(NumericTableWidgetItem, OrdersEveryPairOfValuesConsistently)
{
    // A strict weak ordering: irreflexive, asymmetric and transitive over a mix of kinds, so a
    // sort can never scramble the table.
    const std::vector<QVariant> values = {QVariant(),
                                          QVariant(qint64(1)),
                                          QVariant(qint64(10)),
                                          QVariant(2.0),
                                          QVariant(QStringLiteral("2")),
                                          QVariant(QStringLiteral("x")),
                                          QVariant(QStringLiteral("10a")),
                                          QVariant(QStringLiteral("")),
                                          QVariant(QStringLiteral("nan")),
                                          QVariant(QStringLiteral("A"))};
    auto less = [](const QVariant& a, const QVariant& b) {
        return shots::numeric_column_less(a, shots::cell_text(a), b, shots::cell_text(b));
    };
    for (const QVariant& a : values) {
        EXPECT_FALSE(less(a, a)) << shots::cell_text(a).toStdString();
        // Ten values give 100 pairs, each tried in both directions, and 1000 triples for
        // transitivity.
        for (const QVariant& b : values) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const QVariant& c : values) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
            }
        }
    }
}

TEST(FixTableCorner, StylesTheCornerButtonOrSaysThereIsNone)
{
    // One capture serves both calls, because the two expected messages differ and cannot be
    // mistaken for each other.
    core::ConsoleCapture capture;
    QTableWidget table(2, 2);
    shots::fix_table_corner(&table);
    EXPECT_TRUE(capture.contains(QStringLiteral("Corner button found; applying style fix.")));
    // Searching by type without a name is enough, since the corner button is the one button a
    // plain table widget has.
    auto* button = table.findChild<QAbstractButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->styleSheet(),
              QStringLiteral("QAbstractButton { background-color: palette(base); border: 1px solid palette(mid); }"));

    // A null table is accepted and ends in the same message as a table without a corner button.
    shots::fix_table_corner(nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("No corner button found—check if table headers are enabled.")));
}
