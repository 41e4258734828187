/*
 * Turns stored values into table cells and orders them. cell_text() makes the visible text, while
 * the item keeps the raw value under Qt::UserRole so that columns 0 and 1 can compare numbers
 * instead of digits. numeric_column_less() holds that ordering without needing an item. A separate
 * helper colours the table's corner button.
 */
#include "shots/page/NumericTableWidgetItem.h"

#include "core/base/console.h"

#include <QAbstractButton>
#include <QLocale>
#include <QStyle>
#include <QTableView>

#include <cmath>
#include <optional>

namespace shots
{
namespace
{

// A value read as a finite number: integers and reals as they are, text parsed as a decimal number.
std::optional<double> as_number(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    double number = 0.0;
    // Types not listed go through their text: " 12 " reads as 12, while a bool becomes "true" or
    // "false" and is no number.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
        number = value.toDouble(&ok);
        break;
    default:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    }
    // Text such as "nan" parses successfully, but NaN compares false with everything and would
    // break the sort order, so it counts as other text.
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

} // namespace

QString cell_text(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    switch (value.typeId()) {
    case QMetaType::Double:
        // The shortest form that reads back to the same double: 0.1 shows "0.1" and 2.0 shows "2".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

NumericTableWidgetItem::NumericTableWidgetItem(const QVariant& value, int column_index)
    : QTableWidgetItem(cell_text(value))
{
    Q_UNUSED(column_index)
    setData(Qt::UserRole, value.isValid() && !value.isNull() ? value : QVariant());
    setFlags(flags() & ~Qt::ItemIsEditable);
}

bool numeric_column_less(const QVariant& left, const QString& left_text, const QVariant& right,
                         const QString& right_text)
{
    // Rank: 0 missing, 1 number, 2 other text. Within a rank: equal, by value, by text.
    const bool left_missing = left.isNull() || !left.isValid();
    const bool right_missing = right.isNull() || !right.isValid();
    const std::optional<double> left_number = left_missing ? std::nullopt : as_number(left);
    const std::optional<double> right_number = right_missing ? std::nullopt : as_number(right);
    // NULL, "abc", 10 and "9" get ranks 0, 2, 1 and 1, so they sort as NULL, "9", 10, "abc".
    const int left_rank = left_missing ? 0 : (left_number ? 1 : 2);
    const int right_rank = right_missing ? 0 : (right_number ? 1 : 2);
    if (left_rank != right_rank) {
        return left_rank < right_rank;
    }
    if (left_rank == 1) {
        return *left_number < *right_number;
    }
    if (left_rank == 2) {
        return left_text < right_text;
    }
    // Two missing values are equal, so neither is less.
    return false;
}

bool NumericTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    // column() is -1 for an item outside a table, which then compares by text. In text order "10"
    // comes before "9".
    const int own_column = column();
    if (own_column == 0 || own_column == 1) {
        return numeric_column_less(data(Qt::UserRole), text(), other.data(Qt::UserRole), other.text());
    }
    return text() < other.text();
}

void fix_table_corner(QTableView* table, const QString& bg, const QString& border)
{
    // Takes the first button found among the table's descendants; a null table ends in the same
    // message as a missing button.
    auto* button = table ? table->findChild<QAbstractButton*>() : nullptr;
    if (!button) {
        core::console(QStringLiteral("No corner button found—check if table headers are enabled."));
        return;
    }
    core::console(QStringLiteral("Corner button found; applying style fix."));
    button->setStyleSheet(
        QStringLiteral("QAbstractButton { background-color: %1; border: 1px solid %2; }").arg(bg, border));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

} // namespace shots
