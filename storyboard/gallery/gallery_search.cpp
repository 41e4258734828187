/*
 * Filters loaded gallery rows by a regular expression on the shot name and builds the coloured
 * status texts. Rows are copied whole, so a match keeps the label it got at page load. The status
 * functions share one helper that wraps finished text in a coloured span.
 */
#include "storyboard/gallery/gallery_search.h"

#include <QRegularExpression>

namespace storyboard
{
namespace
{

// The values index the colour arrays in coloured(), so their order must match both.
enum class Tone {
    Green,
    Blue,
    Orange,
};

QString coloured(Tone tone, bool dark_background, const QString& text)
{
    static const char* const LIGHT[] = {"green", "blue", "orange"};
    static const char* const DARK[] = {"#81c784", "#64b5f6", "#ffb74d"};
    const char* colour = (dark_background ? DARK : LIGHT)[int(tone)];
    // The text is appended rather than passed through arg(), so a percent marker in typed text
    // stays as it is. It goes in as HTML, so callers escape what the user typed.
    return QStringLiteral("<span style='color: %1;'>").arg(QLatin1String(colour)) + text + QStringLiteral("</span>");
}

} // namespace

std::optional<std::vector<GalleryRow>> rows_matching(const std::vector<GalleryRow>& rows, const QString& search_text)
{
    if (search_text.isEmpty()) {
        return rows;
    }
    const QRegularExpression pattern(search_text, QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) {
        return std::nullopt;
    }
    std::vector<GalleryRow> matching;
    for (const GalleryRow& row : rows) {
        // The null check is needed because a pattern such as ".*" also matches an empty string; an
        // empty but non-null name can still match.
        if (!row.shot.shot_name.isNull() && pattern.match(row.shot.shot_name).hasMatch()) {
            matching.push_back(row);
        }
    }
    return matching;
}

QString showing_all_status(int rows, bool dark_background)
{
    return coloured(Tone::Green, dark_background, QStringLiteral("✅ Showing all %1 shots").arg(rows));
}

QString found_matches_status(int passed, int rows, bool dark_background)
{
    return coloured(Tone::Blue, dark_background,
                    QStringLiteral("🔍 Found %1 matching shots out of %2").arg(passed).arg(rows));
}

QString no_match_typed_status(const QString& search_text, bool dark_background)
{
    return coloured(Tone::Orange, dark_background,
                    QStringLiteral("🔍 No shots found matching '") + search_text.toHtmlEscaped() + QStringLiteral("'"));
}

QString no_match_on_load_status(bool dark_background)
{
    return coloured(Tone::Orange, dark_background, QStringLiteral("🔍 No shots found matching current search"));
}

} // namespace storyboard
