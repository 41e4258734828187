/*
 * Both parsers test the form with a pattern first, which leaves toLongLong to refuse numbers
 * outside 64 bits. all_ascii_digits checks characters only and sets no limit on length.
 */
#include "core/base/integer_text.h"

#include <QRegularExpression>

namespace core
{

std::optional<qint64> parse_integer_text(const QString& text)
{
    // "1_000" passes; "_1", "1_" and "1__0" do not.
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?[0-9]+(_[0-9]+)*\\s*$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    QString digits = text.trimmed();
    // toLongLong accepts no underscores, so "1_000" must become "1000" first.
    digits.remove(QLatin1Char('_'));
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> parse_decimal_integer(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool all_ascii_digits(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        // A plain range test, because QChar::isDigit also accepts digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace core
