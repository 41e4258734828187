#include "core/media/image_files.h"

#include "tests/support/TempProject.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Whole-picture decodes of many threads share one memory budget: a page of large pictures filling
// on several pools never holds more than the budget at once, and a picture larger than the whole
// budget is decoded alone instead of waiting for ever.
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
    std::atomic<int> shown{0};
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
    done = true;
    watcher.join();
    EXPECT_EQ(shown.load(), 12);
    EXPECT_GT(most.load(), 0);
    EXPECT_LE(most.load(), core::IMAGE_DECODE_BUDGET_MIB);
    EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
}
