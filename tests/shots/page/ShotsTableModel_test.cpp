/*
 * Checks the shots table model without a view: filling, sorting, row colours, the selection across
 * a sort and the change signals. The tests hand the columns of table_of to set_columns and its
 * rows to set_rows, then sort or style and read the result back through indexes and text(). Row
 * numbers mean positions in the current order, so after a sort the same number can stand for
 * another shot.
 */
#include "shots/page/ShotsTableModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

using shots::ShotsTableModel;

namespace
{

// Rows of (shot_id, order_number, shot_name); a row of one value has no order or name cell.
shots::DataTable table_of(const std::vector<QVariantList>& rows)
{
    shots::DataTable table;
    table.columns = QStringList{QStringLiteral("shot_id"), QStringLiteral("order_number"), QStringLiteral("shot_name")};
    table.rows = rows;
    return table;
}

QStringList column(const ShotsTableModel& model, int c)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        texts << model.text(r, c).value_or(QStringLiteral("<none>"));
    }
    return texts;
}

const ShotsTableModel::Brushes SELECTED{QBrush(Qt::darkBlue), QBrush(Qt::white)};
const ShotsTableModel::Brushes OTHER{QBrush(Qt::white), QBrush(Qt::black)};

} // namespace

TEST(ShotsTableModel, PassesTheModelTesterThroughFillsSortsAndStyling)
{
    ShotsTableModel model;
    // The tester listens from the empty model onwards, so each later step is checked as it
    // happens. In Fatal mode a broken model rule aborts the run instead of failing one
    // expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set_columns(table_of({}).columns);
    // The last row has only an id, so the tester also walks over a row shorter than the header.
    model.set_rows(table_of({{qint64(3), qint64(1), "c"}, {qint64(1), qint64(2), "a"}, {qint64(2)}}));
    model.sort(0, Qt::DescendingOrder);
    model.style_rows({0, 2}, SELECTED, OTHER);
    model.style_rows({1}, SELECTED, std::nullopt);
    model.set_rows(table_of({{qint64(9), qint64(9), "z"}}));
    model.set_columns({QStringLiteral("other")}); // a table keeps its columns

    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("shot_name"));
    // Row headers count from 1 while model rows count from 0.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
    const QModelIndex name = model.index(0, 2);
    EXPECT_EQ(name.data().toString(), QStringLiteral("z"));
    EXPECT_EQ(name.data(Qt::UserRole).toString(), QStringLiteral("z"));
    EXPECT_FALSE(name.flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(name.flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(name.data(Qt::BackgroundRole).isValid()); // a refill drops the colours
}

TEST(ShotsTableModel, ShowsValuesAsTextAndKeepsTheRawValue)
{
    ShotsTableModel model;
    model.set_columns(table_of({}).columns);
    model.set_rows(table_of({{qint64(12), 2.5, QVariant()}, {qint64(13)}}));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("12"));
    // The raw value keeps its integer type under UserRole, although the display role gives text.
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).typeId(), QMetaType::LongLong);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("2.5"));
    // A missing value shows as an empty cell without a raw value; a short row has no cell at all.
    EXPECT_EQ(model.index(0, 2).data(), QVariant(QString()));
    EXPECT_FALSE(model.index(0, 2).data(Qt::UserRole).isValid());
    EXPECT_FALSE(model.index(1, 2).data().isValid());
    EXPECT_FALSE(model.text(1, 2).has_value());
}

TEST(ShotsTableModel, SortsIdsAndOrdersAsNumbersAndEveryOtherColumnAsPlainText)
{
    struct Case
    {
        const char* name;
        int column;
        Qt::SortOrder order;
        QStringList ids; // the shot ids top to bottom after the sort
    } cases[] = {
        {"ids ascending: numbers by value, missing first, text last", 0, Qt::AscendingOrder, {"", "2", "10", "x"}},
        {"ids descending", 0, Qt::DescendingOrder, {"x", "10", "2", ""}},
        {"orders ascending: equal orders keep their rows' order", 1, Qt::AscendingOrder, {"10", "x", "2", ""}},
        {"orders descending: equal orders keep their rows' order", 1, Qt::DescendingOrder, {"2", "10", "x", ""}},
        {"names ascending by character codes, a row without the cell last",
         2,
         Qt::AscendingOrder,
         {"2", "x", "10", ""}},
        {"names descending, a row without the cell still last", 2, Qt::DescendingOrder, {"10", "x", "2", ""}},
        {"no sort column keeps the order", -1, Qt::AscendingOrder, {"10", "2", "x", ""}},
    };
    // Each case fills a new model, because equal keys keep their earlier order and a previous sort
    // would otherwise change the expected result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotsTableModel model;
        model.set_columns(table_of({}).columns);
        model.set_rows(table_of({{qint64(10), qint64(1), "Zebra"},
                                 {qint64(2), qint64(5), "Shot 10"},
                                 {"x", qint64(1), "Shot 2"},
                                 {QVariant()}}));
        // Orders are 1, 5, 1 and a missing cell. Descending gives 5 first, then id 10 before x as
        // they were filled, then the short row. Names compare by character, so "Shot 10" comes
        // before "Shot 2" because '1' is below '2'.
        model.sort(c.column, c.order);
        // A missing id and a missing cell both count as empty text here, so the expected lists
        // need only one spelling.
        EXPECT_EQ(column(model, 0).replaceInStrings(QStringLiteral("<none>"), QString()), c.ids);
    }
}

TEST(ShotsTableModel, SelectionAndColoursFollowTheirRowsThroughASort)
{
    ShotsTableModel model;
    model.set_columns(table_of({}).columns);
    model.set_rows(table_of({{qint64(1), qint64(1), "a"}, {qint64(2), qint64(2), "b"}, {qint64(3), qint64(3), "c"}}));
    // The selection model works on the model directly and holds on to its indexes, so it stays
    // right only if the sort moves those indexes along with their rows.
    QItemSelectionModel selection(&model);
    selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    model.style_rows({0}, SELECTED, OTHER);

    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(column(model, 0), QStringList({"3", "2", "1"}));
    // Id 1 was selected in row 0 and the descending sort puts it in row 2, so both its selection
    // and its colours are expected there.
    EXPECT_TRUE(selection.isRowSelected(2, QModelIndex()));
    EXPECT_FALSE(selection.isRowSelected(0, QModelIndex()));
    EXPECT_EQ(model.index(2, 1).data(Qt::BackgroundRole).value<QBrush>(), SELECTED.background);
    EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QBrush>(), OTHER.foreground);
}

TEST(ShotsTableModel, AStylingPassAnnouncesOnlyTheRowsWhoseColoursChange)
{
    ShotsTableModel model;
    model.set_columns(table_of({}).columns);
    std::vector<QVariantList> rows;
    for (int i = 0; i < 50; ++i) {
        rows.push_back({qint64(i), qint64(i), QStringLiteral("s%1").arg(i)});
    }
    model.set_rows(table_of(rows));
    // The spy starts after the fill, so it records only what styling announces.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Gathers the rows covered by the recorded signals and then empties the spy, so each call
    // reports only what came since the last clearing. The set counts a row once, whether it was
    // told as one range or cell by cell.
    const auto announced_rows = [&changed] {
        std::set<int> announced;
        for (const QList<QVariant>& signal : changed) {
            for (int r = signal.at(0).toModelIndex().row(); r <= signal.at(1).toModelIndex().row(); ++r) {
                announced.insert(r);
            }
        }
        changed.clear();
        return announced;
    };

    model.style_rows({3}, SELECTED, OTHER); // every row takes a colour
    EXPECT_EQ(announced_rows().size(), 50u);
    // Row 3 already has the selected colours, so only row 7 changes.
    model.style_rows({3, 7}, SELECTED, OTHER); // one click: one row
    EXPECT_EQ(announced_rows(), std::set<int>({7}));
    model.style_rows({3, 7}, SELECTED, OTHER);
    EXPECT_TRUE(announced_rows().empty());
    // One row's change is told cell by cell, so that a view repaints that row alone.
    model.style_rows({3}, SELECTED, OTHER);
    // Row 7 falls back to the other colours, which makes one signal for each of its three columns.
    EXPECT_EQ(changed.count(), 3);
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex(), signal.at(1).toModelIndex());
    }
    changed.clear();
    // New palette colours reach every row that shows them.
    model.style_rows({3}, SELECTED, ShotsTableModel::Brushes{QBrush(Qt::gray), QBrush(Qt::black)});
    // All 50 rows except row 3, which keeps its selected colours.
    EXPECT_EQ(announced_rows().size(), 49u);
    EXPECT_EQ(model.index(0, 0).data(Qt::BackgroundRole).value<QBrush>(), QBrush(Qt::gray));
}
