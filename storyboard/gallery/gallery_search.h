#pragma once

#include "storyboard/gallery/gallery_store.h"

#include <QString>

#include <optional>
#include <vector>

// The search of a storyboard gallery over the page it has loaded: the text is a regular
// expression (Perl-like), matched anywhere in the shot name without regard to letter case, as
// typed; a shot without a name never matches. The matching rows keep their order and labels.
// The status texts the gallery shows for it (rich text; the typed text is escaped). Any thread.
namespace storyboard
{

// The rows that match, or no value when the text is not a valid regular expression. An empty
// text matches every row.
std::optional<std::vector<GalleryRow>> rows_matching(const std::vector<GalleryRow>& rows, const QString& search_text);

// With `dark_background` the green, blue and orange are their lighter tones, which stay readable
// on a dark theme (plain blue is not).
//
// "✅ Showing all <rows> shots" (green)
QString showing_all_status(int rows, bool dark_background = false);
// "🔍 Found <passed> matching shots out of <rows>" (blue)
QString found_matches_status(int passed, int rows, bool dark_background = false);
// "🔍 No shots found matching '<search_text>'" (orange): the search field's own message
QString no_match_typed_status(const QString& search_text, bool dark_background = false);
// "🔍 No shots found matching current search" (orange): a page load under a search
QString no_match_on_load_status(bool dark_background = false);

} // namespace storyboard
