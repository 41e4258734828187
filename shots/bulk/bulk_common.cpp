#include "shots/bulk/bulk_common.h"

#include <QTableWidget>

#include <set>

namespace shots
{

std::vector<SelectedShot> selected_shots(const QTableWidget* table)
{
    std::vector<SelectedShot> shots;
    if (!table) {
        return shots;
    }
    std::set<int> rows;
    for (const QModelIndex& index : table->selectionModel() ? table->selectionModel()->selectedIndexes()
                                                             : QModelIndexList{}) {
        rows.insert(index.row());
    }
    for (const int row : rows) {
        const QTableWidgetItem* name_item = table->item(row, 2);
        if (!name_item) {
            continue;
        }
        SelectedShot shot;
        shot.shot_name = name_item->text();
        if (const QTableWidgetItem* id_item = table->item(row, 0)) {
            bool ok = false;
            const qint64 id = id_item->text().trimmed().toLongLong(&ok);
            if (ok) {
                shot.shot_id = id;
            }
        }
        shots.push_back(shot);
    }
    return shots;
}

QString bracketed_list(const QStringList& items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (QString item : items) {
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        item.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        quoted << QString(QLatin1Char('\'') + item + QLatin1Char('\''));
    }
    return QString(QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

} // namespace shots
