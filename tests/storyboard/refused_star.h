#pragma once

// The database refusing one shot's star, for the tests of the galleries' automatic stars: a
// trigger that raises on setting the starred flag of that shot's takes.

#include "core/base/console.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace storyboard_testing
{

struct StarRefusal
{
    const char* name;
    const char* raise;   // the trigger's RAISE
    bool others_starred; // the other shots of the write end starred
};

inline constexpr StarRefusal STAR_REFUSALS[] = {
    {"the star's statement refused", "ABORT", true},
    // A failure that ends the whole transaction takes the stars before it along, and nothing after
    // it is written outside a transaction.
    {"the whole write ended", "ROLLBACK", false},
};

// The statement that makes the trigger refuse every star of the shot `shot_id`.
inline QString refuse_stars_of(qint64 shot_id, const StarRefusal& refusal)
{
    return QStringLiteral("CREATE TRIGGER refuse_star BEFORE UPDATE OF starred ON takes WHEN NEW.starred = 1 AND "
                          "NEW.shot_id = %1 BEGIN SELECT RAISE(%2, 'star refused'); END")
        .arg(shot_id)
        .arg(QLatin1String(refusal.raise));
}

// How many console lines hold `fragment`.
inline qsizetype lines_with(const core::ConsoleCapture& cap, const QString& fragment)
{
    const QStringList lines = cap.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&fragment](const QString& line) { return line.contains(fragment); });
}

} // namespace storyboard_testing
