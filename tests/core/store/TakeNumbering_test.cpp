/*
 * Checks the steps by which a new take gets its number and its name. The latest number of a kind
 * is found from a shot's rows and from the files in its media folder, the next numbers are counted
 * on from it, and a number is turned into a file name. Each test runs a table of cases against one
 * step alone, and only the first needs a project on disk.
 */
#include "core/base/take_id.h"
#include "core/store/take_numbering.h"
#include "tests/support/project_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using testing_support::TestProject;

TEST(TakeNumbering, NewTakesFollowEveryRowOfTheKindAndEveryNumberedFileOfTheShotFolder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, bool>> base_rows;  // file name, file present
        std::vector<std::pair<QString, bool>> video_rows; // final_video rows
        QStringList loose_files;                          // files without a row
        int base;
        int video;
    };
    // The expected value is the highest number found, not a count: a single row for base_100.png
    // gives 100. Case and extension do not matter: BASE_05.JPG beats base_04.png, and the image
    // video_06.png counts as video 6. A name with another beginning, such as clip_9.png, gives 0.
    const Case cases[] = {
        {"nothing", {}, {}, {}, 0, 0},
        {"rows with files", {{"base_01.png", true}, {"base_02.png", true}}, {{"video_03.mp4", true}}, {}, 2, 3},
        {"rows whose files are missing", {{"base_01.png", false}}, {{"video_07.mp4", false}}, {}, 1, 7},
        {"files without a row", {}, {}, {"base_04.png", "BASE_05.JPG", "video_06.png"}, 5, 6},
        {"names without a number", {{"base_final.png", true}}, {{"take.mp4", true}}, {"base.png", "clip_9.png"}, 0, 0},
        {"a hundred", {{"base_100.png", false}}, {{"video_099.mp4", true}}, {}, 100, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A project for each case, so that the rows and files of one cannot raise the numbers of
        // the next.
        TestProject p;
        const qint64 id = p.add_shot("shot", 1);
        const qint64 other = p.add_shot("other", 2);
        for (const auto& [file, present] : c.base_rows) {
            p.add_take(id, "base_image", file, present);
        }
        for (const auto& [file, present] : c.video_rows) {
            p.add_take(id, "final_video", file, present);
        }
        for (const QString& file : c.loose_files) {
            p.write(QString("media/%1/%2").arg(id).arg(file), "loose");
        }
        // Other shots and workflow rows without their image do not count.
        p.add_take(other, "base_image", "base_50.png");
        // The image has to be absent: as a file in the folder it would count by its name, as the
        // loose video_06.png does.
        p.add_take(id, "video_workflow", "video_60.png", false);
        // Read-only, so a lookup that tried to write to the database would fail here.
        SQLite::Database db(p.db().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(core::latest_take_number(db, p.path(), id, core::TakeKind::BaseImage), c.base);
        EXPECT_EQ(core::latest_take_number(db, p.path(), id, core::TakeKind::Video), c.video);
    }
}

TEST(TakeNumbering, ANumberedTakeIsNamedAndIdentifiedAsAtShotCreation)
{
    // Numbers are padded to two digits but not cut to them: 3 gives "03" and 100 stays "100". A
    // workflow take shares the "video_" beginning and differs in its extension.
    const struct
    {
        const char* take_type;
        int number;
        const char* file;
    } cases[] = {{"base_image", 3, "base_03.png"},
                 {"final_video", 12, "video_12.mp4"},
                 {"video_workflow", 100, "video_100.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const core::PlaceholderTake take = core::numbered_take(QLatin1String(c.take_type), c.number);
        EXPECT_EQ(take.file_name, QLatin1String(c.file));
        EXPECT_EQ(take.take_type, QLatin1String(c.take_type));
        EXPECT_FALSE(take.starred);
        // The creator's default: the id is made from the file name without its extension.
        EXPECT_TRUE(take.id_name.isEmpty());
    }
    const std::vector<core::PlaceholderTake> first = core::first_placeholder_takes(false);
    EXPECT_EQ(core::numbered_take(QStringLiteral("base_image"), 1).file_name, first.front().file_name);
    EXPECT_EQ(core::numbered_take(QStringLiteral("base_image"), 1).id_name, first.front().id_name);
}

TEST(TakeNumbering, NewNumbersFollowTheLatestAndNeverPassTheLargestNumber)
{
    constexpr int LARGEST = std::numeric_limits<int>::max();
    // LARGEST - 2 leaves room for exactly two numbers; asking for three is refused as a whole, not
    // answered with the two that fit.
    const struct
    {
        int latest;
        int count;
        std::vector<int> numbers; // empty: refused
    } cases[] = {
        {0, 3, {1, 2, 3}},    {99, 1, {100}},   {LARGEST - 2, 2, {LARGEST - 1, LARGEST}},
        {LARGEST - 2, 3, {}}, {LARGEST, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.latest) + " + " + std::to_string(c.count));
        if (c.numbers.empty()) {
            try {
                core::next_take_numbers(c.latest, c.count);
                // Without this a call that returned normally would pass unnoticed.
                ADD_FAILURE() << "no refusal";
            } catch (const std::overflow_error& e) {
                EXPECT_STREQ(e.what(), QStringLiteral("Cannot number %1 new take(s) after take %2: take numbers end at "
                                                      "2147483647")
                                           .arg(c.count)
                                           .arg(c.latest)
                                           .toStdString()
                                           .c_str());
            }
        } else {
            EXPECT_EQ(core::next_take_numbers(c.latest, c.count), c.numbers);
        }
    }
}
