/*
 * Exercises get_image_info_with_fallback and the JSON size cache behind it, using throwaway
 * projects filled with real, damaged or missing pictures. The returned JSON looks the same whether
 * it came from the picture or from the cache, so the tests tell the two apart by the captured
 * console line "Using cached metadata", by seeded values that differ from the real size, or by
 * re-reading the cache file from disk. Cache keys contain the file's modification time, so a key
 * has to be worked out after the picture is written.
 */
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/file_stamp.h"
#include "core/base/json_file.h"
#include "storyboard/images/image_metadata.h"
#include "tests/support/png_files.h"
#include "tests/support/process_memory.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using storyboard::get_image_info_with_fallback;
using testing_support::TempProject;

namespace
{

// Goes to the file on disk instead of through the lookup, so a test sees what was really saved. A
// failed read is recorded with EXPECT only, and the test carries on with whatever value the result
// holds.
core::Json read_cache(const TempProject& project)
{
    const core::JsonReadResult read = core::read_json_file(project.file("data/image_metadata_cache.json"));
    EXPECT_TRUE(read.ok()) << read.error.toStdString();
    return read.value;
}

// Joins path, underscore and modification time as the cache does. The time is read from disk at
// the moment of the call, so a key computed before the file is rewritten or re-dated would no
// longer match.
QString key_of(const QString& path)
{
    return path + QStringLiteral("_") + core::modified_time_text(core::stat_file(path));
}

// Qt sets a file's time through an open file; ReadWrite opens it without truncating, so the
// picture survives. An ASSERT failing here leaves only this helper, not the test that called it.
void set_time(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

TEST(ImageSizeCache, ReadsTheHeaderOnceThenAnswersFromTheCacheKeyedByPathAndTime)
{
    TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 64, 48);
    // A fixed UTC time lets the test spell out the expected key to the letter, whatever time zone
    // the machine uses.
    set_time(image, QDateTime(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC));

    core::ConsoleCapture first;
    const std::optional<core::Json> read = get_image_info_with_fallback(image, true, project.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dump(), R"({"width":64,"height":48})");
    EXPECT_FALSE(first.contains(QStringLiteral("Using cached metadata")));
    // A time with zero microseconds ends in seconds and "Z".
    const core::Json cache = read_cache(project);
    ASSERT_TRUE(cache.contains(core::to_std(image + QStringLiteral("_2025-03-01T10:15:30Z"))));

    core::ConsoleCapture second;
    EXPECT_EQ(get_image_info_with_fallback(image, true, project.path())->dump(), R"({"width":64,"height":48})");
    // The whole list of lines is compared, so a hit must print this one message and nothing else.
    EXPECT_EQ(second.lines(), QStringList{QStringLiteral("Using cached metadata for ") + image});

    // A new modification time is a new key; the old entry stays.
    set_time(image, QDateTime(QDate(2025, 3, 2), QTime(9, 0, 0, 123), Qt::UTC));
    ASSERT_TRUE(get_image_info_with_fallback(image, true, project.path()));
    const core::Json after = read_cache(project);
    EXPECT_EQ(after.size(), 2u);
    // The 123 milliseconds set above are written as six digits of microseconds, hence ".123000".
    EXPECT_TRUE(after.contains(core::to_std(image + QStringLiteral("_2025-03-02T09:00:00.123000Z"))));
}

TEST(ImageSizeCache, AStoredEntryWithBothMembersIsAHitAsStoredAndOneWithoutIsReplacedInPlace)
{
    TempProject project;
    const QString image = project.file("media/1/base_01.png");
    const QString other = project.file("media/1/base_02.png");
    storyboard_testing::write_image(image, 64, 48);
    storyboard_testing::write_image(other, 20, 10);
    core::Json seeded = core::Json::object();
    // The picture is really 64 by 48, so getting 0 and null back shows the entry won over the
    // file. A hit needs both members to be present, not usable, and extra members such as "note"
    // come back too.
    seeded[core::to_std(key_of(image))] = core::Json::parse(R"({"width": 0, "height": null, "note": "kept"})");
    // Without "height" this entry counts as a miss, so the real 20 by 10 is read and stored under
    // the same key.
    seeded[core::to_std(key_of(other))] = core::Json::parse(R"({"width": 7})");
    // An entry behind the incomplete one makes "in place" testable: removing and appending the key
    // would move it from second position to third.
    seeded["zzz_last"] = core::Json::parse(R"({"width": 1, "height": 1})");
    ASSERT_TRUE(core::write_json_file(project.file("data/image_metadata_cache.json"), seeded, 2));

    EXPECT_EQ(get_image_info_with_fallback(image, true, project.path())->dump(),
              R"({"width":0,"height":null,"note":"kept"})");
    EXPECT_EQ(get_image_info_with_fallback(other, true, project.path())->dump(), R"({"width":20,"height":10})");
    const core::Json cache = read_cache(project);
    auto it = cache.begin();
    ++it;
    EXPECT_EQ(it.key(), core::to_std(key_of(other)));
    EXPECT_EQ(it.value().dump(), R"({"width":20,"height":10})");
}

TEST(ImageSizeCache, WithoutTheCacheNothingIsReadCreatedOrPrinted)
{
    TempProject project;
    const QString image = project.file("pictures/a.png");
    storyboard_testing::write_image(image, 30, 20);
    core::ConsoleCapture cap;
    EXPECT_EQ(get_image_info_with_fallback(image, false, project.path())->dump(), R"({"width":30,"height":20})");
    // With the cache on, the data folder is made even for unreadable pictures, so its absence here
    // shows that the cache path was not entered at all.
    EXPECT_FALSE(project.exists(QStringLiteral("data")));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST(ImageSizeCache, MissingEmptyAndUnreadableImagesGiveNothingAndLeaveTheCacheAlone)
{
    TempProject project;
    project.write(QStringLiteral("media/1/empty.png"), QByteArray());
    project.write(QStringLiteral("media/1/text.png"), QByteArray("not an image at all"));
    core::ConsoleCapture cap;
    // Three ways to fail: no file, a file of zero bytes, and bytes that are no picture. Each has
    // to give an empty result without a console line.
    for (const char* name : {"media/1/missing.png", "media/1/empty.png", "media/1/text.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(get_image_info_with_fallback(project.file(QString::fromLatin1(name)), true, project.path()));
    }
    EXPECT_FALSE(project.exists(QStringLiteral("data/image_metadata_cache.json")));
    // data/ is made before anything is read, even for an image that turns out unreadable.
    EXPECT_TRUE(project.exists(QStringLiteral("data")));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST(ImageSizeCache, PastAHundredEntriesTheFirstStoredGoInFileOrder)
{
    TempProject project;
    core::Json seeded = core::Json::object();
    // Keys that sort after the new one: a key-order trim would drop the new entry instead.
    for (int i = 0; i < 100; ++i) {
        // The keys run from ~entry_000 to ~entry_099, which fills the cache to exactly 100. The
        // lookup below makes it 101, so one entry has to go.
        seeded[QStringLiteral("~entry_%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] =
            core::Json::parse(R"({"width": 1, "height": 1})");
    }
    ASSERT_TRUE(core::write_json_file(project.file("data/image_metadata_cache.json"), seeded, 2));
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 64, 48);
    ASSERT_TRUE(get_image_info_with_fallback(image, true, project.path()));

    const core::Json cache = read_cache(project);
    EXPECT_EQ(cache.size(), 100u);
    EXPECT_FALSE(cache.contains("~entry_000"));
    // Both ends are checked: the oldest survivor is now first and the new entry is last, which is
    // the order of storing.
    EXPECT_EQ(cache.begin().key(), "~entry_001");
    EXPECT_EQ((--cache.end()).key(), core::to_std(key_of(image)));
    // The next lookup of the same image is a hit.
    core::ConsoleCapture cap;
    ASSERT_TRUE(get_image_info_with_fallback(image, true, project.path()));
    EXPECT_TRUE(cap.contains(QStringLiteral("Using cached metadata for ")));
}

TEST(ImageSizeCache, ADamagedCacheFileIsReportedAndReplacedByTheNextSave)
{
    TempProject project;
    project.write(QStringLiteral("data/image_metadata_cache.json"), QByteArray("{ not json"));
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 64, 48);
    core::ConsoleCapture cap;
    EXPECT_EQ(get_image_info_with_fallback(image, true, project.path())->dump(), R"({"width":64,"height":48})");
    // The damage is reported, yet the lookup still falls through to the picture and returns its
    // size.
    EXPECT_TRUE(cap.contains(QStringLiteral("Error reading cache: ")));
    const core::Json cache = read_cache(project);
    EXPECT_TRUE(cache.contains(core::to_std(key_of(image))));
}

TEST(ImageSizeCache, ADeletedCacheFileEmptiesTheMemoryToo)
{
    TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 64, 48);
    // This lookup stores the size; removing just the file then shows whether a copy held in memory
    // would still answer.
    ASSERT_TRUE(get_image_info_with_fallback(image, true, project.path()));
    ASSERT_TRUE(QFile::remove(project.file("data/image_metadata_cache.json")));
    core::ConsoleCapture cap;
    ASSERT_TRUE(get_image_info_with_fallback(image, true, project.path()));
    EXPECT_FALSE(cap.contains(QStringLiteral("Using cached metadata")));
    EXPECT_TRUE(project.exists(QStringLiteral("data/image_metadata_cache.json")));
}

TEST(ImageSizeCache, WithoutAProjectFolderTheCacheLiesBesideTheProgram)
{
    TempProject pictures;
    const QString image = pictures.file("a.png");
    storyboard_testing::write_image(image, 12, 8);
    const QString beside = QDir(core::application_dir()).filePath(QStringLiteral("image_metadata_cache.json"));
    // The program's folder outlives the test, unlike a TempProject, so the file is removed both
    // before, to keep a leftover from passing the check, and after.
    QFile::remove(beside);
    ASSERT_TRUE(get_image_info_with_fallback(image, true, QString()));
    EXPECT_TRUE(QFile::exists(beside));
    EXPECT_EQ(storyboard::image_cache_file(QString()), beside);
    EXPECT_FALSE(pictures.exists(QStringLiteral("data")));
    QFile::remove(beside);
}

TEST(ImageSizeCache, ACorruptPngCostsLittleAtEveryLookupAndIsNeverStored)
{
    TempProject project;
    project.write(QStringLiteral("media/1/base_01.png"), png_testing::png_declaring_a_huge_chunk());
    const QString image = project.file("media/1/base_01.png");
    // The peak is a high-water mark of the whole process, so the difference below counts only
    // growth beyond what earlier tests already reached.
    const qint64 memory_before = testing_support::peak_memory_kib();
    QElapsedTimer timer;
    timer.start();
    // As at every start, when the Images tab asks for the card's size: refused before the image
    // library sees the file, and not stored, so the next lookup asks again.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(get_image_info_with_fallback(image, true, project.path()));
    }
    // The limits cover all three lookups together: under one second, and less than 64 * 1024 KiB,
    // that is 64 MiB, of new peak memory.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);
    EXPECT_FALSE(project.exists(QStringLiteral("data/image_metadata_cache.json")));

    // A sound PNG's size comes from its header.
    project.write(QStringLiteral("media/1/base_02.png"), png_testing::tiny_png());
    EXPECT_EQ(get_image_info_with_fallback(project.file("media/1/base_02.png"), true, project.path())->dump(),
              R"({"width":2,"height":2})");
}
