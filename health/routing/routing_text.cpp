#include "health/routing/routing_text.h"

#include "health/analysis/analysis_paths.h"

#include <limits>

namespace health::routing_text
{

QString title_case(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool after_letter = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            result.append(after_letter ? c.toLower() : c.toUpper());
            after_letter = true;
        } else {
            result.append(c);
            after_letter = false;
        }
    }
    return result;
}

qint64 id_order_key(const Value& id)
{
    constexpr qint64 NOT_A_NUMBER = 999999;
    const QString text = printed_form(id);
    if (text.isEmpty()) {
        return NOT_A_NUMBER;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return NOT_A_NUMBER;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

QString file_name_of(const QString& path)
{
    return paths::last_component(path);
}

} // namespace health::routing_text
