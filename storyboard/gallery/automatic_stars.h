#pragma once

#include "core/base/cancel_check.h"

#include <QString>

#include <map>
#include <vector>

// The automatic star that both galleries give the shots their starred map does not list: each
// shot's first take of the gallery's take type by take_id (among those that name a file) is
// starred, unless the database holds a star of that type already, which is never replaced.
//
// One write stars the shots of a call (a commit per shot would hold the database once per shot),
// each in a savepoint of its own: a shot whose star fails fails alone and the others are starred;
// only a failure of the write as a whole (its opening, beginning or commit, or one that ends the
// transaction) fails every shot whose star it was to write. A shot found starred is reported so
// whatever becomes of the write, since that star is the database's and not the write's.
//
// A stop: `cancelled` is asked before the write, before each star in it and before its commit,
// and ends every wait for another connection's lock; it drops the stars not committed (the write
// is whole or nothing, and prints nothing), and only the outcomes read so far come back.
//
// Opens its own connections; any thread.
namespace storyboard
{

struct AutomaticStar
{
    enum class Outcome {
        AlreadyStarred, // the database holds a star the map did not: nothing was written
        Starred,        // the first take by take_id was starred
        NoTake,         // the shot has no take of the type that names a file
        NoShot,         // no shot has the id
        Failed,         // the read or the write failed (printed), or a stop dropped the star
    };
    Outcome outcome = Outcome::Failed;
    QString take_id;
    QString path; // the path text of the starred take's file (AlreadyStarred and Starred)
};

// What differs between the galleries: the take type, and the console lines of each outcome. Each
// line holds its place-markers in this order: the shot id, then the shot's name, then the path (or
// the error); an empty line prints nothing.
struct AutomaticStarKind
{
    QString take_type;
    QString no_shot_line; // the shot id
    QString no_take_line; // the shot id and name
    // The star's change matched no take (the id and name); without this line the failure line is
    // printed, with "no take was starred" for the error.
    QString refused_line;
    QString starred_line; // the shot id, name and path, once the star is committed
    QString failed_line;  // the shot id and the error, once per shot
};

// One outcome per shot id given (a shot named twice is starred once).
std::map<qint64, AutomaticStar> star_first_takes(const QString& project_path, const std::vector<qint64>& shot_ids,
                                                 const AutomaticStarKind& kind,
                                                 const core::CancelCheck& cancelled = {});

} // namespace storyboard
