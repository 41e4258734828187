#pragma once

#include "shots/bulk/bulk_common.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace shots
{

// The rows the shots table shows, one per shot, with the loaded column names as header labels.
// A cell shows its value as text (empty for a missing value), keeps the value itself under
// Qt::UserRole (a null QVariant for a missing one) and cannot be edited. Sorting puts the
// shot_id and order_number columns (0 and 1) in numeric order and every other column in plain,
// case-sensitive text order, keeping equal rows in place. The selection colours are the model's
// too: a styling pass gives the selected rows one pair of brushes and the other rows another
// pair or none, and only rows whose colours change are announced. Refilling replaces every row
// and drops the colours. Owned by its view; GUI thread only.
class ShotsTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ShotsTableModel(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShotsTableModel)

    // Sets the columns; a table that has columns keeps them (later loads replace rows only).
    void set_columns(const QStringList& columns);
    const QStringList& columns() const { return m_columns; }
    // Replaces every row (values beyond the last column are not shown; a shorter row leaves its
    // last cells empty of any value, as cells without an item).
    void set_rows(const DataTable& rows);

    // The raw value of a cell; an invalid QVariant where the row holds no value for the column.
    QVariant value(int row, int column) const;
    // The text a cell shows; no value where the row holds no value for the column.
    std::optional<QString> text(int row, int column) const;

    // A styling pass: rows in `selected` get `selected_brushes`, the others `other_brushes`, or
    // no brushes of their own when `other_brushes` is empty (the view's colours show there).
    struct Brushes
    {
        QBrush background;
        QBrush foreground;
    };
    void style_rows(const std::set<int>& selected, const Brushes& selected_brushes,
                    const std::optional<Brushes>& other_brushes);
    // New brushes for the rows that show brushes of their own (after a theme change), each row
    // keeping its pair: the selected pair, or the other pair.
    void recolour(const Brushes& selected_brushes, const Brushes& other_brushes);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // Which pair of brushes a row shows: none of its own, the selected pair, or the other pair.
    enum class RowColour : char {
        None,
        Selected,
        Other,
    };
    bool has_cell(int row, int column) const;
    // Announces the colour change of rows [first, last].
    void announce_colours(int first, int last);

    QStringList m_columns;
    std::vector<QVariantList> m_rows;
    std::vector<RowColour> m_colours;
    Brushes m_selected_brushes;
    Brushes m_other_brushes;
};

} // namespace shots
