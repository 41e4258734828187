#include "health/analysis/check_category.h"

#include <exception>

namespace health::checks
{

Record Category::record() const
{
    Record record{
        {QStringLiteral("connections"), Value(connections)},
        {QStringLiteral("valid_count"), valid},
        {QStringLiteral("missing_count"), missing},
    };
    if (counts_orphans) {
        record.set(QStringLiteral("orphaned_count"), orphaned);
    }
    record.set(QStringLiteral("total_count"), total);
    return record;
}

bool is_type_folder(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("characters") || lower == QLatin1String("locations") ||
           lower == QLatin1String("other");
}

QString display_path(const QString& path, const Value& shot_name, const Value& shot_id)
{
    if (!is_truthy(shot_name)) {
        return path;
    }
    const QString name = printed_form(shot_name);
    if (name == QStringLiteral("Unknown Shot ") + printed_form(shot_id)) {
        return path;
    }
    return path + QStringLiteral(" (") + name + QLatin1Char(')');
}

} // namespace health::checks
