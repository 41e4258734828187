#include "core/media/image_files.h"

#include "tests/support/TempProject.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Whole-picture decodes of many threads share one memory budget: a page of large pictures filling
// on several pools never holds more than the budget at once, and a picture larger than the whole
// budget still runs instead of waiting for ever.
TEST(ImageFiles, DecodesOfManyThreadsStayWithinTheBudgetAndAnOversizedOneStillRuns)
{
    testing_support::TempProject folder;
    const QString large = folder.file(QStringLiteral("large.png")); // 9 MiB decoded
    const QString huge = folder.file(QStringLiteral("huge.png"));   // 50 MiB decoded, over the budget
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
// picture (16-bit channels) takes at most a part of the budget, so several run side by side, and a
// decode at the size shown (8-bit RGB, read row by row into it) holds hardly anything of it. A decode
// still waiting for its share when its page stops gives up at once, while those running go on.
TEST(ImageFiles, LargeDecodesRunSideBySideAndOneWaitingForItsShareGivesUpWhenCancelled)
{
    testing_support::TempProject folder;
    const QString deep = folder.file(QStringLiteral("deep.png"));   // 4000 x 3000, 16-bit: 92 MiB decoded
    const QString plain = folder.file(QStringLiteral("plain.png")); // 4000 x 3000, 8-bit RGB
    ASSERT_TRUE(png_testing::write_large_png(deep, {4000, 3000, 16, 2}));
    ASSERT_TRUE(png_testing::write_large_png(plain, {4000, 3000, 8, 2}));
    const QSize box(280, 170);
    const QSize shown(226, 170);

    const int one_deep = most_in_flight_while([&] { EXPECT_EQ(core::load_scaled_image(deep, box).size(), shown); });
    const int one_plain = most_in_flight_while([&] { EXPECT_EQ(core::load_scaled_image(plain, box).size(), shown); });
    EXPECT_GT(one_deep, 0);
    EXPECT_LE(one_plain, 2) << "a decode at the size shown holds about the picture shown";

    constexpr int DEEP_DECODES = 4;
    std::atomic<int> finished{0};
    std::atomic<int> finished_when_given_up{-1};
    core::DecodedImage given_up;
    const int together = most_in_flight_while([&] {
        std::vector<std::thread> decodes;
        for (int i = 0; i < DEEP_DECODES; ++i) {
            decodes.emplace_back([&] {
                EXPECT_EQ(core::load_scaled_image(deep, box).size(), shown);
                ++finished;
            });
        }
        // Once they hold the whole budget, one more waits for its share, until its page stops.
        while (core::image_decodes_in_flight_mib() < core::IMAGE_DECODE_BUDGET_MIB && finished == 0) {
            std::this_thread::yield();
        }
        std::atomic<bool> page_stopped{false};
        std::thread waiting([&] {
            given_up = core::decode_scaled_image(deep, box, Qt::KeepAspectRatio, [&] { return page_stopped.load(); });
            finished_when_given_up = finished.load();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // it asks for its share meanwhile
        page_stopped = true;
        waiting.join();
        for (std::thread& decode : decodes) {
            decode.join();
        }
    });
    EXPECT_GE(together, 2 * one_deep) << "two large decodes run at once";
    EXPECT_LE(together, core::IMAGE_DECODE_BUDGET_MIB);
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
// rest of a large picture. Compared with the same decode left to run to its end.
TEST(ImageFiles, ARunningPngDecodeEndsSoonAfterItIsCancelled)
{
    testing_support::TempProject folder;
    const QString large = folder.file(QStringLiteral("large.png"));
    ASSERT_TRUE(png_testing::write_large_png(large, {8000, 8000, 8, 2}));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(core::load_scaled_image(large, QSize(280, 170)).isNull());
    const qint64 whole = clock.elapsed();

    std::atomic<bool> stop{false};
    std::atomic<qint64> stopped_at{-1};
    std::atomic<qint64> ended_at{-1};
    core::DecodedImage cancelled;
    clock.restart();
    std::thread decode([&] {
        cancelled = core::decode_scaled_image(large, QSize(280, 170), Qt::KeepAspectRatio, [&] { return stop.load(); });
        ended_at = clock.elapsed();
    });
    while (core::image_decodes_in_flight_mib() == 0 && ended_at < 0) {
        std::this_thread::yield();
    }
    stopped_at = clock.elapsed();
    stop = true;
    decode.join();
    EXPECT_TRUE(cancelled.image.isNull());
    EXPECT_TRUE(cancelled.reason.isEmpty());
    EXPECT_LT(ended_at - stopped_at, whole / 2) << "the whole decode takes " << whole << " ms";
}
