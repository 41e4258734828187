#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

// The storyboard galleries' reads of the shots table (the image and the video storyboard share
// them): the count and the page of the shots in a section, and where a shot stands in the
// storyboard order. Pages and positions follow one order, order_number then shot_id.
//
// A section filter is in force when it holds a non-empty text other than "All Sections"; it then
// selects the shots whose section equals it without regard to ASCII letter case (SQLite's LOWER).
//
// Functions on an open connection; they throw the library's exception on a database failure.
namespace storyboard
{

// One shot of a gallery page, as its card needs it.
struct GalleryShot
{
    qint64 shot_id = 0;
    std::optional<qint64> order_number;
    QString shot_name; // null for NULL
    QString section;   // null for NULL
};

// A shot row with its label: its 0-based place on the page as loaded, kept by search results so
// that a card keeps its grid cell.
struct GalleryRow
{
    int label = 0;
    GalleryShot shot;
};

qint64 count_gallery_shots(SQLite::Database& db, const std::optional<QString>& section_filter);
// Page `page_number` (from 1) of `page_size` shots, labelled 0 to n-1.
std::vector<GalleryRow> read_gallery_page(SQLite::Database& db, const std::optional<QString>& section_filter,
                                          int page_number, int page_size);
// The shot's 0-based place among all shots in storyboard order (sections not considered); no value
// when no shot has the id.
std::optional<qint64> gallery_shot_position(SQLite::Database& db, qint64 shot_id);

// The number of pages of `page_size` that hold `total` shots (0 for none).
int gallery_page_count(qint64 total, int page_size);
// The page (from 1) that holds the place.
int gallery_page_of_position(qint64 position, int page_size);

} // namespace storyboard
