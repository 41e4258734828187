#include "core/media/image_files.h"

#include "tests/core/media/stopped_decode.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_pictures.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/thread_time.h"

#include "core/base/console.h"
#include "core/base/sanitizer_build.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// The most the decodes in flight held while `run` ran, in MiB, sampled by a thread of its own.
template <typename Run> int most_in_flight_while(Run run)
{
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread watcher([&] {
        while (!done) {
            const int now = core::image_decodes_in_flight_mib();
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
        }
    });
    run();
    done = true;
    watcher.join();
    return most.load();
}

} // namespace

// Decodes of many threads share one memory budget: a page of large pictures filling on several
// pools never holds more than the budget at once, and a picture larger than the old budget of
// 48 MiB (one that the whole budget can hold) runs instead of waiting for ever. A decode that no
// budget could hold is refused: ADecodeThatCouldNeverFitIsRefusedWithTheReason.
TEST(ImageFiles, DecodesOfManyThreadsStayWithinTheBudgetAndAnOversizedOneStillRuns)
{
    testing_support::TempProject folder;
    const QString large = folder.file(QStringLiteral("large.png")); // 9 MiB whole
    const QString huge = folder.file(QStringLiteral("huge.png"));   // 50 MiB whole
    QImage picture(1536, 1536, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(large));
    QImage bigger(3600, 3600, QImage::Format_RGB32);
    bigger.fill(Qt::darkRed);
    ASSERT_TRUE(bigger.save(huge));

    std::atomic<int> shown{0};
    const int most = most_in_flight_while([&] {
        std::vector<std::thread> decodes;
        for (int i = 0; i < 12; ++i) {
            decodes.emplace_back([&, i] {
                const QImage image = core::load_scaled_image(i == 5 ? huge : large, QSize(280, 170));
                shown += image.size() == QSize(170, 170) ? 1 : 0;
            });
        }
        for (std::thread& decode : decodes) {
            decode.join();
        }
    });
    EXPECT_EQ(shown.load(), 12);
    EXPECT_GT(most, 0);
    EXPECT_LE(most, core::IMAGE_DECODE_BUDGET_MIB);
    EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
}

// A page of large pictures does not decode them one at a time: a decode that holds the whole
// picture takes its share of the budget, so several run side by side within it, and a decode at the
// size shown (every PNG, 16-bit ones among them, read row by row into it) holds hardly anything of
// it. A decode still waiting for its share when its page stops gives up at once, while those
// running go on. The bound is lowered so that four whole decodes fill it.
TEST(ImageFiles, LargeDecodesRunSideBySideAndOneWaitingForItsShareGivesUpWhenCancelled)
{
    testing_support::TempProject folder;
    const QString deep = folder.file(QStringLiteral("deep.png"));   // 4000 x 3000, 16-bit: 92 MiB in its own layout
    const QString plain = folder.file(QStringLiteral("plain.png")); // 4000 x 3000, 8-bit RGB
    ASSERT_TRUE(png_testing::write_large_png(deep, {4000, 3000, 16, 2}));
    ASSERT_TRUE(png_testing::write_large_png(plain, {4000, 3000, 8, 2}));
    const QSize box(280, 170);
    const QSize shown(226, 170);
    const QSize whole(4000, 3000);
    const auto most_held_while = [](const auto& run) {
        const core::ScopedImageDecodeBudget watch(core::IMAGE_DECODE_BUDGET_MIB);
        run();
        return watch.most_held_mib();
    };

    const int one_deep = most_held_while([&] { EXPECT_EQ(core::load_scaled_image(deep, box).size(), shown); });
    const int one_plain = most_held_while([&] { EXPECT_EQ(core::load_scaled_image(plain, box).size(), shown); });
    const int one_whole = most_held_while([&] { EXPECT_EQ(core::decode_full_image(deep).image.size(), whole); });
    EXPECT_LE(one_deep, 2) << "a 16-bit PNG at the size shown holds about the picture shown";
    EXPECT_LE(one_plain, 2) << "a decode at the size shown holds about the picture shown";
    EXPECT_GT(one_whole, 40);

    constexpr int DEEP_DECODES = 4;
    const core::ScopedImageDecodeBudget budget(DEEP_DECODES * one_whole);
    std::atomic<int> finished{0};
    std::atomic<int> finished_when_given_up{-1};
    std::atomic<bool> given_up_yet{false};
    core::DecodedImage given_up;
    std::vector<std::thread> decodes;
    for (int i = 0; i < DEEP_DECODES; ++i) {
        decodes.emplace_back([&] {
            // Each holds on once it has read a row (its share taken) until the one waiting has given
            // up, however the threads are scheduled.
            const qint64 first_row = core::reader_rows_on_this_thread() + 1;
            const auto hold_until_given_up = [&] {
                while (core::reader_rows_on_this_thread() >= first_row && !given_up_yet) {
                    std::this_thread::yield();
                }
                return false;
            };
            EXPECT_EQ(core::decode_full_image(deep, hold_until_given_up).image.size(), whole);
            ++finished;
        });
    }
    // Once they hold the whole budget, one more waits for its share, until its page stops: its
    // cancel check, asked at its start and then as it waits, says yes at the second ask in its wait.
    while (core::image_decodes_in_flight_mib() < DEEP_DECODES * (one_whole - 1)) {
        std::this_thread::yield();
    }
    std::thread waiting([&] {
        int asks = 0;
        given_up = core::decode_full_image(deep, [&] { return ++asks > 2; });
        finished_when_given_up = finished.load();
        given_up_yet = true;
    });
    waiting.join();
    for (std::thread& decode : decodes) {
        decode.join();
    }
    const int together = budget.most_held_mib();
    EXPECT_GE(together, 2 * one_whole) << "two large decodes run at once";
    EXPECT_LE(together, DEEP_DECODES * one_whole);
    EXPECT_TRUE(given_up.image.isNull());
    EXPECT_TRUE(given_up.reason.isEmpty()) << given_up.reason.toStdString();
    EXPECT_EQ(finished_when_given_up.load(), 0) << "it gave up while the others were still decoding";
    EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
}

// Pictures up to 16384 x 16384 pixels' worth, in any proportions, are decoded; a larger one is
// refused by its header, with the reason, before the image library reserves anything.
TEST(ImageFiles, PicturesUpToTheBoundAreDecodedAndLargerOnesAreRefusedWithTheReason)
{
    testing_support::TempProject folder;
    const QString at_bound = folder.file(QStringLiteral("at_bound.png"));
    ASSERT_TRUE(png_testing::write_large_png(at_bound, {16384, 16384, 8, 2}));
    const core::DecodedImage shown = core::decode_scaled_image(at_bound, QSize(280, 170));
    EXPECT_EQ(shown.image.size(), QSize(170, 170));
    EXPECT_TRUE(shown.reason.isEmpty()) << shown.reason.toStdString();

    struct Case
    {
        quint32 width;
        quint32 height;
        const char* refusal; // nullptr: within the bound
    };
    const Case cases[] = {
        {16385, 16384, "Too large to show: 16385\u00D716384 pixels, more than 268 megapixels (16384\u00D716384)"},
        {20000, 20000, "Too large to show: 20000\u00D720000 pixels, more than 268 megapixels (16384\u00D716384)"},
        {1000000, 300, "Too large to show: 1000000\u00D7300 pixels, more than 268 megapixels (16384\u00D716384)"},
        // The same number of pixels as 16384 x 16384. Last, since its whole decode reserves the
        // picture (untouched, as its file holds no rows), which a sanitizer's shadow memory counts.
        {65536, 4096, nullptr},
    };
    // What the refusals cost, beside the picture that fills the bound.
    const qint64 memory_before = testing_support::peak_memory_kib();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QString file = folder.file(QStringLiteral("declared_%1x%2.png").arg(c.width).arg(c.height));
        folder.write(QFileInfo(file).fileName(), png_testing::png_declaring_size(c.width, c.height));
        for (const bool whole : {false, true}) {
            const core::DecodedImage decoded =
                whole ? core::decode_full_image(file) : core::decode_scaled_image(file, QSize(280, 170));
            if (c.refusal) {
                EXPECT_TRUE(decoded.image.isNull());
                EXPECT_EQ(decoded.reason.toStdString(), c.refusal);
            } else {
                EXPECT_TRUE(decoded.reason.isEmpty()) << decoded.reason.toStdString();
            }
        }
        EXPECT_EQ(core::image_size_refusal(QSize(int(c.width), int(c.height))).has_value(), c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);
        }
    }
}

// A PNG being decoded when its page stops ends within a row of it: the stop does not wait for the
// rest of a large picture. Counted in rows: the cancel comes halfway through the rows the same decode
// reads to its end, and no row is read after it, nor much processor time spent beside the whole
// decode's.
TEST(ImageFiles, ARunningPngDecodeEndsSoonAfterItIsCancelled)
{
    testing_support::TempProject folder;
    const QString large = folder.file(QStringLiteral("large.png"));
    ASSERT_TRUE(png_testing::write_large_png(large, {8000, 8000, 8, 2}));
    const auto decode = [&](const core::CancelCheck& cancelled) {
        return core::decode_scaled_image(large, QSize(280, 170), Qt::KeepAspectRatio, cancelled);
    };
    double start = testing_support::thread_cpu_ms();
    const qint64 rows = stopped_decode::rows_to_its_end(decode);
    const double whole_ms = testing_support::thread_cpu_ms() - start;
    EXPECT_EQ(rows, 8000);

    const core::ConsoleCapture console;
    const testing_support::StandardErrorCapture standard_error;
    const stopped_decode::Stopped cancelled = stopped_decode::stop_after_rows(decode, rows / 2);
    EXPECT_TRUE(cancelled.stopped);
    EXPECT_TRUE(cancelled.decoded.image.isNull());
    EXPECT_TRUE(cancelled.decoded.reason.isEmpty());
    EXPECT_EQ(cancelled.rows_after, 0);
    EXPECT_LT(cancelled.cpu_after_ms, std::max(whole_ms / 4, 20.0)) << "the whole decode takes " << whole_ms << " ms";
    EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
    // A cancel is no error.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
    EXPECT_FALSE(standard_error.text().contains(QStringLiteral("libpng"))) << standard_error.text().toStdString();
}

// Every kind of PNG stops within a row of its cancel wherever the cancel finds it, and quietly: the
// cancel comes at a third and at two thirds of the rows the same decode reads to its end, whole or at
// the size shown (an interlaced one then reads only the passes that size needs).
TEST(ImageFiles, EveryKindOfPngStopsSoonAfterItsCancelWhereverItIsAndSaysNothing)
{
    testing_support::TempProject folder;
    struct Case
    {
        const char* name;
        png_testing::LargePng png;
    };
    const Case cases[] = {
        {"rgba16.png", {4000, 3000, 16, 6}},           {"grey.png", {4000, 3000, 8, 0}},
        {"palette.png", {4000, 3000, 8, 3}},           {"grey_alpha16.png", {4000, 3000, 16, 4}},
        {"interlaced.png", {4000, 3000, 16, 6, true}},
    };
    const core::ConsoleCapture console;
    const testing_support::StandardErrorCapture standard_error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QLatin1String(c.name));
        ASSERT_TRUE(png_testing::write_large_png(path, c.png));
        for (const bool whole_picture : {false, true}) {
            SCOPED_TRACE(whole_picture ? "whole" : "shown");
            const auto decode = [&](const core::CancelCheck& cancelled) {
                return whole_picture ? core::decode_full_image(path, cancelled)
                                     : core::decode_scaled_image(path, QSize(280, 170), Qt::KeepAspectRatio, cancelled);
            };
            const double start = testing_support::thread_cpu_ms();
            const qint64 rows = stopped_decode::rows_to_its_end(decode);
            const double whole_ms = testing_support::thread_cpu_ms() - start;
            EXPECT_GE(rows, whole_picture ? 3000 : 3000 / 8);
            for (const int thirds : {1, 2}) {
                SCOPED_TRACE(testing::Message() << thirds << " thirds");
                const stopped_decode::Stopped cancelled = stopped_decode::stop_after_rows(decode, rows * thirds / 3);
                EXPECT_TRUE(cancelled.stopped);
                EXPECT_TRUE(cancelled.decoded.image.isNull());
                EXPECT_TRUE(cancelled.decoded.reason.isEmpty());
                EXPECT_EQ(cancelled.rows_after, 0);
                // What follows the cancel is the freeing of the decode's buffers, which the address
                // sanitizer's poisoning and quarantine make as costly as a good part of the decode:
                // there the rows counted above are the check.
                if (!core::ADDRESS_SANITIZER_BUILD) {
                    EXPECT_LT(cancelled.cpu_after_ms, std::max(whole_ms / 4, 20.0))
                        << "the whole decode takes " << whole_ms << " ms of processor time";
                }
            }
        }
    }
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
    EXPECT_FALSE(standard_error.text().contains(QStringLiteral("libpng"))) << standard_error.text().toStdString();
}

// A PNG that libpng cannot read to its end (cut off after a whole chunk of its picture data, so that
// the program's chunk walk lets it through) says why on the console, with its path.
TEST(ImageFiles, APngThatCannotBeReadToItsEndSaysWhy)
{
    testing_support::TempProject folder;
    QByteArray rows;
    for (int y = 0; y < 64; ++y) {
        rows += char(0);
        for (int x = 0; x < 64 * 3; ++x) {
            rows += char((x * 7 + y * 13) & 0xFF);
        }
    }
    const QByteArray data = qCompress(rows).mid(4);
    const QByteArray cut = png_testing::png_signature() + png_testing::ihdr_chunk(64, 64) +
                           png_testing::png_chunk("IDAT", data.left(data.size() / 2));
    folder.write(QStringLiteral("cut.png"), cut);
    const QString path = folder.file(QStringLiteral("cut.png"));
    const core::ConsoleCapture console;
    const core::DecodedImage decoded = core::decode_scaled_image(path, QSize(32, 32));
    EXPECT_TRUE(decoded.image.isNull());
    EXPECT_TRUE(decoded.reason.isEmpty()) << decoded.reason.toStdString();
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("Error decoding image %1: Read Error").arg(path)});
}

namespace
{

using picture_testing::le16;
using picture_testing::le32;

// A TIFF whose header declares `width` x `height` pixels of 16-bit colour with alpha in one deflated
// strip, and whose picture data is a few bytes: enough for a size read, never decoded.
QByteArray tiff_declaring_16_bit_rgba(quint32 width, quint32 height)
{
    struct Entry
    {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 count;
        quint32 value;
    };
    constexpr quint32 ENTRIES = 11;
    constexpr quint32 BITS_AT = 8 + 2 + ENTRIES * 12 + 4;
    constexpr quint32 DATA_AT = BITS_AT + 8;
    const Entry entries[ENTRIES] = {{256, 4, 1, width}, {257, 4, 1, height},  {258, 3, 4, BITS_AT}, {259, 3, 1, 8},
                                    {262, 3, 1, 2},     {273, 4, 1, DATA_AT}, {277, 3, 1, 4},       {278, 4, 1, height},
                                    {279, 4, 1, 16},    {284, 3, 1, 1},       {338, 3, 1, 2}};
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(ENTRIES);
    for (const Entry& e : entries) {
        tiff += le16(e.tag) + le16(e.type) + le32(e.count) + le32(e.value);
    }
    tiff += le32(0);
    for (int i = 0; i < 4; ++i) {
        tiff += le16(16);
    }
    return tiff + QByteArray(16, '\0');
}

} // namespace

// A picture whose decode could never fit is refused by its count, with the reason, before the image
// library reserves anything: a whole PNG past a bound lowered for the test (where the same picture at
// the size shown still fits, read row by row), a progressive JPEG whose coefficients alone pass it,
// and a 16-bit TIFF of 16384 x 16384 pixels, which the library would have to reserve in one piece of
// 2 GiB. A progressive JPEG whose coefficients and whole picture pass the bound, but not its
// coefficients and a smaller picture, is decoded whole at the largest of libjpeg's scales that fits,
// and says so.
TEST(ImageFiles, ADecodeThatCouldNeverFitIsRefusedWithTheReason)
{
    testing_support::TempProject folder;
    const QString png = folder.file(QStringLiteral("large.png"));
    ASSERT_TRUE(png_testing::write_large_png(png, {4000, 3000, 8, 2}));
    const QString jpeg = folder.file(QStringLiteral("progressive.jpg"));
    QImageWriter writer(jpeg, "JPEG");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(png_testing::grainy_picture(QSize(3000, 2000), false)));
    folder.write(QStringLiteral("deep.tif"), tiff_declaring_16_bit_rgba(16384, 16384));
    const QString tiff = folder.file(QStringLiteral("deep.tif"));

    const auto refused = [](const core::DecodedImage& decoded, const char* size, int bound) {
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_TRUE(decoded.reason.startsWith(QStringLiteral("Too large to show: %1 pixels take ").arg(size)))
            << decoded.reason.toStdString();
        EXPECT_TRUE(decoded.reason.endsWith(QStringLiteral(" MiB to decode, more than %1 MiB").arg(bound)))
            << decoded.reason.toStdString();
    };
    {
        const core::ScopedImageDecodeBudget budget(32);
        refused(core::decode_full_image(png), "4000\u00D73000", 32);
        for (const QString& path : {png, jpeg}) {
            const core::DecodedImage shown = core::decode_scaled_image(path, QSize(280, 170));
            EXPECT_FALSE(shown.image.isNull()) << shown.reason.toStdString();
        }
        const core::DecodedImage reduced = core::decode_full_image(jpeg);
        EXPECT_TRUE(reduced.reason.isEmpty()) << reduced.reason.toStdString();
        EXPECT_TRUE(reduced.reduced());
        EXPECT_EQ(reduced.picture_size, QSize(3000, 2000));
        EXPECT_LT(reduced.image.width(), 3000);
        EXPECT_GE(reduced.image.width(), 375);
        EXPECT_EQ(reduced.image.width() * 2, reduced.image.height() * 3);
        EXPECT_LE(budget.most_held_mib(), 32);
    }
    {
        const core::ScopedImageDecodeBudget budget(8); // below the file's coefficients
        refused(core::decode_full_image(jpeg), "3000\u00D72000", 8);
        refused(core::decode_scaled_image(jpeg, QSize(280, 170)), "3000\u00D72000", 8);
        EXPECT_EQ(budget.most_held_mib(), 0);
    }
    const qint64 memory_before = testing_support::peak_memory_kib();
    for (const bool whole : {false, true}) {
        const core::DecodedImage decoded =
            whole ? core::decode_full_image(tiff) : core::decode_scaled_image(tiff, QSize(280, 170));
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_EQ(decoded.reason,
                  QStringLiteral(
                      "Too large to show: 16384\u00D716384 pixels take 2048 MiB in one piece, more than 1024 MiB"));
    }
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);
}
