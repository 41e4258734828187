/*
 * Counts shots, reads one page of them and finds a shot's place, all through prepared statements
 * on the caller's connection. Paging and position rest on the same order, with shot_id breaking
 * ties so that shots sharing an order number neither repeat nor go missing between pages. A
 * position turns into a page number through the arithmetic at the end.
 */
#include "storyboard/gallery/gallery_store.h"

#include "core/base/database.h"
#include "core/base/sections.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace storyboard
{
namespace
{

// Keeps NULL apart from an empty string, which comes back as a non-null QString.
QString nullable_text(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

} // namespace

qint64 count_gallery_shots(SQLite::Database& db, const std::optional<QString>& section_filter)
{
    // Decides both the SQL and the binding, which must agree: the unfiltered statement has no
    // parameter to bind.
    const bool filtered = core::section_filter_in_force(section_filter);
    SQLite::Statement query(db, filtered ? "SELECT COUNT(*) FROM shots WHERE LOWER(section) = LOWER(?)"
                                         : "SELECT COUNT(*) FROM shots");
    if (filtered) {
        core::bind_text(query, 1, *section_filter);
    }
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

std::vector<GalleryRow> read_gallery_page(SQLite::Database& db, const std::optional<QString>& section_filter,
                                          int page_number, int page_size)
{
    const bool filtered = core::section_filter_in_force(section_filter);
    SQLite::Statement query(db, filtered ? "SELECT shot_id, order_number, shot_name, section FROM shots WHERE "
                                           "LOWER(section) = LOWER(?) ORDER BY order_number, shot_id LIMIT ? OFFSET ?"
                                         : "SELECT shot_id, order_number, shot_name, section FROM shots "
                                           "ORDER BY order_number, shot_id LIMIT ? OFFSET ?");
    // The section takes the first parameter only when filtered, so the limit and offset move by
    // one.
    int index = 1;
    if (filtered) {
        core::bind_text(query, index++, *section_filter);
    }
    query.bind(index++, page_size);
    // Widened before multiplying, so a high page number cannot overflow int. Page 3 of 20 skips 40
    // rows.
    query.bind(index, static_cast<int64_t>(page_number - 1) * page_size);
    std::vector<GalleryRow> rows;
    while (query.executeStep()) {
        GalleryRow row;
        row.label = int(rows.size());
        row.shot.shot_id = query.getColumn(0).getInt64();
        const SQLite::Column order = query.getColumn(1);
        // A NULL read as an integer would give 0 and look like a real order number.
        if (order.getType() == SQLite::INTEGER) {
            row.shot.order_number = order.getInt64();
        }
        row.shot.shot_name = nullable_text(query.getColumn(2));
        row.shot.section = nullable_text(query.getColumn(3));
        rows.push_back(row);
    }
    return rows;
}

std::optional<qint64> gallery_shot_position(SQLite::Database& db, qint64 shot_id)
{
    // Checked first because the count below would still return a number for an unknown id.
    SQLite::Statement target(db, "SELECT order_number, shot_id FROM shots WHERE shot_id = ?");
    target.bind(1, static_cast<int64_t>(shot_id));
    if (!target.executeStep()) {
        return std::nullopt;
    }
    // The order number as stored (NULL included, which sorts first), compared as SQLite orders it.
    SQLite::Statement before(db, "SELECT COUNT(*) FROM shots WHERE order_number < (SELECT order_number FROM shots "
                                 "WHERE shot_id = ?1) OR (order_number IS (SELECT order_number FROM shots WHERE "
                                 "shot_id = ?1) AND shot_id < ?1) OR (order_number IS NULL AND (SELECT order_number "
                                 "FROM shots WHERE shot_id = ?1) IS NOT NULL)");
    // With (order, id) rows (NULL, 5), (1, 3), (1, 7) and (2, 1), shot 7 has the NULL row and the
    // tied shot 3 before it, so its place is 2.
    before.bind(1, static_cast<int64_t>(shot_id));
    return before.executeStep() ? before.getColumn(0).getInt64() : 0;
}

int gallery_page_count(qint64 total, int page_size)
{
    // Rounds up: 41 shots at 20 a page give 60 / 20 = 3 pages, 40 give 2.
    return page_size > 0 ? int((total + page_size - 1) / page_size) : 0;
}

int gallery_page_of_position(qint64 position, int page_size)
{
    // At 20 a page, place 19 is on page 1 and place 20 on page 2. A place from
    // gallery_shot_position counts all sections, so the result fits unfiltered pages.
    return page_size > 0 ? int(position / page_size) + 1 : 1;
}

} // namespace storyboard
