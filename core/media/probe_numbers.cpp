/*
 * Turns number text into doubles and reports unusable text as a missing value instead of throwing.
 * A frame rate goes through real_number whole, or piece by piece when it holds a slash.
 */
#include "core/media/probe_numbers.h"

#include <QStringList>

namespace core
{
namespace
{

QString not_a_number(const QString& text)
{
    return QStringLiteral("could not convert '%1' to a number").arg(text);
}

} // namespace

std::optional<double> real_number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

FrameRate parse_frame_rate(const QString& text)
{
    if (!text.contains(QLatin1Char('/'))) {
        if (const std::optional<double> value = real_number(text)) {
            return {value, QString()};
        }
        return {std::nullopt, not_a_number(text)};
    }
    // Empty pieces are kept, so "30/" splits in two and fails at its denominator, quoted as '' in
    // the error.
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        return {std::nullopt, QStringLiteral("expected <numerator>/<denominator>, got %1 pieces").arg(parts.size())};
    }
    const std::optional<double> denominator = real_number(parts[1]);
    if (!denominator) {
        return {std::nullopt, not_a_number(parts[1])};
    }
    // Must come before the division, which would give infinity or NaN here.
    if (*denominator == 0.0) {
        return {0.0, QString()};
    }
    const std::optional<double> numerator = real_number(parts[0]);
    if (!numerator) {
        return {std::nullopt, not_a_number(parts[0])};
    }
    return {*numerator / *denominator, QString()};
}

} // namespace core
