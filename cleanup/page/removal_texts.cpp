/*
 * Lists what a confirmed zeroed-out removal takes away, words the question about it and later
 * reports the outcome. One plan runs through all of it: its lists and flags choose the question's
 * wording, and the same flags tell the summary how to count and what was kept. Both summaries
 * append their errors through one shared helper. Nothing is stored between calls.
 */
#include "cleanup/page/removal_texts.h"

namespace cleanup
{
namespace
{

constexpr int SHOWN_ERRORS = 3;

// "Error: <error>" lines for the first errors, and how many more the project log holds.
QString error_lines(const QStringList& errors)
{
    // Every line begins with its own newline, so the result can be appended straight to a sentence
    // and an empty list adds nothing. Five errors give three lines and then "... and 2 more errors
    // in the project log".
    QString lines;
    for (int i = 0; i < errors.size() && i < SHOWN_ERRORS; ++i) {
        lines += QStringLiteral("\nError: ") + errors[i];
    }
    if (errors.size() > SHOWN_ERRORS) {
        lines += QStringLiteral("\n... and %1 more errors in the project log").arg(errors.size() - SHOWN_ERRORS);
    }
    return lines;
}

} // namespace

ZeroedOutRemovalPlan plan_zeroed_out_removal(const ZeroedOutAnalysis& analysis, bool remove_files, bool remove_database)
{
    ZeroedOutRemovalPlan plan;
    plan.remove_files = remove_files;
    plan.remove_rows = remove_database;
    // With both options off the two lists stay empty, so the plan's empty() is true.
    if (remove_files || remove_database) {
        for (const TakeRecord& take : analysis.removable_zeroed_takes) {
            plan.take_ids << take.take_id;
        }
    }
    if (remove_files) {
        for (const OrphanedVideoPng& png : analysis.orphaned_video_pngs) {
            plan.png_paths << png.file_path;
        }
    }
    return plan;
}

QString zeroed_out_removal_question(const ZeroedOutRemovalPlan& plan)
{
    QString text = QStringLiteral("Are you sure you want to remove:\n");
    if (!plan.take_ids.isEmpty()) {
        text += QStringLiteral("- %1 zeroed-out takes\n").arg(plan.take_ids.size());
    }
    if (!plan.png_paths.isEmpty()) {
        text += QStringLiteral("- %1 orphaned video thumbnails\n").arg(plan.png_paths.size());
    }
    text += QStringLiteral("\n");
    if (!plan.remove_rows) {
        text += QStringLiteral("This will delete the selected files only; their database entries stay.");
    } else if (!plan.remove_files) {
        text += QStringLiteral("This will remove the database entries of the selected takes only; their files stay.");
    } else {
        text += QStringLiteral("This will delete the selected files only.");
    }
    return text;
}

QString zeroed_out_removal_summary(const std::optional<TakeRemoval>& takes, const std::optional<PngRemoval>& pngs,
                                   const ZeroedOutRemovalPlan& plan, const QStringList& worker_errors)
{
    qint64 removed_takes = 0;
    QStringList errors;
    if (takes) {
        // Without rows the files are what went.
        removed_takes = plan.remove_rows ? takes->removed_count : qint64(takes->removed_files.size());
        // The order matters because only the first three errors are shown: file errors come first,
        // then database errors, thumbnail errors and finally the workers' own failures.
        errors << takes->file_removal_errors << takes->database_removal_errors;
    }
    const qint64 removed_pngs = pngs ? pngs->removed_count : 0;
    if (pngs) {
        errors << pngs->removal_errors;
    }
    errors << worker_errors;
    const qint64 total = removed_takes + removed_pngs;

    // Tested before the counts are worded, so a rolled-back removal never reports its take count.
    // The thumbnails are a separate removal and keep theirs, including a zero.
    if (takes && takes->rolled_back) {
        QString line = QStringLiteral("⚠️ The zeroed-out take removal was rolled back: no take was removed");
        if (pngs) {
            line += QStringLiteral(" (%1 orphaned PNGs removed)").arg(removed_pngs);
        }
        return line + QStringLiteral(".") + error_lines(errors);
    }
    const QString counts =
        QStringLiteral("%1 items (%2 takes, %3 orphaned PNGs)").arg(total).arg(removed_takes).arg(removed_pngs);
    QString kept;
    // A plan without takes says nothing about what was kept, and neither does one with both
    // options on.
    if (!plan.take_ids.isEmpty() && !plan.remove_rows) {
        kept = QStringLiteral(" The database entries were kept.");
    } else if (!plan.take_ids.isEmpty() && !plan.remove_files) {
        kept = QStringLiteral(" The files were kept.");
    }
    if (!errors.isEmpty()) {
        // For 3 takes, 2 thumbnails and one error this reads "Removed 5 items (3 takes, 2 orphaned
        // PNGs) with 1 errors.". The error lines go last because they start new lines.
        return QStringLiteral("Removed ") + counts + QStringLiteral(" with %1 errors.").arg(errors.size()) + kept +
               error_lines(errors);
    }
    return QStringLiteral("✅ Successfully removed ") + counts + QStringLiteral(".") + kept;
}

QString orphan_removal_summary(qint64 removed_count, const QStringList& errors, const QString& what)
{
    if (!errors.isEmpty()) {
        // `what` is inserted before the error count, so it must hold no place marker such as %3,
        // which the last arg() would fill too. The error texts are appended afterwards, so their
        // percent signs stay as they are.
        return QStringLiteral("Removed %1 %2 with %3 errors.").arg(removed_count).arg(what).arg(errors.size()) +
               error_lines(errors);
    }
    return QStringLiteral("✅ Successfully removed %1 %2.").arg(removed_count).arg(what);
}

} // namespace cleanup
