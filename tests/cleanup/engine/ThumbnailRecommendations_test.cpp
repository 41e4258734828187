/*
 * Checks the recommendation texts for given figures, without scanning any files. Records are
 * filled in by hand, passed through generate_recommendations(), and the resulting list is compared
 * as a whole, so wording, order and the absence of further lines are all fixed. The first test
 * walks along the limits for storage size and thumbnail counts; the second covers the order of the
 * locations, the orphan line and the empty record.
 */
#include "cleanup/engine/ThumbnailAnalyzer.h"

#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

using cleanup::ThumbnailAnalysis;
using cleanup::ThumbnailAnalyzer;

namespace
{

// The expected lists are compared text by text, so a change of wording in the analyzer has to be
// repeated here.
const QString REGULAR_HINT = QStringLiteral("Regular thumbnails (_thumbnail.png) improve UI loading performance.");
const QString PREVIEW_HINT =
    QStringLiteral("Preview thumbnails provide lightweight 3D model previews for faster browsing.");
// This hint and the next appear together, in the cases above 50 MB.
const QString REVIEW_HINT = QStringLiteral("Consider periodically reviewing thumbnails to optimize storage usage.");
const QString REGENERATE_HINT = QStringLiteral("Thumbnails can be safely regenerated if needed for storage cleanup.");

// A record with `total` thumbnail files in shot folders of `bytes` bytes together.
ThumbnailAnalysis figures(qint64 total, qint64 bytes, qint64 regular = 0, qint64 preview = 0)
{
    ThumbnailAnalysis results;
    results.total_thumbnails = total;
    results.total_size_bytes = bytes;
    results.by_type.regular_thumbnails.count = regular;
    results.by_type.preview_thumbnails.count = preview;
    results.by_location.shot_folders.count = total;
    results.by_location.shot_folders.size_bytes = bytes;
    return results;
}

// Takes the record by value because generate_recommendations() writes its list into it; the
// caller's record stays as it was.
QStringList recommendations(ThumbnailAnalysis results)
{
    // One project and one analyzer serve all calls. The project is declared first, so it is
    // destroyed last and its folder outlives the analyzer.
    static testing_support::TempProject project;
    static const ThumbnailAnalyzer analyzer(project.path());
    analyzer.generate_recommendations(results);
    return results.recommendations;
}

} // namespace

TEST(ThumbnailRecommendations, ThresholdsAreStrict)
{
    // A limit counts as passed only above it: 100 * 1048576 = 104857600 bytes bring no storage
    // warning, one byte more does, although both print as 100.0MB. Likewise 52428800 bytes (50 MB)
    // bring no review hints, and 50 regular or 20 preview thumbnails no "Many" line. The two
    // closing hints come in each case, even with both type counts at 0.
    const struct
    {
        const char* name;
        ThumbnailAnalysis results;
        QStringList expected;
    } cases[] = {
        {"exactly 100 MB",
         figures(1, 104857600),
         {QStringLiteral("Shot_Folders: 1 thumbnails (100.0MB)"), REVIEW_HINT, REGENERATE_HINT, REGULAR_HINT,
          PREVIEW_HINT}},
        {"one byte over 100 MB",
         figures(1, 104857601),
         {QStringLiteral("Large thumbnail storage (100.0MB detected). Consider reviewing and cleaning up unused "
                         "thumbnails."),
          QStringLiteral("Shot_Folders: 1 thumbnails (100.0MB)"), REVIEW_HINT, REGENERATE_HINT, REGULAR_HINT,
          PREVIEW_HINT}},
        {"exactly 50 MB",
         figures(1, 52428800),
         {QStringLiteral("Shot_Folders: 1 thumbnails (50.0MB)"), REGULAR_HINT, PREVIEW_HINT}},
        {"50 regular, 20 preview",
         figures(70, 0, 50, 20),
         {QStringLiteral("Shot_Folders: 70 thumbnails (0.0MB)"), REGULAR_HINT, PREVIEW_HINT}},
        {"51 regular, 21 preview",
         figures(72, 0, 51, 21),
         {QStringLiteral("Many regular thumbnails found (51). These are used for UI performance optimization."),
          QStringLiteral("Many preview thumbnails found (21). These provide lightweight 3D model previews."),
          QStringLiteral("Shot_Folders: 72 thumbnails (0.0MB)"), REGULAR_HINT, PREVIEW_HINT}},
        {"three in shot folders",
         figures(3, 1572864),
         {QStringLiteral("Shot_Folders: 3 thumbnails (1.5MB)"), REGULAR_HINT, PREVIEW_HINT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommendations(c.results), c.expected);
    }
}

TEST(ThumbnailRecommendations, LocationsComeInTheirFixedOrderWithTheOrphanCount)
{
    ThumbnailAnalysis results = figures(5, 40000 + 3);
    // Clears what figures() put there. A location with count 0 gets no line, so Shot_Folders is
    // missing from the expected list, and the other counts, 2 + 2 + 1, make up the total of 5.
    results.by_location.shot_folders = {};
    // Filled in a different order from the expected one, although the order of the assignments has
    // no influence on the output.
    results.by_location.other.count = 1;
    results.by_location.other.size_bytes = 3;
    results.by_location.characters.count = 2;
    // 40000 bytes are about 0.04 MB and print as 0.0MB.
    results.by_location.characters.size_bytes = 40000;
    results.by_location.locations.count = 2; // no size: still listed
    // Empty entries are enough, since the text mentions just their number.
    results.orphaned_thumbnails.resize(2);
    EXPECT_EQ(
        recommendations(results),
        (QStringList{QStringLiteral("Characters: 2 thumbnails (0.0MB)"),
                     QStringLiteral("Locations: 2 thumbnails (0.0MB)"), QStringLiteral("Other: 1 thumbnails (0.0MB)"),
                     QStringLiteral("Found 2 potentially orphaned thumbnails folders that may need attention."),
                     REGULAR_HINT, PREVIEW_HINT}));

    // No thumbnails at all: only the one text, whatever else the record holds.
    ThumbnailAnalysis none;
    none.orphaned_thumbnails.resize(3);
    EXPECT_EQ(recommendations(none),
              QStringList{QStringLiteral("No thumbnails found in the project media structure.")});
}
