/*
 * Works out which number a new take gets and what its file and row look like. latest_take_number
 * gathers names from the shot's media folder and its takes rows, and highest_take_number parses
 * them down to one figure. That figure is what next_take_numbers counts on from, and numbered_take
 * turns each result into a file name. Nothing is written or reserved here, so a number is only as
 * fresh as the last look at folder and table.
 */
#include "core/store/take_numbering.h"

#include "core/store/shot_records.h"
#include "core/store/take_store.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace core
{
namespace
{

QLatin1String take_type_of(TakeKind kind)
{
    return QLatin1String(kind == TakeKind::BaseImage ? TAKE_BASE_IMAGE : TAKE_FINAL_VIDEO);
}

QLatin1String prefix_of(TakeKind kind)
{
    return kind == TakeKind::BaseImage ? QLatin1String("base_") : QLatin1String("video_");
}

// The names of the shot folder's entries of the kind; none for a missing folder.
QStringList numbered_entries(const QString& project_path, qint64 shot_id, TakeKind kind)
{
    const QDir folder(QDir(project_path).filePath(QStringLiteral("media/%1").arg(shot_id)));
    QStringList named;
    // Directories, hidden and system entries count too, so a name occupied by something other than
    // a plain file still uses up its number.
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(prefix_of(kind), Qt::CaseInsensitive)) {
            named << name;
        }
    }
    return named;
}

} // namespace

QString take_number_text(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

std::optional<int> take_number_of_file(const QString& file_path)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Only the last extension is dropped: "base_07.png" gives "base" and "07", hence 7, while
    // "video_03.final.mp4" ends in "03.final" and carries no number.
    const QStringList parts = QFileInfo(file_path).completeBaseName().split(QLatin1Char('_'));
    // The digit test comes before toInt because toInt would also accept a sign, as in
    // "base_-7.png".
    if (parts.size() < 2 || !digits.match(parts.last()).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = parts.last().toInt(&ok);
    // All digits can still exceed an int: "base_2147483648.png" counts as unnumbered.
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

int highest_take_number(const QStringList& file_names)
{
    int highest = 0;
    for (const QString& name : file_names) {
        highest = std::max(highest, take_number_of_file(name).value_or(0));
    }
    return highest;
}

std::vector<int> next_take_numbers(int latest, int count)
{
    constexpr int LARGEST = std::numeric_limits<int>::max();
    // Subtracting keeps the test itself from overflowing. With latest 2147483646, a count of 1
    // passes and a count of 2 throws.
    if (count > 0 && latest > LARGEST - count) {
        throw std::overflow_error(QStringLiteral("Cannot number %1 new take(s) after take %2: take numbers end at %3")
                                      .arg(count)
                                      .arg(latest)
                                      .arg(LARGEST)
                                      .toStdString());
    }
    std::vector<int> numbers;
    // A negative count would become a huge size_t, so it is raised to 0 and the result is empty.
    numbers.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i) {
        numbers.push_back(latest + i);
    }
    return numbers;
}

int latest_take_number(SQLite::Database& db, const QString& project_path, qint64 shot_id, TakeKind kind)
{
    QStringList names = numbered_entries(project_path, shot_id, kind);
    // Rows are chosen by take type, not by name prefix, so a row whose file is named differently
    // still counts if its name ends in a number.
    for (const Take& take : takes_of_shot(db, shot_id, QString(take_type_of(kind)))) {
        if (!take.file_path.isNull()) {
            names << take.file_path;
        }
    }
    return highest_take_number(names);
}

PlaceholderTake numbered_take(const QString& take_type, int number)
{
    // The two choices are separate so that a workflow image gets the video prefix with the image
    // extension: number 3 gives video_03.png.
    const QString stem =
        (take_type == QLatin1String(TAKE_BASE_IMAGE) ? QStringLiteral("base_") : QStringLiteral("video_")) +
        take_number_text(number);
    const QString extension =
        take_type == QLatin1String(TAKE_FINAL_VIDEO) ? QStringLiteral(".mp4") : QStringLiteral(".png");
    return {QString(stem + extension), take_type, false, QString()};
}

} // namespace core
