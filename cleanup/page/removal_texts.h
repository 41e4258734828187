#pragma once

#include "cleanup/engine/cleanup_records.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a confirmed removal of the clean-up page does, the question that asks for it and the summary
// that reports it in the page's status line. Pure functions, any thread.
namespace cleanup
{

// A zeroed-out take removal with the dialog's options: the takes go when either option is set
// (their files with the first, their rows with the second); the orphaned video thumbnails are
// files, so they go only with the first.
struct ZeroedOutRemovalPlan
{
    QStringList take_ids;
    QStringList png_paths;
    bool remove_files = true;
    bool remove_rows = true;

    bool empty() const { return take_ids.isEmpty() && png_paths.isEmpty(); }
};

ZeroedOutRemovalPlan plan_zeroed_out_removal(const ZeroedOutAnalysis& analysis, bool remove_files,
                                             bool remove_database);

// "Are you sure you want to remove:" with one line per kind that goes and what happens to the
// files and the database entries.
QString zeroed_out_removal_question(const ZeroedOutRemovalPlan& plan);

// The summary of a finished zeroed-out take removal: the counts the two removals returned (no
// value: that removal did not run or failed), every error they reported (the first three shown),
// a rolled-back take removal, and what the options kept. `worker_errors` are failures of a
// removal that returned nothing.
QString zeroed_out_removal_summary(const std::optional<TakeRemoval>& takes, const std::optional<PngRemoval>& pngs,
                                   const ZeroedOutRemovalPlan& plan, const QStringList& worker_errors = {});

// The summary of an orphan removal: "✅ Successfully removed <n> <what>." or, with errors,
// "Removed <n> <what> with <m> errors." followed by the first three errors.
QString orphan_removal_summary(qint64 removed_count, const QStringList& errors, const QString& what);

} // namespace cleanup
