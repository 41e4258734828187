#pragma once

#include "core/base/database.h"

#include "tests/support/TempProject.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace page_testing
{

// Runs one statement on the project's database.
inline void exec_sql(const testing_support::TempProject& project, const QString& sql)
{
    auto db = core::open_database(core::project_db_path(project.path()), core::DbOpen::ReadWrite);
    ASSERT_TRUE(db);
    db->exec(sql.toStdString());
}

// The lines of the project log, without empty ones.
inline QStringList log_lines(const testing_support::TempProject& project)
{
    QFile file(project.file(QStringLiteral("logs/project_log.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The messages of the page's own lines ("<stamp> [INFO] <message>" -> "<message>").
inline QStringList event_messages(const testing_support::TempProject& project)
{
    QStringList messages;
    for (const QString& line : log_lines(project)) {
        const int at = int(line.indexOf(QStringLiteral(" [INFO] ")));
        if (at > 0) {
            messages << line.mid(at + 8);
        }
    }
    return messages;
}

inline void select_rows(QTableWidget& table, std::initializer_list<int> rows)
{
    table.clearSelection();
    for (const int r : rows) {
        table.selectionModel()->select(table.model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The texts of one column, top to bottom.
inline QStringList column_texts(const QTableWidget& table, int column)
{
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QTableWidgetItem* item = table.item(r, column);
        texts << (item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

} // namespace page_testing
