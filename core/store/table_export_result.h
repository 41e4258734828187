#pragma once

#include <QString>

namespace core
{

// The outcome of exporting every project table as CSV into data/csv/, as the File menu reports it.
struct TableExportResult
{
    bool ok = false;          // false only when the fallback itself failed
    bool is_fallback = false; // true: `path` is data/shots.csv, the export folder could not be completed
    QString path;             // the export folder (ends in "csv") or the fallback file
    QString error;            // why the export folder could not be completed, then the fallback's own failure
};

} // namespace core
