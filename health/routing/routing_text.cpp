/*
 * Supplies the routing rows with display texts, sort keys and counts, through functions that share
 * no state. The counting of shots passes over the data twice: the takes come first, to collect the
 * shots that have a bad take, and the shots second, to sort them by reason. What remains is found
 * by subtracting those reasons from the totals stored in the result.
 */
#include "health/routing/routing_text.h"

#include "health/analysis/analysis_paths.h"

#include <QSet>

#include <limits>

namespace health::routing_text
{

QString title_case(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Any character that is not a letter resets this, digits included: "take2b" gives "Take2B".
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
    // Ids that are not numbers share this key, so a numeric id of 1000000 or more sorts after
    // them.
    constexpr qint64 NOT_A_NUMBER = 999999;
    const QString text = printed_form(id);
    if (text.isEmpty()) {
        return NOT_A_NUMBER;
    }
    for (const QChar c : text) {
        // Tested by hand because toLongLong would also accept a sign or surrounding spaces; here
        // "-5" and " 7" are not numbers, while "007" gives 7.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return NOT_A_NUMBER;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // With digits only, the conversion can fail only by overflow, so an id too long for 64 bits
    // sorts last.
    return ok ? value : std::numeric_limits<qint64>::max();
}

QString file_name_of(const QString& path)
{
    return paths::last_component(path);
}

ShotRows shot_rows(const Value& results)
{
    const auto field = [](const Value& item, const char* key, const Value& fallback) {
        return item.is_record() ? item.as_record().get(QLatin1String(key), fallback) : fallback;
    };
    // A take row is an error unless its file was found; it is shown under its shot.
    QSet<QString> shots_with_take_errors;
    const Value takes = list_entry(record_entry(results, QStringLiteral("takes")), QStringLiteral("connections"));
    for (const Value& take : takes.as_list()) {
        const Value shot_id = field(take, "shot_id", Value());
        // A take without a shot id cannot be charged to a shot and is passed over. One without a
        // status counts as "info", hence as an error.
        if (is_truthy(shot_id) && field(take, "status", "info") != Value("valid")) {
            shots_with_take_errors.insert(lookup_key(shot_id));
        }
    }
    const Value shots = record_entry(results, QStringLiteral("shots"));
    const Value shot_items = list_entry(shots, QStringLiteral("connections"));
    ShotRows rows;
    for (const Value& shot : shot_items.as_list()) {
        const Value status = field(shot, "status", "info");
        // The branches exclude each other, so a shot is counted once at most and nothing is
        // subtracted twice below.
        if (status == Value("orphaned_files")) {
            ++rows.with_orphaned_files;
        } else if (status == Value("orphaned")) {
            ++rows.without_shot;
        } else if (status == Value("valid") &&
                   shots_with_take_errors.contains(lookup_key(field(shot, "shot_id", "Unknown")))) {
            ++rows.with_take_errors;
        }
    }
    // With valid_count 10, missing_count 4, two shots with take errors, one "orphaned_files" and
    // one "orphaned", this gives 8 healthy rows and 2 missing folders.
    rows.healthy = int_entry(shots, QStringLiteral("valid_count")) - rows.with_take_errors;
    rows.missing_folders =
        int_entry(shots, QStringLiteral("missing_count")) - rows.with_orphaned_files - rows.without_shot;
    return rows;
}

} // namespace health::routing_text
