/*
 * Keeps the loaded shots as raw values and answers a table view's requests for text, values,
 * brushes, headers and flags, turning a value into text only when it is asked for. The colours lie
 * in a second vector parallel to the rows, so a refill and a sort have to rebuild both together.
 * Rows may be shorter than the column list, which is why a cell is tested for existence before it
 * is read. Styling stores a colour per row and two shared pairs of brushes, then tells the view
 * only about rows that look different.
 */
#include "shots/page/ShotsTableModel.h"

#include "shots/page/NumericTableWidgetItem.h"

#include <algorithm>
#include <numeric>

namespace shots
{
namespace
{

// Compared with last - first, so rows 3 to 6 (difference 3) still go cell by cell, while rows 3 to
// 7 go out as one range.
constexpr int SMALL_RUN_ROWS = 4;

bool same_brushes(const ShotsTableModel::Brushes& a, const ShotsTableModel::Brushes& b)
{
    return a.background == b.background && a.foreground == b.foreground;
}

} // namespace

ShotsTableModel::ShotsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ShotsTableModel::set_columns(const QStringList& columns)
{
    if (!m_columns.isEmpty() || columns.isEmpty()) {
        return;
    }
    // Qt takes the last index as inclusive, hence size - 1; an empty list would give -1 here,
    // which the early return rules out.
    beginInsertColumns(QModelIndex(), 0, int(columns.size()) - 1);
    m_columns = columns;
    endInsertColumns();
}

void ShotsTableModel::set_rows(const DataTable& rows)
{
    beginResetModel();
    m_rows = rows.rows;
    // One colour per row, sized inside the reset so that a view never sees the two vectors
    // disagree. Coloured rows need a new styling pass after a refill.
    m_colours.assign(m_rows.size(), RowColour::None);
    endResetModel();
}

bool ShotsTableModel::has_cell(int row, int column) const
{
    // The last test covers short rows: with 10 columns and a row of 7 values, columns 7 to 9 have
    // no cell.
    return row >= 0 && row < int(m_rows.size()) && column >= 0 && column < int(m_columns.size()) &&
           column < int(m_rows[size_t(row)].size());
}

QVariant ShotsTableModel::value(int row, int column) const
{
    if (!has_cell(row, column)) {
        return QVariant();
    }
    const QVariant& stored = m_rows[size_t(row)].at(column);
    // A typed null is turned into a plain invalid QVariant, so callers test one form of "missing"
    // only.
    return stored.isValid() && !stored.isNull() ? stored : QVariant();
}

std::optional<QString> ShotsTableModel::text(int row, int column) const
{
    // Unlike value(), this tells a cell the row lacks (no value) from a stored null, which goes
    // through cell_text.
    if (!has_cell(row, column)) {
        return std::nullopt;
    }
    return cell_text(m_rows[size_t(row)].at(column));
}

int ShotsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ShotsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ShotsTableModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    // Brushes are refused here too, so the cells past the end of a short row take none from the
    // model.
    if (!index.isValid() || !has_cell(row, column)) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell_text(m_rows[size_t(row)].at(column));
    case Qt::UserRole:
        return value(row, column);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        const RowColour colour = m_colours[size_t(row)];
        if (colour == RowColour::None) {
            // An invalid answer lets the view use its own colours for the row.
            return QVariant();
        }
        const Brushes& brushes = colour == RowColour::Selected ? m_selected_brushes : m_other_brushes;
        return role == Qt::BackgroundRole ? brushes.background : brushes.foreground;
    }
    default:
        return QVariant();
    }
}

QVariant ShotsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0) {
        return QVariant();
    }
    if (orientation == Qt::Horizontal) {
        return section < int(m_columns.size()) ? QVariant(m_columns.at(section)) : QVariant();
    }
    // Row numbers count from 1, whatever row stands there.
    return section < int(m_rows.size()) ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags ShotsTableModel::flags(const QModelIndex& index) const
{
    // Checks the table's bounds, not has_cell: the empty cells of a short row stay selectable.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_columns.size())) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void ShotsTableModel::sort(int column, Qt::SortOrder order)
{
    // Qt uses column -1 for "no sort column"; the rows then stay in their present order.
    if (column < 0 || column >= int(m_columns.size())) {
        return;
    }
    // Rows with a value for the column are sorted (stable, descending by the swapped comparison);
    // rows without one follow in their present order.
    std::vector<int> sortable;
    std::vector<int> unsortable;
    // The texts are made once per row, because the comparison asks for each of them many times.
    std::vector<QString> texts(m_rows.size());
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (has_cell(r, column)) {
            texts[size_t(r)] = cell_text(m_rows[size_t(r)].at(column));
            sortable.push_back(r);
        } else {
            unsortable.push_back(r);
        }
    }
    const bool numeric = column == 0 || column == 1;
    const auto less = [&](int left, int right) {
        if (numeric) {
            return numeric_column_less(value(left, column), texts[size_t(left)], value(right, column),
                                       texts[size_t(right)]);
        }
        return texts[size_t(left)] < texts[size_t(right)];
    };
    if (order == Qt::AscendingOrder) {
        std::stable_sort(sortable.begin(), sortable.end(), less);
    } else {
        // Swapping the arguments, not reversing the result, keeps equal rows in place: keys 2a, 1,
        // 2b become 2a, 2b, 1, where a reversed ascending order would give 2b, 2a, 1.
        std::stable_sort(sortable.begin(), sortable.end(), [&less](int left, int right) { return less(right, left); });
    }
    // From here on, sortable holds each old row number exactly once, at its new position.
    sortable.insert(sortable.end(), unsortable.begin(), unsortable.end());

    // Has to come before any row moves, since views save the state they want to keep on this
    // signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of sortable: for {2, 0, 1}, old row 2 goes to 0, old row 0 to 1 and old row 1 to
    // 2.
    std::vector<int> new_row_of(m_rows.size());
    std::vector<QVariantList> rows(m_rows.size());
    std::vector<RowColour> colours(m_rows.size());
    for (size_t i = 0; i < sortable.size(); ++i) {
        const size_t old_row = size_t(sortable[i]);
        new_row_of[old_row] = int(i);
        rows[i] = std::move(m_rows[old_row]);
        colours[i] = m_colours[old_row];
    }
    m_rows = std::move(rows);
    m_colours = std::move(colours);
    // Selections and the current cell rest on persistent indexes; without this remapping they
    // would stay at the old row numbers and point to other shots.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        moved.append(createIndex(new_row_of[size_t(index.row())], index.column()));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ShotsTableModel::style_rows(const std::set<int>& selected, const Brushes& selected_brushes,
                                 const std::optional<Brushes>& other_brushes)
{
    // New colours repaint every row that shows them; otherwise only rows that change are told.
    const bool selected_changed = !same_brushes(m_selected_brushes, selected_brushes);
    const bool other_changed = other_brushes && !same_brushes(m_other_brushes, *other_brushes);
    m_selected_brushes = selected_brushes;
    if (other_brushes) {
        m_other_brushes = *other_brushes;
    }
    const RowColour unselected = other_brushes ? RowColour::Other : RowColour::None;
    // Start of the open run of changed rows, -1 for none. Changes in rows 2, 3 and 7 are announced
    // as 2 to 3 and 7 to 7.
    int first_changed = -1;
    for (int r = 0; r < int(m_colours.size()); ++r) {
        const RowColour wanted = selected.count(r) ? RowColour::Selected : unselected;
        const bool changed = m_colours[size_t(r)] != wanted || (wanted == RowColour::Selected && selected_changed) ||
                             (wanted == RowColour::Other && other_changed);
        m_colours[size_t(r)] = wanted;
        if (changed && first_changed < 0) {
            first_changed = r;
        } else if (!changed && first_changed >= 0) {
            announce_colours(first_changed, r - 1);
            first_changed = -1;
        }
    }
    // Closes a run that reaches the last row, which the loop has no later row to end.
    if (first_changed >= 0) {
        announce_colours(first_changed, int(m_colours.size()) - 1);
    }
}

void ShotsTableModel::recolour(const Brushes& selected_brushes, const Brushes& other_brushes)
{
    const bool selected_changed = !same_brushes(m_selected_brushes, selected_brushes);
    const bool other_changed = !same_brushes(m_other_brushes, other_brushes);
    m_selected_brushes = selected_brushes;
    m_other_brushes = other_brushes;
    const auto shows_new = [&](RowColour colour) {
        return (colour == RowColour::Selected && selected_changed) || (colour == RowColour::Other && other_changed);
    };
    // Announces one span from the first to the last affected row, unaffected rows between them
    // included; style_rows splits such spans.
    const auto first = std::find_if(m_colours.begin(), m_colours.end(), shows_new);
    if (first == m_colours.end()) {
        return;
    }
    const auto last = std::find_if(m_colours.rbegin(), m_colours.rend(), shows_new);
    // The reverse iterator is turned back into a row: of 10 rows with the last match at row 6,
    // rend - last is 7, less 1 gives 6.
    announce_colours(int(first - m_colours.begin()), int(m_colours.rend() - last) - 1);
}

void ShotsTableModel::announce_colours(int first, int last)
{
    // Without columns there is no cell to name in the signal.
    if (m_columns.isEmpty()) {
        return;
    }
    const QList<int> roles{Qt::BackgroundRole, Qt::ForegroundRole};
    const int last_column = int(m_columns.size()) - 1;
    // A view repaints just the cell for a one-cell change but its whole viewport for a range:
    // the row or two of a click are announced cell by cell, a long run at once.
    if (last - first < SMALL_RUN_ROWS) {
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c <= last_column; ++c) {
                const QModelIndex cell = index(r, c);
                emit dataChanged(cell, cell, roles);
            }
        }
        return;
    }
    emit dataChanged(index(first, 0), index(last, last_column), roles);
}

} // namespace shots
