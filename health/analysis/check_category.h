#pragma once

#include "health/analysis/health_store.h"
#include "health/analysis/routing_record.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

// Pieces shared by the checks of RoutingAnalyzer. Internal to health/analysis.
namespace health::checks
{

// The category record of a check being gathered: its entries and counters, turned into the record
// "connections", "valid_count", "missing_count", ["orphaned_count",] "total_count" at any point, so
// a check that fails returns what it gathered.
struct Category
{
    bool counts_orphans = false; // the asset check's record has orphaned_count
    List connections;
    qint64 valid = 0;
    qint64 missing = 0;
    qint64 orphaned = 0;
    qint64 total = 0;

    Record record() const;
};

// The files the database names, as one run reads them at most once: the canonical project folder
// joined with every stored path of the takes, and of the assets.
struct NamedFiles
{
    std::optional<QSet<QString>> takes;
    std::optional<QSet<QString>> assets;
    // The rows of the take file check, read with the files of the takes; taken by that check.
    std::optional<std::vector<store::TakeRow>> takes_with_shots;
};

// The kind of a file name by its extension (from its last "." to its end, when that "." is neither
// its first nor its last character), compared without regard to letter case: "image", "video",
// "audio", "document" or "other". A name holds no separator here.
QString file_type_of_name(QStringView name);
QString file_type_of_name(QLatin1String name);

// The asset type folders directly inside media/, whatever their letter case.
bool is_type_folder(const QString& name);

// The shown path of a shot or take entry: "<path> (<name>)" when the shot name is a non-empty text
// other than "Unknown Shot <id>", else the path alone.
QString display_path(const QString& path, const Value& shot_name, const Value& shot_id);

} // namespace health::checks
