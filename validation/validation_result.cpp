/*
 * Shared helpers that word the findings of the validators.
 */
#include "validation/validation_result.h"

namespace validation
{

void append_capped(QStringList& list, const QStringList& item_lines, const QString& more_line)
{
    for (int i = 0; i < item_lines.size() && i < LISTED_ITEMS; ++i) {
        list.append(item_lines.at(i));
    }
    // Seven lines give five entries and a closing line with 2; exactly five give no closing line.
    if (item_lines.size() > LISTED_ITEMS) {
        list.append(more_line.arg(item_lines.size() - LISTED_ITEMS));
    }
}

QString text_or_none(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("None");
}

QString status_word(bool passed)
{
    return passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
}

} // namespace validation
