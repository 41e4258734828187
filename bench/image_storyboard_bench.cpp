// Showing a 100-card page of the Images tab whose starred base images are 1920 x 1080 PNGs.
// "FirstDisplay": no size cache, no metadata cache and no preview in memory; "SecondDisplay": a new
// page over the caches the first display left on disk and the previews it left in memory;
// "Redisplay": the page shown refreshes itself and takes its previews from memory. "_Construct"
// is the time the GUI thread is blocked building the page; "_AllPreviews" waits until every card
// shows its picture. "Baseline_FullDecodeOnGuiThread" decodes the 100 files at full size and
// scales them, one after the other, as a page that decodes on the GUI thread would.
//
// "DefaultPage_*" show the tab's own page of 50 cards over the same project, every disk cache
// warm: "NewPage" is a page built after another page showed the same cards (the main window
// builds a new page on every project load); "Reload" is the page shown reloading itself, its
// previews taken from memory (the floor); "NewPageColdMemory" is a new page after the process's
// preview memory was emptied, so every preview is decoded again. Each waits from the build to the
// last preview shown.

#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/safe_paths.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int CARDS = 100;
constexpr int DISTINCT_PICTURES = 10;
constexpr int WAIT_MS = 120000;

// A picture that compresses like a rendered frame: gradients, shapes and some grain.
QImage bench_picture(int seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 200, 60));
    QPainter painter(&image);
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(seed + 1));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 200, 120));
        painter.drawEllipse(QPoint(int(random.bounded(1920)), int(random.bounded(1080))), int(random.bounded(40, 260)),
                            int(random.bounded(40, 200)));
    }
    painter.end();
    for (int y = 0; y < image.height(); y += 2) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 3) {
            const int grain = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

struct Fixture
{
    testing_support::TempProject project;
    std::vector<qint64> ids;
    QStringList images;

    Fixture()
    {
        ids = testing_support::make_project(project, CARDS);
        QStringList pictures;
        for (int i = 0; i < DISTINCT_PICTURES; ++i) {
            pictures << project.file(QStringLiteral("picture_%1.png").arg(i));
            bench_picture(i).save(pictures.last(), "PNG");
        }
        // Every shot's starred base_01.png (a placeholder so far) becomes one of the pictures.
        for (int i = 0; i < CARDS; ++i) {
            const QString image =
                core::media_file_path(project.path(), QStringLiteral("media/%1/base_01.png").arg(ids[size_t(i)]));
            QFile::remove(image);
            QFile::copy(pictures.at(i % DISTINCT_PICTURES), image);
            images << image;
        }
    }

    void clear_caches() const
    {
        for (const char* name : {"image_metadata_cache.json", "metadata_cache.json", "failed_metadata_cache.json"}) {
            QFile::remove(project.file(QStringLiteral("data/") + QLatin1String(name)));
        }
        storyboard::clear_preview_memory();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool all_previews_shown(const storyboard::ImageStoryboardWidget& page, int expected = CARDS)
{
    int shown = 0;
    for (QWidget* card : page.cards()) {
        if (const auto* image_card = qobject_cast<const storyboard::ImageCard*>(card);
            image_card && image_card->has_preview()) {
            ++shown;
        }
    }
    return shown == expected;
}

std::unique_ptr<storyboard::ImageStoryboardWidget> show_page()
{
    std::unique_ptr<storyboard::ImageStoryboardWidget> page(
        storyboard::create_lazy_image_storyboard_page(fixture().project.path(), std::nullopt, CARDS));
    page->resize(1400, 900);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

void close_page(std::unique_ptr<storyboard::ImageStoryboardWidget>& page)
{
    testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS);
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void display(benchmark::State& state, bool first_display, bool wait_for_previews)
{
    Fixture& f = fixture();
    core::set_console_sink({}); // the lookups' trace lines are not what is measured
    if (!first_display) {
        auto warm = show_page();
        close_page(warm);
    }
    for (auto _ : state) {
        if (first_display) {
            state.PauseTiming();
            f.clear_caches();
            state.ResumeTiming();
        }
        auto page = show_page();
        if (wait_for_previews && !testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS)) {
            state.SkipWithError("the previews did not all arrive");
        }
        state.PauseTiming();
        close_page(page);
        state.ResumeTiming();
    }
}

void redisplay(benchmark::State& state, bool wait_for_previews)
{
    core::set_console_sink({});
    auto page = show_page();
    testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS);
    for (auto _ : state) {
        page->refresh_gallery_preserve_page();
        QCoreApplication::processEvents();
        if (wait_for_previews && !testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS)) {
            state.SkipWithError("the previews did not all arrive");
        }
    }
    close_page(page);
}

void default_page(benchmark::State& state, bool new_page, bool cold_memory = false)
{
    core::set_console_sink({});
    const int shown = storyboard::GalleryPage::DEFAULT_PAGE_SIZE;
    auto build = [] {
        std::unique_ptr<storyboard::ImageStoryboardWidget> page(
            storyboard::create_image_storyboard_page(fixture().project.path()));
        page->resize(1400, 900);
        page->show();
        return page;
    };
    auto page = build();
    testing_support::wait_until([&] { return all_previews_shown(*page, shown); }, WAIT_MS);
    for (auto _ : state) {
        if (new_page) {
            state.PauseTiming();
            page.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (cold_memory) {
                storyboard::clear_preview_memory();
            }
            state.ResumeTiming();
            page = build();
        } else {
            page->refresh_gallery_preserve_page();
        }
        QCoreApplication::processEvents();
        if (!testing_support::wait_until([&] { return all_previews_shown(*page, shown); }, WAIT_MS)) {
            state.SkipWithError("the previews did not all arrive");
        }
    }
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_Baseline_FullDecodeOnGuiThread(benchmark::State& state)
{
    const QStringList& images = fixture().images;
    for (auto _ : state) {
        for (const QString& path : images) {
            QImage shown =
                QImage(path).scaled(storyboard::ImageCard::PREVIEW_WIDTH, storyboard::ImageCard::PREVIEW_HEIGHT,
                                    Qt::KeepAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(shown);
        }
    }
}

void BM_FirstDisplay_Construct(benchmark::State& s)
{
    display(s, true, false);
}
void BM_FirstDisplay_AllPreviews(benchmark::State& s)
{
    display(s, true, true);
}
void BM_SecondDisplay_Construct(benchmark::State& s)
{
    display(s, false, false);
}
void BM_SecondDisplay_AllPreviews(benchmark::State& s)
{
    display(s, false, true);
}
void BM_Redisplay_Construct(benchmark::State& s)
{
    redisplay(s, false);
}
void BM_Redisplay_AllPreviews(benchmark::State& s)
{
    redisplay(s, true);
}

void BM_DefaultPage_NewPage_AllPreviews(benchmark::State& s)
{
    default_page(s, true);
}
void BM_DefaultPage_Reload_AllPreviews(benchmark::State& s)
{
    default_page(s, false);
}
void BM_DefaultPage_NewPageColdMemory_AllPreviews(benchmark::State& s)
{
    default_page(s, true, true);
}

BENCHMARK(BM_DefaultPage_NewPage_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DefaultPage_Reload_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DefaultPage_NewPageColdMemory_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Baseline_FullDecodeOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstDisplay_Construct)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstDisplay_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SecondDisplay_Construct)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SecondDisplay_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Redisplay_Construct)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Redisplay_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
