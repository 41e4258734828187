/*
 * Merges stored settings, fallback values and derived date texts into one string map, and tests
 * URL and path texts against patterns. A record is built in layers: every source is read first,
 * the stored rows go in, absent keys get their defaults, and the computed dates come last. Nothing
 * is kept between calls, so each record reads the database again. Read failures travel up as
 * exceptions, which means a caller gets a complete record or none.
 */
#include "project/settings/project_metadata.h"

#include "core/store/project_db.h"
#include "core/store/project_settings_file.h"
#include "project/settings/settings_store.h"
#include "project/settings/time_stamps.h"

#include <QRegularExpression>

#include <stdexcept>
#include <utility>

namespace project
{
namespace
{

const QString UNKNOWN = QStringLiteral("Unknown");

// The start date: a non-empty created_at decides; without one, project_config.json's
// project_start_date.
QString project_start_date(const SettingsSources& sources, const QString& project_path)
{
    // A missing row, a NULL and an empty text all fall through to the settings file. With text in
    // created_at that file is not opened, so a broken one goes unnoticed here.
    if (sources.created_at && !sources.created_at->isEmpty()) {
        const QString& created_at = *sources.created_at;
        // "2024-03-05T22:15:00Z" gives "2024-03-05", the UTC day without conversion to the display
        // zone. Other text, such as "2024-03-05 22:15", is cut to ten characters below without a
        // check that they form a date.
        if (const auto stamp = read_time_stamp(created_at, QStringLiteral("%Y-%m-%dT%H:%M:%SZ"))) {
            return stamp->date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        return created_at.left(10);
    }
    QString error;
    const std::optional<core::Json> settings = core::read_project_settings(project_path, &error);
    if (!settings) {
        throw std::runtime_error(error.toStdString());
    }
    const QString date = core::json_string(*settings, core::project_key::PROJECT_START_DATE);
    return date.isEmpty() ? UNKNOWN : date;
}

QString date_summary(const CreationRange& range, const QString& table)
{
    // One missing end is enough for "No data". isEmpty() covers both the null strings of an empty
    // table and stored empty text.
    if (range.first.isEmpty() || range.last.isEmpty()) {
        return table + QStringLiteral(": No data");
    }
    const std::optional<QDateTime> first = parse_datetime(range.first);
    const std::optional<QDateTime> last = parse_datetime(range.last);
    if (!first || !last) {
        return table + QStringLiteral(": Invalid date format");
    }
    return table + QStringLiteral(" created: ") + first->date().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" to ") + last->date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

MetadataRecord get_project_metadata(const QString& project_path)
{
    const SettingsSources sources = read_settings_sources(project_path);
    MetadataRecord record;
    // Resolved before the record is filled, because this step can throw as well.
    const QString start_date = project_start_date(sources, project_path);
    for (auto it = sources.meta.cbegin(); it != sources.meta.cend(); ++it) {
        record.insert(it.key(), it.value());
    }
    const std::pair<const char*, QString> defaults[] = {
        {metadata_key::SCHEMA_VERSION, UNKNOWN},
        {metadata_key::APP_VERSION, UNKNOWN},
        {metadata_key::AUTHOR, UNKNOWN},
        {metadata_key::DESCRIPTION, UNKNOWN},
        {metadata_key::COMFYUI_OUTPUT_PATH, QString::fromLatin1(core::DEFAULT_COMFYUI_OUTPUT_PATH)},
        {metadata_key::COMFYUI_URL, QString::fromLatin1(core::DEFAULT_COMFYUI_URL)},
        {metadata_key::PROJECT_INFO, QString::fromLatin1(core::DEFAULT_PROJECT_INFO)},
    };
    // The test is for the key, not its value: a setting stored as empty text stays empty and does
    // not get its default.
    for (const auto& [key, fallback] : defaults) {
        if (!record.contains(QLatin1String(key))) {
            record.insert(QLatin1String(key), fallback);
        }
    }
    record.insert(QLatin1String(metadata_key::PROJECT_START_DATE), start_date);
    record.insert(QLatin1String(metadata_key::SHOTS_DATE_INFO), date_summary(sources.shots, QStringLiteral("Shots")));
    record.insert(QLatin1String(metadata_key::TAKES_DATE_INFO), date_summary(sources.takes, QStringLiteral("Takes")));
    record.insert(QLatin1String(metadata_key::ASSETS_DATE_INFO),
                  date_summary(sources.assets, QStringLiteral("Assets")));
    return record;
}

bool validate_url_format(const QString& url)
{
    static const QRegularExpression pattern(QStringLiteral("^https?://[^\\s/$.?#].[^\\s]*$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(url).hasMatch();
}

bool validate_path_format(const QString& path)
{
    // The four alternatives accept, in order, "C:/out", "~/my out", "out/img" and "\\nas\my
    // share". The last has no end anchor, so whatever follows the share's second separator is
    // accepted, spaces included. Empty text matches none of them.
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z]:[/\\\\].+$|^[~/][^:]*$|^[^:\\s]+$|^\\\\\\\\[^\\\\]+\\\\"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(path).hasMatch();
}

} // namespace project
