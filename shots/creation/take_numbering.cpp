#include "shots/creation/take_numbering.h"

#include "core/base/take_id.h"

namespace shots
{

QString generate_uuid_take_id(qint64 shot_id, const QString& take_type, const QString& filename)
{
    return core::make_take_id(shot_id, take_type, filename);
}

QString take_number_text(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

std::optional<int> take_number_of_file(const QString&)
{
    return std::nullopt;
}

std::optional<LatestTakeNumbers> get_latest_take_numbers(SQLite::Database&, const QString&, std::optional<qint64>,
                                                        const QString&, QString*)
{
    return std::nullopt;
}

AddTakesResult add_placeholder_takes(const QString&, const QString&, std::optional<qint64>, const QString&, int)
{
    return {false, QStringLiteral("not available yet"), {}};
}

} // namespace shots
