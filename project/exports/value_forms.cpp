/*
 * Decides how database values look once written, in two steps that belong together. column_kind()
 * scans a whole column and sums it up as one kind; typed_value() then converts each value of that
 * column by that kind. float_text() is the last step for reals and lays out their digits itself,
 * so its text does not depend on the locale.
 */
#include "project/exports/value_forms.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace project::exports
{

namespace
{

bool is_integer(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

bool is_real(const QVariant& value)
{
    return value.typeId() == QMetaType::Double;
}

} // namespace

// An integer column needs integers and nothing else: a single NULL or real makes it Real, as with
// 1 and NULL. Any value that is neither a number nor NULL settles the column as Mixed at once, so
// the remaining rows are not looked at.
ColumnKind column_kind(const core::DataTable& table, int column)
{
    bool any_integer = false;
    bool any_real = false;
    bool any_null = false;
    for (const QVariantList& row : table.rows) {
        // A row too short for this column yields an invalid QVariant, which counts as NULL.
        const QVariant& value = row.value(column);
        if (value.isNull()) {
            any_null = true;
        } else if (is_integer(value)) {
            any_integer = true;
        } else if (is_real(value)) {
            any_real = true;
        } else {
            return ColumnKind::Mixed;
        }
    }
    if (!any_integer && !any_real) {
        return ColumnKind::Null;
    }
    if (any_integer && !any_real && !any_null) {
        return ColumnKind::Integer;
    }
    return ColumnKind::Real;
}

QString float_text(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    // The shortest round-trip digits in scientific form, "d.ddde+XX", laid out again: a fixed
    // form while the point lies between 4 places left of the first digit and 16 right of it.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // For 1234.5 the text is "1.2345e+03": digits "12345", exponent 3, so point is 4 and count is
    // 5.
    const int point = exponent + 1; // digits before the point
    const int count = static_cast<int>(digits.size());
    std::string out;
    // The fixed form covers points from -3 to 16: 0.0001 has point -3 and stays fixed, 0.00001 has
    // -4 and becomes 1e-05, and 1e16 has 17 and becomes 1e+16.
    if (point <= -4 || point > 16) {
        out = digits.substr(0, 1);
        if (count > 1) {
            out += '.' + digits.substr(1);
        }
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        // The exponent has at least two digits, hence the zero before a single one.
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
    } else if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= count) {
        // Zeros fill the gap up to the point: 100 has the digit "1" and point 3, which gives "1",
        // "00" and ".0".
        out = digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + '.' + digits.substr(static_cast<std::size_t>(point));
    }
    return QString::fromStdString(sign + out);
}

// `kind` must come from column_kind() for the same column: under Integer a NULL would silently
// turn into 0.
QVariant typed_value(const QVariant& stored, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return QVariant::fromValue<qint64>(stored.toLongLong());
    case ColumnKind::Real:
        return stored.isNull() ? QVariant(std::numeric_limits<double>::quiet_NaN()) : QVariant(stored.toDouble());
    case ColumnKind::Mixed:
        if (is_integer(stored)) {
            return QVariant::fromValue<qint64>(stored.toLongLong());
        }
        return stored;
    case ColumnKind::Null:
        break;
    }
    return QVariant();
}

} // namespace project::exports
