#pragma once

#include "health/analysis/routing_record.h"

#include <QString>
#include <QStringList>

#include <exception>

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

// The asset type folders directly inside media/, whatever their letter case.
bool is_type_folder(const QString& name);

// The shown path of a shot or take entry: "<path> (<name>)" when the shot name is a non-empty text
// other than "Unknown Shot <id>", else the path alone.
QString display_path(const QString& path, const Value& shot_name, const Value& shot_id);

} // namespace health::checks
