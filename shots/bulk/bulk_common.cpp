/*
 * Reads shots out of a table view through its model and renders names as list text. Selected rows
 * are found first, then the name and id cells of each are read; a missing view, model or cell
 * gives no value or an empty result.
 */
#include "shots/bulk/bulk_common.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace shots
{

std::optional<QString> table_cell_text(const QAbstractItemView* table, int row, int column)
{
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    if (!model) {
        return std::nullopt;
    }
    const QVariant text = model->index(row, column).data(Qt::DisplayRole);
    if (!text.isValid()) {
        return std::nullopt;
    }
    return text.toString();
}

std::optional<qint64> table_shot_id(const QAbstractItemView* table, int row)
{
    const std::optional<QString> text = table_cell_text(table, row, 0);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // Surrounding spaces are accepted, so " 42 " gives 42, while "4.5" or empty text gives no
    // value.
    const qint64 id = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::set<int> table_selected_rows(const QAbstractItemView* table)
{
    std::set<int> rows;
    const QItemSelectionModel* selection = table ? table->selectionModel() : nullptr;
    if (!selection) {
        return rows;
    }
    // Ranges can share rows, such as two separate cells of row 3; the set keeps that row once.
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            rows.insert(r);
        }
    }
    return rows;
}

std::vector<SelectedShot> selected_shots(const QAbstractItemView* table)
{
    std::vector<SelectedShot> shots;
    for (const int row : table_selected_rows(table)) {
        const std::optional<QString> name = table_cell_text(table, row, 2);
        if (!name) {
            continue;
        }
        // A row without a readable id is kept with an empty shot_id; only a missing name drops it.
        shots.push_back(SelectedShot{table_shot_id(table, row), *name});
    }
    return shots;
}

QString bracketed_list(const QStringList& items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (QString item : items) {
        // Backslashes go first, or the one put before a quote would itself be doubled: it's
        // becomes 'it\'s'.
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        item.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        quoted << QString(QLatin1Char('\'') + item + QLatin1Char('\''));
    }
    return QString(QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

} // namespace shots
