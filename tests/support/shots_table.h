#pragma once

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Shot tables for tests of the pages and operations that read a selection.
namespace testing_support
{

// A shots table as the page shows it: column 0 the shot id, column 1 the order, column 2 the name.
inline std::unique_ptr<QTableWidget> make_shots_table(const std::vector<std::pair<QString, QString>>& id_and_name)
{
    auto table = std::make_unique<QTableWidget>(int(id_and_name.size()), 4);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int r = 0; r < int(id_and_name.size()); ++r) {
        if (!id_and_name[size_t(r)].first.isNull()) {
            table->setItem(r, 0, new QTableWidgetItem(id_and_name[size_t(r)].first));
        }
        table->setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
        if (!id_and_name[size_t(r)].second.isNull()) {
            table->setItem(r, 2, new QTableWidgetItem(id_and_name[size_t(r)].second));
        }
    }
    return table;
}

// Selects exactly the given rows.
inline void select_rows(QAbstractItemView& table, std::initializer_list<int> rows)
{
    table.clearSelection();
    for (const int r : rows) {
        table.selectionModel()->select(table.model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A cell of a shots table (the page's view or a table of widget items), read through its model.
inline QModelIndex cell(const QAbstractItemView& table, int row, int column)
{
    return table.model()->index(row, column);
}

// The text a cell shows; a null text where the cell holds nothing.
inline QString cell_text(const QAbstractItemView& table, int row, int column)
{
    const QVariant text = cell(table, row, column).data(Qt::DisplayRole);
    return text.isValid() ? text.toString() : QString();
}

// The colour of a cell's own background (or foreground) brush.
inline QColor cell_colour(const QAbstractItemView& table, int row, int column, Qt::ItemDataRole role)
{
    return cell(table, row, column).data(role).value<QBrush>().color();
}

// The texts of one column, top to bottom ("<none>" for an empty cell).
inline QStringList column_texts(const QAbstractItemView& table, int column)
{
    QStringList texts;
    for (int r = 0; r < table.model()->rowCount(); ++r) {
        const QVariant text = cell(table, r, column).data(Qt::DisplayRole);
        texts << (text.isValid() ? text.toString() : QStringLiteral("<none>"));
    }
    return texts;
}

// The header label of a column.
inline QString header_text(const QAbstractItemView& table, int column)
{
    return table.model()->headerData(column, Qt::Horizontal).toString();
}

} // namespace testing_support
