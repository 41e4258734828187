#include "shots/bulk/csv_import.h"

namespace shots
{

QStringList required_import_columns()
{
    return {QStringLiteral("order_number"), QStringLiteral("shot_name"), QStringLiteral("section"),
            QStringLiteral("description"), QStringLiteral("image_prompt"), QStringLiteral("colour_scheme_image"),
            QStringLiteral("time_of_day"), QStringLiteral("location"), QStringLiteral("country"),
            QStringLiteral("year"), QStringLiteral("video_prompt")};
}

CsvValidationResult validate_csv_for_import(const QString&)
{
    return {};
}

CsvImportResult import_shots_from_csv(const QString&, const QString&, const QString&)
{
    return {};
}

void process_csv_import(QWidget*, const QString&, const QString&, const QString&, const PageHooks&) {}
void import_csv(QWidget*, const QString&, const QString&, const PageHooks&) {}

} // namespace shots
