#include "shots/details/take_record.h"

#include <algorithm>

namespace shots
{

bool record_is_starred(const Record& take)
{
    if (!take.contains(QStringLiteral("starred"))) {
        return false;
    }
    const QVariant v = take.value(QStringLiteral("starred"));
    if (v.isNull()) {
        return true; // a NULL star is "not equal to 0"
    }
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (ok) {
        return number != 0.0;
    }
    return true;
}

RecordList sort_takes_for_display(const RecordList& takes)
{
    RecordList sorted = takes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) {
        const bool sa = record_is_starred(a);
        const bool sb = record_is_starred(b);
        if (sa != sb) {
            return sa;
        }
        // QString::compare orders by UTF-16 code units, which matches code-point order for the
        // ASCII and BMP text of take ids.
        return QString::compare(a.text(QStringLiteral("take_id")), b.text(QStringLiteral("take_id")),
                                Qt::CaseSensitive) < 0;
    });
    return sorted;
}

} // namespace shots
