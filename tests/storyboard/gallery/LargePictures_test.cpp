// The Images tab and its takes window with the pictures users have: pages of twelve-megapixel
// upscales, 16-bit renders past the image library's default limit, interlaced ones, pictures past
// the bounds, and large pictures chosen to replace a take.
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/images/image_facts.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"
#include "tests/support/project_fixture.h"
#include "tests/support/thread_time.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <malloc.h>
#include <time.h>

using gallery_testing::GalleryProject;
using storyboard::ImageCard;
using storyboard::ImageModalDialog;
using storyboard::ImageStoryboardWidget;
using testing_support::wait_until;

namespace
{

constexpr int WAIT_MS = 60000;

// `count` shots whose starred base_01.png is the same large picture (copies of one file), the first
// with two more takes of it; the last shot keeps its empty placeholder and has two more empty ones,
// so that its takes window has as many tiles as the first one's.
struct LargePictureProject
{
    testing_support::TempProject project;
    std::vector<qint64> ids;
    QString picture;

    LargePictureProject(int count, const png_testing::LargePng& png)
    {
        ids = testing_support::make_project(project, count);
        picture = project.file(QStringLiteral("large.png"));
        EXPECT_TRUE(png_testing::write_large_png(picture, png));
        for (int i = 0; i + 1 < count; ++i) {
            replace(ids[size_t(i)], QStringLiteral("base_01.png"));
        }
        for (const char* name : {"base_02.png", "base_03.png"}) {
            replace(ids.front(), QLatin1String(name));
            add_take(ids.front(), QLatin1String(name));
            project.write(QStringLiteral("media/%1/").arg(ids.back()) + QLatin1String(name), QByteArray());
            add_take(ids.back(), QLatin1String(name));
        }
    }

    void add_take(qint64 id, const QString& name) const
    {
        testing_support::exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) "
                                                          "VALUES ('%1-%2', %1, 'base_image', 'media/%1/%2')")
                                               .arg(id)
                                               .arg(name));
    }

    void replace(qint64 id, const QString& name) const
    {
        const QString file = core::media_file_path(project.path(), QStringLiteral("media/%1/").arg(id) + name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(picture, file));
    }
};

// A project whose first shot has three takes of a small picture, and two JPEGs to replace them
// with: a large one of 4000 x 3000 pixels (some seconds to decode and encode) and a small one.
struct ReplacementProject
{
    LargePictureProject p{2, {64, 48, 8, 2}};
    QString large = p.project.file(QStringLiteral("large.jpg"));
    QString small = p.project.file(QStringLiteral("small.jpg"));

    ReplacementProject()
    {
        EXPECT_TRUE(png_testing::grainy_picture(QSize(4000, 3000)).save(large, "JPEG"));
        EXPECT_TRUE(png_testing::grainy_picture(QSize(40, 30)).save(small, "JPEG"));
    }
};

// The takes window of the shot opened last.
ImageModalDialog* takes_window_of(const ImageStoryboardWidget& page, qint64 shot_id)
{
    ImageModalDialog* found = nullptr;
    for (ImageModalDialog* dialog : page.open_modals()) {
        if (dialog->shot_id() == shot_id) {
            found = dialog;
        }
    }
    return found;
}

ImageCard* card_of(const ImageStoryboardWidget& page, qint64 shot_id)
{
    return qobject_cast<ImageCard*>(page.find_card(shot_id));
}

// The processor time this process has used, in milliseconds.
double process_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

} // namespace

// "📷 View Images" while a page of 4000 x 3000 pictures fills: the window opens at once and its tiles
// fill in afterwards. The GUI thread's longest stall while it opens is compared, round by round
// during the same fill, with opening the takes window of a shot without pictures and with the
// fill's own stalls. A stall is the thread's own time, without its wait for a processor that other
// programs hold on a busy machine (tests/storyboard/images/gui_stall.h).
TEST(LargePictures, TheTakesWindowOpensAtOnceWhileAPageOfLargePicturesFills)
{
    LargePictureProject p(24, {4000, 3000, 8, 2});
    storyboard::clear_preview_memory();
    ImageStoryboardWidget page(p.project.path());
    ASSERT_EQ(page.cards().size(), 24);
    const auto open_takes = [&page](qint64 id, bool keep) {
        const double stall =
            gui_stall::run([&page, id] { page.open_image_modal(QStringLiteral("Shot"), id); },
                           [&page, id] { return takes_window_of(page, id) && takes_window_of(page, id)->isVisible(); },
                           WAIT_MS, 100)
                .longest_stall_ms;
        if (!keep) {
            takes_window_of(page, id)->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return stall;
    };
    // Opened once before: the window stores the sizes of its pictures in the size cache the first
    // time, a file write that is no part of what is compared here.
    open_takes(p.ids.front(), false);
    double floor = gui_stall::run([] {}, [] { return true; }, WAIT_MS, 500).longest_stall_ms;
    double with_pictures = 0;
    for (int round = 0; round < 3; ++round) {
        floor = std::max(floor, open_takes(p.ids.back(), false));
        with_pictures = std::max(with_pictures, open_takes(p.ids.front(), round == 2));
    }
    EXPECT_LE(with_pictures, 3 * floor) << "the fill's stalls and the window without pictures: " << floor << " ms";

    ImageModalDialog* takes = takes_window_of(page, p.ids.front());
    ASSERT_TRUE(takes);
    ASSERT_EQ(takes->tiles().size(), 3);
    for (QFrame* tile : takes->tiles()) {
        auto* picture = tile->findChild<QLabel*>(QStringLiteral("image_label"));
        EXPECT_TRUE(wait_until([picture] { return !picture->pixmap().isNull(); }, WAIT_MS));
        EXPECT_EQ(picture->pixmap().size(), QSize(186, 140));
    }
}

// The window closing stops the page: decodes still waiting for their share of the budget give up,
// and those already decoding end within a row of their picture: a PNG's row, a JPEG's scanline or a
// row of a progressive JPEG's scans. The bound is lowered so that four decodes hold it and the others
// wait. What the stop costs is counted in processor time, which other programs on a busy machine do
// not stretch: the process's own time from the stop to its end, compared with the time one decode
// takes alone (a page of 32 would decode many of them to their end, one after another; the image
// library's JPEG reader, which read a file whole, went on to the end of each running one).
TEST(LargePictures, AStopWaitsOnlyForTheDecodesAlreadyRunning)
{
    const struct
    {
        const char* name;
        QString file;
        std::function<bool(const QString&)> write;
    } kinds[] = {
        {"grey PNG", QStringLiteral("base_01.png"),
         [](const QString& path) {
             return png_testing::write_large_png(path, {4000, 3000, 8, 0});
         }},
        {"progressive 4:4:4 JPEG", QStringLiteral("base_01.jpg"),
         [](const QString& path) {
             return jpeg_testing::write_large_jpeg(path, {4000, 3000, 3, 1, 1, true, false, true});
         }},
        {"baseline JPEG", QStringLiteral("base_01.jpg"),
         [](const QString& path) {
             return jpeg_testing::write_large_jpeg(path, {4000, 3000, 3, 2, 2});
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        testing_support::TempProject project;
        const std::vector<qint64> ids = testing_support::make_project(project, 32);
        const QString picture = project.file(QStringLiteral("large_") + kind.file);
        ASSERT_TRUE(kind.write(picture));
        for (const qint64 id : ids) {
            const QString take = QStringLiteral("media/%1/").arg(id) + kind.file;
            QFile::remove(core::media_file_path(project.path(), QStringLiteral("media/%1/base_01.png").arg(id)));
            ASSERT_TRUE(QFile::copy(picture, core::media_file_path(project.path(), take)));
            testing_support::exec_sql(project, QStringLiteral("UPDATE takes SET file_path = '%1' WHERE shot_id = %2 "
                                                              "AND file_path LIKE '%base_01.png'")
                                                   .arg(take)
                                                   .arg(id));
        }
        int one_share = 0;
        double one_decode = 0;
        {
            const core::ScopedImageDecodeBudget watch(core::IMAGE_DECODE_BUDGET_MIB);
            const double start = testing_support::thread_cpu_ms();
            EXPECT_FALSE(core::load_scaled_image(picture, QSize(280, 170)).isNull());
            one_decode = testing_support::thread_cpu_ms() - start;
            one_share = watch.most_held_mib();
        }
        const core::ScopedImageDecodeBudget budget(4 * one_share);

        storyboard::clear_preview_memory();
        auto page = std::make_unique<ImageStoryboardWidget>(project.path());
        ASSERT_TRUE(wait_until([] { return core::image_decodes_in_flight_mib() > 0; }, WAIT_MS));
        const double start = process_cpu_ms();
        page->stop_before_unlock();
        const double stop = process_cpu_ms() - start;
        RecordProperty(std::string(kind.name) + " stop_cpu_ms", std::to_string(stop));
        RecordProperty(std::string(kind.name) + " one_decode_cpu_ms", std::to_string(one_decode));
        EXPECT_LT(stop, one_decode) << "one decode alone: " << one_decode << " ms of processor time";
        EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
        EXPECT_LE(budget.most_held_mib(), 4 * one_share);
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page of twelve shots whose base images are 16-bit RGBA PNGs of 4000 x 4000 pixels (128 MiB each
// in the image library's own layout), and a page of twelve interlaced ones, peak within the decode
// bound (lowered to 48 MiB for the test) and the pictures they show over the same page with empty
// placeholders; every card shows its picture, and the window answers while they fill: the GUI
// thread's longest stall is compared with the empty page's. The stall counted is the thread's own
// processor time between two beats of its event loop, which a decode on the GUI thread would fill:
// on a machine as busy as a user's, the thread's wall-clock gaps also hold its late wake-ups and
// its waits on the kernel's memory locks, which a worker's large allocations hold, and those
// differ from run to run by more than the page's own work.
TEST(LargePictures, APageOfLargeSixteenBitPicturesPeaksWithinTheDecodeBoundOverTheEmptyPage)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program has it: freed blocks leave the process
    ASSERT_TRUE(testing_support::restart_peak_memory());
    constexpr int SHOTS = 12;
    constexpr int BOUND_MIB = 48;
    const core::ScopedImageDecodeBudget budget(BOUND_MIB);
    struct Fill
    {
        qint64 peak_kib = 0;
        double stall_cpu_ms = 0;
    };
    // A new page of the project: its peak over what was resident before it, and its longest stall
    // until `pictures` cards show their picture.
    const auto fill = [](const QString& project, int pictures) {
        storyboard::clear_preview_memory();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(testing_support::restart_peak_memory());
        const qint64 before = testing_support::resident_memory_kib();
        std::unique_ptr<ImageStoryboardWidget> page;
        const auto shown = [&page] {
            int count = 0;
            for (QWidget* card : page->cards()) {
                const auto* image_card = qobject_cast<ImageCard*>(card);
                count += image_card && image_card->has_preview() ? 1 : 0;
            }
            return count;
        };
        const gui_stall::Measure measure =
            gui_stall::run([&] { page = std::make_unique<ImageStoryboardWidget>(project); },
                           [&] { return page && shown() == pictures; }, WAIT_MS, 300);
        EXPECT_GE(measure.done_ms, 0) << shown() << " of " << pictures << " pictures shown";
        Fill result{testing_support::peak_memory_kib() - before, measure.longest_cpu_ms};
        page.reset();
        return result;
    };
    testing_support::TempProject empty_project;
    testing_support::make_project(empty_project, SHOTS + 1);
    fill(empty_project.path(), 0); // the first page of the process loads what every page shares
    const Fill empty = fill(empty_project.path(), 0);
    RecordProperty("empty_peak_kib", std::to_string(empty.peak_kib));
    RecordProperty("empty_stall_cpu_ms", std::to_string(empty.stall_cpu_ms));
    // Each card shows its picture at 170 x 170, kept twice: the card's and the page's memory of it.
    const qint64 previews_kib = SHOTS * 170 * 170 * 4 * 2 / 1024;
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        LargePictureProject p(SHOTS + 1, {4000, 4000, 16, 6, interlaced});
        const Fill large = fill(p.project.path(), SHOTS);
        RecordProperty(interlaced ? "interlaced_over_empty_kib" : "over_empty_kib",
                       std::to_string(large.peak_kib - empty.peak_kib));
        RecordProperty(interlaced ? "interlaced_stall_cpu_ms" : "stall_cpu_ms", std::to_string(large.stall_cpu_ms));
        if (testing_support::PEAKS_ARE_THE_PROGRAMS_OWN) {
            EXPECT_LE(large.peak_kib - empty.peak_kib, BOUND_MIB * 1024 + previews_kib)
                << "the empty page peaks at " << empty.peak_kib << " KiB, this one at " << large.peak_kib << " KiB";
        }
        EXPECT_LT(large.stall_cpu_ms, gui_stall::STALL_FACTOR * std::max(empty.stall_cpu_ms, 10.0))
            << "the empty page stalls for " << empty.stall_cpu_ms << " ms of processor time";
    }
    EXPECT_LE(budget.most_held_mib(), BOUND_MIB);
}

// "Replace" in the takes window reads, decodes, encodes and writes the chosen picture on a worker:
// the window answers meanwhile (the GUI thread's longest stall is compared with replacing the take
// by a small picture), and the end is what it was: "Image replaced successfully", the take a PNG of
// the chosen picture.
TEST(LargePictures, AReplacementIsDecodedAndWrittenOnAWorkerWhileTheTakesWindowAnswers)
{
    ReplacementProject r;
    const LargePictureProject& p = r.p;
    const QString& large = r.large;
    const QString& small = r.small;
    const QString take = core::media_file_path(p.project.path(), QStringLiteral("media/%1/base_01.png").arg(p.ids[0]));
    ImageModalDialog dialog(QStringLiteral("Shot"), p.ids[0], p.project.path());
    dialog.show();
    testing_support::DialogRecorder recorder;
    const auto replace = [&](const QString& source) {
        recorder.answer_path(source);
        const size_t before = recorder.count();
        return gui_stall::run([&] { dialog.replace_image(take); }, [&] { return recorder.count() > before + 1; },
                              WAIT_MS, 100);
    };
    const gui_stall::Measure floor = replace(small);
    EXPECT_EQ(recorder.last().text, QStringLiteral("Image replaced successfully"));
    const gui_stall::Measure replaced = replace(large);
    ASSERT_GE(replaced.done_ms, 0);
    gui_stall::record(1, floor, replaced);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Success"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Image replaced successfully"));
    // The GUI thread's own processor time between two beats, which a decode or an encoding on that
    // thread would fill; its wall-clock gaps on a busy machine also hold late wake-ups.
    EXPECT_LT(replaced.longest_cpu_ms, gui_stall::STALL_FACTOR * std::max(floor.longest_cpu_ms, 10.0))
        << "a small picture stalls for " << floor.longest_cpu_ms << " ms of processor time; the replacement took "
        << replaced.done_ms << " ms";
    const std::optional<storyboard::ImageFacts> facts = storyboard::read_image_facts(take);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, QStringLiteral("PNG"));
    EXPECT_EQ(QSize(facts->width, facts->height), QSize(4000, 3000));
}

// A replacement whose decode, converted copy and encoding could never fit in the decode bound
// (lowered to 32 MiB for the test) is refused with the reason, and the take stays as it was.
TEST(LargePictures, AReplacementThatCouldNeverFitTheDecodeBoundIsRefusedWithItsReason)
{
    ReplacementProject r;
    const LargePictureProject& p = r.p;
    const QString& large = r.large;
    const QString take = core::media_file_path(p.project.path(), QStringLiteral("media/%1/base_01.png").arg(p.ids[0]));
    const QByteArray before = p.project.read(QStringLiteral("media/%1/base_01.png").arg(p.ids[0]));
    const core::ScopedImageDecodeBudget budget(32);
    ImageModalDialog dialog(QStringLiteral("Shot"), p.ids[0], p.project.path());
    testing_support::DialogRecorder recorder;
    recorder.answer_path(large);
    dialog.replace_image(take);
    ASSERT_TRUE(wait_until([&] { return recorder.count() == 2; }, WAIT_MS));
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(recorder.last().text.startsWith(
        QStringLiteral("Error replacing image: Too large to show: 4000\u00D73000 pixels take ")))
        << recorder.last().text.toStdString();
    EXPECT_TRUE(recorder.last().text.endsWith(QStringLiteral(" MiB to decode, more than 32 MiB")))
        << recorder.last().text.toStdString();
    EXPECT_EQ(p.project.read(QStringLiteral("media/%1/base_01.png").arg(p.ids[0])), before);
}

// Of two replacements of the same take, the one asked for last stays whichever ends first (a large
// picture, then a small one, which ends first), and only it says so; a window that closes while its
// replacement runs writes nothing and says nothing.
TEST(LargePictures, TheLastReplacementAskedForStaysAndAClosedWindowWritesNone)
{
    ReplacementProject r;
    const LargePictureProject& p = r.p;
    const QString& large = r.large;
    const QString& small = r.small;
    const auto take = [&](const char* name) {
        return core::media_file_path(p.project.path(), QStringLiteral("media/%1/").arg(p.ids[0]) + QLatin1String(name));
    };
    testing_support::DialogRecorder recorder;
    {
        ImageModalDialog dialog(QStringLiteral("Shot"), p.ids[0], p.project.path());
        recorder.answer_path(large);
        dialog.replace_image(take("base_01.png"));
        recorder.answer_path(small);
        dialog.replace_image(take("base_01.png"));
        ASSERT_TRUE(wait_until([&] { return recorder.count() == 3; }, WAIT_MS));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.count(), 3u) << "the replacement asked for first says nothing";
        EXPECT_EQ(recorder.last().text, QStringLiteral("Image replaced successfully"));
        EXPECT_EQ(QImage(take("base_01.png")).size(), QSize(40, 30));
    }
    const QByteArray before = p.project.read(QStringLiteral("media/%1/base_02.png").arg(p.ids[0]));
    {
        auto dialog = std::make_unique<ImageModalDialog>(QStringLiteral("Shot"), p.ids[0], p.project.path());
        recorder.answer_path(large);
        dialog->replace_image(take("base_02.png"));
        dialog.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.count(), 4u);
    EXPECT_EQ(p.project.read(QStringLiteral("media/%1/base_02.png").arg(p.ids[0])), before);
}

// A 16-bit picture of 24 megapixels (192 MiB decoded, past the image library's default limit of
// 128 MB) is shown; a picture past the bound shows "No Preview" with the reason under it.
TEST(LargePictures, ACardShowsAPicturePastTheLibrarysDefaultLimitAndSaysWhyOnePastTheBoundIsNot)
{
    GalleryProject p(3);
    ASSERT_TRUE(png_testing::write_large_png(p.image(p.ids[0]), {6000, 4000, 16, 2}));
    QFile::remove(p.image(p.ids[1]));
    p.project.write(QStringLiteral("media/%1/base_01.png").arg(p.ids[1]),
                    png_testing::png_declaring_size(20000, 20000));
    storyboard::clear_preview_memory();
    auto page = p.page();
    ImageCard* deep = card_of(*page, p.ids[0]);
    ImageCard* too_large = card_of(*page, p.ids[1]);
    ASSERT_TRUE(deep && too_large);
    EXPECT_TRUE(wait_until([deep] { return deep->has_preview(); }, WAIT_MS))
        << deep->preview_label()->text().toStdString();
    EXPECT_EQ(deep->preview_label()->pixmap().size(), QSize(255, 170));
    EXPECT_TRUE(
        wait_until([too_large] { return too_large->preview_label()->text().startsWith("No Preview<"); }, WAIT_MS));
    const QString text = too_large->preview_label()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Too large to show: 20000\u00D720000 pixels, more than 268 megapixels "
                                             "(16384\u00D716384)")))
        << text.toStdString();
    EXPECT_FALSE(too_large->has_preview());
    EXPECT_EQ(too_large->metadata_label()->text(), QStringLiteral("W: 20000px | H: 20000px"));
}
