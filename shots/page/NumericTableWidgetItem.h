#pragma once

#include <QString>
#include <QTableWidgetItem>
#include <QVariant>

class QTableView;

namespace shots
{

// The text a stored value shows in the shots table: integers in decimal, reals in their shortest
// exact form, text as stored, and the empty text for a missing (NULL) value.
QString cell_text(const QVariant& value);

// One cell of the shots table. It shows the value as text, keeps the value itself under
// Qt::UserRole (a null QVariant for a missing one) and cannot be edited. In the shot_id and
// order_number columns (0 and 1) it sorts missing values first, then numbers by their value,
// then any other text; every other column sorts by plain, case-sensitive text.
class NumericTableWidgetItem final : public QTableWidgetItem
{
public:
    // `column_index` is accepted for the callers' sake; the comparison reads the item's own column.
    NumericTableWidgetItem(const QVariant& value, int column_index);

    bool operator<(const QTableWidgetItem& other) const override;
};

// The ordering of the shot_id and order_number columns for two stored values: a strict weak
// ordering (missing < numbers by value < other text by character codes).
bool numeric_column_less(const QVariant& left, const QString& left_text, const QVariant& right,
                         const QString& right_text);

// Gives the table's top-left corner button the given style-sheet colours so that it matches the
// table's base colour; prints which way it went.
void fix_table_corner(QTableView* table, const QString& bg = QStringLiteral("palette(base)"),
                      const QString& border = QStringLiteral("palette(mid)"));

} // namespace shots
