/*
 * Reads and writes a project's shots and takes for the details editor through the core store
 * functions, with a database connection opened inside the call that needs it. Lookups open a
 * reader; starring, saving and moving open a writer and run in an immediate transaction that ends
 * with commit(). Exceptions caught here become an empty optional, an empty list, false or a result
 * with an error text. Shots are found by id or by name; a name can be ambiguous, and some lookups
 * also accept digits as an id.
 */
#include "shots/details/ShotDetailsManager.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/integer_text.h"
#include "core/media/image_files.h"
#include "core/media/video_thumbnails.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace shots
{
namespace
{

// Failure of a lookup with its own text and the type name reported in "Error type: ".
struct LookupFailure : std::runtime_error
{
    // `type` must be a string literal or other static text: only the pointer is kept, and
    // report_failure() reads it later.
    LookupFailure(const QString& text, const char* type) : std::runtime_error(text.toStdString()), type_name(type) {}
    const char* type_name;
};

// A reader whose open failure is reported as a database error.
core::Connection open_or_throw(const QString& path)
{
    try {
        return core::open_reader(path);
    } catch (const std::runtime_error& e) {
        // Translating here lets report_failure() name an open failure without inspecting the
        // original exception.
        throw LookupFailure(core::error_text(e), "DatabaseError");
    }
}

// Gives the form ['a', 'b'], or [] for no keys; quotes inside a key are not escaped.
QString quoted_keys(const QStringList& keys)
{
    QStringList quoted;
    for (const QString& key : keys) {
        quoted.append(QLatin1Char('\'') + key + QLatin1Char('\''));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Hands the failure's text to the caller; false, for `return failed(...)`.
bool failed(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

ShotDetailsManager::ShotDetailsManager(const QString& project_path, QObject* shots_table)
    : m_project_path(project_path), m_db_path(core::project_db_path(project_path)), m_shots_table(shots_table)
{
    // Run at construction so that the starred column is in place before takes are starred. A
    // failure only prints a line, and construction goes on.
    upgrade_database();
}

// Each field needs two digits: hours 00 to 23, minutes and seconds 00 to 59, the last field 00 to
// 29. So 23:59:59:29 passes, while 24:00:00:00, 01:02:03:30 and 1:02:03:04 fail.
bool ShotDetailsManager::validate_timecode_format(const QString& timecode)
{
    if (timecode.isEmpty()) {
        return false;
    }
    // "$" of the original check also matched before one final line feed.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-1][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-2][0-9]\\n?\\z"));
    return pattern.match(timecode).hasMatch();
}

void ShotDetailsManager::upgrade_database()
{
    QString error;
    const std::optional<bool> added = core::add_starred_column_if_missing(m_project_path, m_db_path, &error);
    // There are three outcomes: no value is an error, true means the column was just added, and
    // false means there was nothing to add, so nothing is printed.
    if (!added) {
        core::console(QStringLiteral("Error upgrading database: %1").arg(error));
    } else if (*added) {
        core::console(QStringLiteral("Added starred column to takes table"));
    }
}

bool ShotDetailsManager::star_take(const QString& take_id, qint64 shot_id, QString* error, const QString& take_type)
{
    try {
        auto db = core::open_for_writing_or_throw(m_project_path, m_db_path);
        // The check and the starring share this transaction, so a refusal leaves through the throw
        // below without reaching commit().
        core::ImmediateTransaction transaction(*db);
        // Only a take of this very shot and type can become its starred take.
        if (!core::star_take(*db, shot_id, take_id, take_type)) {
            // Types other than the base image appear under their stored name, as in "Take t1 is
            // not a final_video of shot 7".
            const QString kind = take_type == QLatin1String(core::TAKE_BASE_IMAGE) ? QStringLiteral("a base image")
                                                                                   : QStringLiteral("a ") + take_type;
            throw std::runtime_error(
                QStringLiteral("Take %1 is not %2 of shot %3").arg(take_id, kind).arg(shot_id).toStdString());
        }
        transaction.commit();
        core::console(QStringLiteral("Starred take %1 for shot_id %2").arg(take_id).arg(shot_id));
        return true;
    } catch (const std::exception& e) {
        const QString text = core::error_text(e);
        core::console(QStringLiteral("Error starring take: %1").arg(text));
        if (error) {
            *error = text;
        }
        return false;
    }
}

// No value means either that no starred base image was found or that reading failed; just the
// console line tells them apart.
std::optional<Record> ShotDetailsManager::get_starred_base_image(qint64 shot_id)
{
    try {
        auto db = open_or_throw(m_db_path);
        const std::optional<core::Take> take =
            core::starred_take_record(*db, shot_id, QLatin1String(core::TAKE_BASE_IMAGE));
        if (!take) {
            return std::nullopt;
        }
        return core::take_record(*take);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starred base image: %1").arg(core::error_text(e)));
        return std::nullopt;
    }
}

namespace
{

// Reads the shot's row and its takes into `result` (shared by the two lookups).
void read_shot_and_takes(SQLite::Database& db, qint64 shot_id, ShotInfoResult& result)
{
    std::optional<Record> shot = core::shot_record(db, shot_id);
    if (!shot) {
        throw LookupFailure(QStringLiteral("No shot found with ID: %1").arg(shot_id), "ValueError");
    }
    result.shot_info = std::move(*shot);
    core::console(
        QStringLiteral("Debug: Shot info retrieved successfully: %1").arg(quoted_keys(result.shot_info.keys())));
    // An empty list is not treated as a failure here: a shot without takes still gives a
    // successful result.
    result.takes_info = core::take_records_of_shot(db, shot_id);
    core::console(QStringLiteral("Debug: Takes info retrieved successfully: %1 takes").arg(result.takes_info.size()));
}

// Common end of both failed lookups: prints the error and its kind, then leaves just the error
// text in the result.
void report_failure(const std::exception& e, bool connected, ShotInfoResult& result)
{
    // Null for exceptions not thrown as LookupFailure; those are classed by
    // core::is_database_error() below.
    const auto* failure = dynamic_cast<const LookupFailure*>(&e);
    const QString text = core::error_text(e);
    core::console(QStringLiteral("Database error in get_shot_info: %1").arg(text));
    core::console(
        QStringLiteral("Error type: %1")
            .arg(QString::fromLatin1(failure ? failure->type_name
                                             : (core::is_database_error(e) ? "DatabaseError" : "Exception"))));
    std::fprintf(stderr, "get_shot_info failed: %s\n", e.what());
    // Unwinding has already destroyed the caller's connection, which was local to its try block.
    // After a failed open there was none, so the line is left out.
    if (connected) {
        core::console(QStringLiteral("Debug: Database connection closed"));
    }
    // The reset drops a shot row that was read before the takes failed, so the caller never gets
    // half a result. The error has to be set after it, or it would be wiped too.
    result = ShotInfoResult{};
    result.error = text;
}

// Called before the database is opened, so the path and the file's existence are on the console
// even when opening fails.
void print_opening_lines(const QString& called_with, const QString& db_path)
{
    core::console(called_with);
    core::console(QStringLiteral("Debug: Database path: %1").arg(QDir::toNativeSeparators(db_path)));
    core::console(QStringLiteral("Debug: Database exists: %1")
                      .arg(QFileInfo::exists(db_path) ? QStringLiteral("True") : QStringLiteral("False")));
}

} // namespace

ShotInfoResult ShotDetailsManager::get_shot_info(const QString& shot_name)
{
    ShotInfoResult result;
    print_opening_lines(QStringLiteral("Debug: get_shot_info called with shot_name: %1").arg(shot_name), m_db_path);
    // Declared outside the try block so that the handler can tell a failed open from a later
    // failure.
    bool connected = false;
    try {
        auto db = open_or_throw(m_db_path);
        connected = true;
        core::console(QStringLiteral("Debug: Database connection established"));
        // A name opens its shot only when no other shot bears it; a name of digits that no shot
        // bears opens the shot of that id.
        const core::ShotLookup lookup = core::resolve_shot_name_or_id(*db, shot_name, core::parse_decimal_integer);
        // Tested before found() so that an ambiguous name is reported with the lookup's own text
        // instead of "No shot found".
        if (lookup.status == core::ShotLookup::Status::Ambiguous) {
            throw LookupFailure(lookup.error, "ValueError");
        }
        if (!lookup.found()) {
            throw LookupFailure(QStringLiteral("No shot found with name: %1").arg(shot_name), "ValueError");
        }
        if (lookup.by_id) {
            core::console(QStringLiteral("Debug: Found shot by shot_id: %1").arg(lookup.shot.shot_id));
        }
        read_shot_and_takes(*db, lookup.shot.shot_id, result);
        core::console(QStringLiteral("Debug: Database connection closed"));
        // Set last, after the steps that can throw, so ok implies that both the shot and its takes
        // were read.
        result.ok = true;
    } catch (const std::exception& e) {
        report_failure(e, connected, result);
    }
    return result;
}

// Skips name resolution, so it can open a shot whose name another shot also bears.
ShotInfoResult ShotDetailsManager::get_shot_info_by_id(qint64 shot_id)
{
    ShotInfoResult result;
    print_opening_lines(QStringLiteral("Debug: get_shot_info called with shot_id: %1").arg(shot_id), m_db_path);
    bool connected = false;
    try {
        auto db = open_or_throw(m_db_path);
        connected = true;
        core::console(QStringLiteral("Debug: Database connection established"));
        read_shot_and_takes(*db, shot_id, result);
        core::console(QStringLiteral("Debug: Database connection closed"));
        result.ok = true;
    } catch (const std::exception& e) {
        report_failure(e, connected, result);
    }
    return result;
}

bool ShotDetailsManager::is_valid_image_file(const QString& file_path)
{
    return core::is_valid_image_file(file_path);
}

std::optional<QString> ShotDetailsManager::_video_sidecar_or_thumbnail(const QString& video_path) const
{
    return core::video_sidecar_or_thumbnail(m_project_path, video_path);
}

// An empty list can mean no shots or a failed read; the failure is only printed.
QStringList ShotDetailsManager::get_all_shots_in_order()
{
    QStringList names;
    try {
        auto db = open_or_throw(m_db_path);
        names = core::shot_names_in_order(*db);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting shots list: %1").arg(core::error_text(e)));
        return {};
    }
    return names;
}

// Neighbours go by position in the shot order: in A, B, C the call for B gives A and C, and the
// call for A gives no previous shot and B. An unknown name gives two empty values. Of several
// equal names the first one decides.
std::pair<std::optional<QString>, std::optional<QString>>
ShotDetailsManager::get_shot_navigation_info(const QString& current_shot_name)
{
    const QStringList all_shots = get_all_shots_in_order();
    qsizetype index = -1;
    for (qsizetype i = 0; i < all_shots.size(); ++i) {
        // A NULL name never equals a given name.
        if (!all_shots.at(i).isNull() && all_shots.at(i) == current_shot_name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return {std::nullopt, std::nullopt};
    }
    std::optional<QString> prev;
    std::optional<QString> next;
    if (index > 0) {
        // Passed on as it is, so the optional can hold a null string when the neighbour's name is
        // NULL.
        prev = all_shots.at(index - 1);
    }
    if (index < all_shots.size() - 1) {
        next = all_shots.at(index + 1);
    }
    return {prev, next};
}

// Finds the shot to write and refreshes shot_name where it may differ from the stored name,
// because save_fields() detects a rename by comparing against it. A given id takes precedence over
// the name, which then serves only the error text.
std::optional<qint64> ShotDetailsManager::resolve_shot_for_write(std::optional<qint64> shot_id, QString& shot_name,
                                                                 QString* error) const
{
    try {
        auto db = open_or_throw(m_db_path);
        if (shot_id) {
            const std::optional<core::Shot> shot = core::find_shot(*db, *shot_id);
            if (!shot) {
                throw std::runtime_error(QStringLiteral("Shot %1 not found").arg(shot_name).toStdString());
            }
            shot_name = shot->shot_name;
            return *shot_id;
        }
        const core::ShotLookup lookup = core::resolve_shot_name_or_id(*db, shot_name, core::parse_decimal_integer);
        if (lookup.status == core::ShotLookup::Status::Ambiguous) {
            throw std::runtime_error(lookup.error.toStdString());
        }
        if (!lookup.found()) {
            throw std::runtime_error(QStringLiteral("Shot %1 not found").arg(shot_name).toStdString());
        }
        // The text matched as an id: for "12" and a shot 12 named Intro, shot_name becomes Intro,
        // so saving it as Intro is not taken for a rename.
        if (lookup.by_id) {
            shot_name = lookup.shot.shot_name;
        }
        return lookup.shot.shot_id;
    } catch (const std::exception& e) {
        if (error) {
            *error = QStringLiteral("Error finding shot: ") + core::error_text(e);
        }
        return std::nullopt;
    }
}

// Writes the fields and a changed name in one transaction, so they are committed together. shot_id
// and shot_name are also outputs: after success they hold the shot's id and current name, so the
// next save goes by id and no longer depends on the name being unique.
bool ShotDetailsManager::save_fields(std::optional<qint64>& shot_id, QString& shot_name, const QString& new_name,
                                     const core::ShotFields& fields, QString* error)
{
    const auto fail = [error](const QString& text) { return failed(error, text); };
    QString failure;
    try {
        auto db = core::open_for_writing(m_project_path, m_db_path, &failure);
        if (!db) {
            return fail(failure);
        }
        const std::optional<qint64> id = resolve_shot_for_write(shot_id, shot_name, &failure);
        if (!id) {
            return fail(failure);
        }
        // Compared only after resolve_shot_for_write(), which may have replaced shot_name with the
        // stored name.
        const bool rename = new_name != shot_name;
        core::ImmediateTransaction transaction(*db);
        if (rename) {
            core::rename_shot(*db, *id, new_name);
        }
        // No updated row means the shot is gone. Returning here skips commit(), so the rename
        // above is not committed either.
        if (core::update_shot_fields(*db, *id, fields, core::FieldWrite::All) == 0) {
            return fail(QStringLiteral("Shot %1 not found").arg(shot_name));
        }
        transaction.commit();
        // Set after the commit, so a failed write leaves the caller's id as it was.
        shot_id = *id;
        if (rename) {
            // The editor's name and the mapping follow the database only once the rename is committed.
            shot_name = new_name;
            // The returned value decides just the console line: the save still succeeds when it is
            // false.
            if (core::ShotNameMapping(m_project_path).update_mapping(*id, new_name)) {
                core::console(QStringLiteral("Updated mapping for shot %1 to name '%2'").arg(*id).arg(new_name));
            }
        }
        return true;
    } catch (const std::exception& e) {
        return fail(core::error_text(e));
    }
}

// Unlike save_fields(), this passes no digit parser to the name lookup, so the text is looked up
// as a name. With an id given, shot_name serves only the error texts.
bool ShotDetailsManager::move_shot(std::optional<qint64> shot_id, const QString& shot_name, qint64 target,
                                   QString* error)
{
    const auto fail = [error](const QString& text) { return failed(error, text); };
    QString failure;
    try {
        auto db = core::open_for_writing(m_project_path, m_db_path, &failure);
        if (!db) {
            return fail(failure);
        }
        std::optional<core::Shot> shot;
        // The inner try gives lookup errors their own prefix; errors from the move itself reach
        // the outer handler and are passed on without it.
        try {
            if (shot_id) {
                shot = core::find_shot(*db, *shot_id);
            } else {
                const core::ShotLookup lookup = core::resolve_shot_name(*db, shot_name);
                if (lookup.status == core::ShotLookup::Status::Ambiguous) {
                    throw std::runtime_error(lookup.error.toStdString());
                }
                if (lookup.found()) {
                    shot = lookup.shot;
                }
            }
            if (!shot) {
                throw std::runtime_error(QStringLiteral("Shot %1 not found").arg(shot_name).toStdString());
            }
        } catch (const std::exception& e) {
            return fail(QStringLiteral("Error getting shot order: ") + core::error_text(e));
        }
        // order_number is optional and is dereferenced for the move below, so a shot without one
        // must be turned away here.
        if (!shot->order_number) {
            return fail(QStringLiteral("Shot %1 has no order number to move from").arg(shot_name));
        }
        core::ImmediateTransaction transaction(*db);
        core::move_shot_in_order(*db, shot->shot_id, *shot->order_number, target);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        return fail(core::error_text(e));
    }
}

// Looks up the name without accepting digits as an id. When no value is returned, an empty error
// text means that no shot was found, while an ambiguous name or a failed read gives its own text.
// On success `error` is left untouched.
std::optional<qint64> ShotDetailsManager::resolve_shot_name(const QString& shot_name, QString* error) const
{
    try {
        auto db = open_or_throw(m_db_path);
        const core::ShotLookup lookup = core::resolve_shot_name(*db, shot_name);
        if (!lookup.found()) {
            if (error) {
                *error = lookup.status == core::ShotLookup::Status::Ambiguous ? lookup.error : QString();
            }
            return std::nullopt;
        }
        return lookup.shot.shot_id;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return std::nullopt;
    }
}

} // namespace shots
