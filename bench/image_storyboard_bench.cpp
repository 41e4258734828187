// Showing a 100-card page of the Images tab whose starred base images are 1920 x 1080 PNGs.
// "FirstDisplay": no size cache, no metadata cache and no preview in memory; "SecondDisplay": a new
// page over the caches the first display left on disk and the previews it left in memory;
// "Redisplay": the page shown refreshes itself and takes its previews from memory. "_Construct"
// is the time the GUI thread is blocked building the page; "_AllPreviews" waits until every card
// shows its picture. "Baseline_FullDecodeOnGuiThread" decodes the 100 files at full size and
// scales them, one after the other, as a page that decodes on the GUI thread would. Each reports
// the median and the minimum of its rounds ("round_med_ms", "round_min_ms").
//
// "DefaultPage_Interleaved" shows the tab's own page of 50 cards over the same project, every disk
// cache warm, round by round beside its floor: "plain_cards" (the floor) is 50 plain cards, a
// picture and a title each in a grid in a scroll area, built and shown from pixmaps decoded
// before; "new_page" is a page built after another page showed the same cards (the main window
// builds a new page on every project load); "reload" is the page shown reloading itself, its
// previews taken from memory; "new_page_cold_memory" is a new page after the process's preview
// memory was emptied, so every preview is decoded again. Each is timed from the build to the last
// preview shown; the counters give the median and the minimum of each and their ratio to the
// floor.

#include "bench/bench_pictures.h"
#include "bench/interleaved.h"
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
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{

constexpr int CARDS = 100;
constexpr int DISTINCT_PICTURES = 10;
constexpr int WAIT_MS = 120000;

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
            bench_pictures::bench_picture(i).save(pictures.last(), "PNG");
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
    bench_rounds::Samples samples;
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
        std::unique_ptr<storyboard::ImageStoryboardWidget> page;
        samples.time("round", [&] {
            page = show_page();
            if (wait_for_previews && !testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS)) {
                state.SkipWithError("the previews did not all arrive");
            }
        });
        state.PauseTiming();
        close_page(page);
        state.ResumeTiming();
    }
    samples.report(state, {});
}

void redisplay(benchmark::State& state, bool wait_for_previews)
{
    core::set_console_sink({});
    auto page = show_page();
    testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("round", [&] {
            page->refresh_gallery_preserve_page();
            QCoreApplication::processEvents();
            if (wait_for_previews && !testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS)) {
                state.SkipWithError("the previews did not all arrive");
            }
        });
    }
    samples.report(state, {});
    close_page(page);
}

// The floor of a page: plain cards, a picture and a title each, in a grid in a scroll area.
class PlainCards final
{
public:
    explicit PlainCards(const std::vector<QPixmap>& pictures)
    {
        auto* grid_widget = new QWidget;
        auto* grid = new QGridLayout(grid_widget);
        constexpr int COLUMNS = 4;
        for (size_t i = 0; i < pictures.size(); ++i) {
            auto* card = new QWidget;
            auto* layout = new QVBoxLayout(card);
            auto* picture = new QLabel;
            picture->setPixmap(pictures[i]);
            layout->addWidget(picture);
            layout->addWidget(new QLabel(QStringLiteral("Shot %1").arg(i + 1)));
            grid->addWidget(card, int(i) / COLUMNS, int(i) % COLUMNS);
        }
        m_area.setWidget(grid_widget);
        m_area.setWidgetResizable(true);
        m_area.resize(1400, 900);
        m_area.show();
        QCoreApplication::processEvents();
    }

    Q_DISABLE_COPY_MOVE(PlainCards)

private:
    QScrollArea m_area;
};

// The previews of the first page's cards, decoded and scaled once.
std::vector<QPixmap> decoded_previews(int count)
{
    std::vector<QPixmap> pictures;
    for (int i = 0; i < count; ++i) {
        pictures.push_back(
            QPixmap::fromImage(QImage(fixture().images.at(i))
                                   .scaled(storyboard::ImageCard::PREVIEW_WIDTH, storyboard::ImageCard::PREVIEW_HEIGHT,
                                           Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return pictures;
}

void BM_DefaultPage_Interleaved(benchmark::State& state)
{
    core::set_console_sink({});
    const int shown = storyboard::GalleryPage::DEFAULT_PAGE_SIZE;
    const std::vector<QPixmap> pictures = decoded_previews(shown);
    std::unique_ptr<storyboard::ImageStoryboardWidget> page;
    const auto drop_page = [&page] {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto build = [&page] {
        page.reset(storyboard::create_image_storyboard_page(fixture().project.path()));
        page->resize(1400, 900);
        page->show();
    };
    bool arrived = true;
    const auto wait_previews = [&] {
        QCoreApplication::processEvents();
        arrived = arrived && testing_support::wait_until([&] { return all_previews_shown(*page, shown); }, WAIT_MS);
    };
    build();
    wait_previews();
    bench_rounds::Samples samples;
    for (auto _ : state) {
        std::optional<PlainCards> cards;
        samples.time("plain_cards", [&] { cards.emplace(pictures); });
        cards.reset();
        drop_page();
        samples.time("new_page", [&] {
            build();
            wait_previews();
        });
        samples.time("reload", [&] {
            page->refresh_gallery_preserve_page();
            wait_previews();
        });
        drop_page();
        storyboard::clear_preview_memory();
        samples.time("new_page_cold_memory", [&] {
            build();
            wait_previews();
        });
        if (!arrived) {
            state.SkipWithError("the previews did not all arrive");
            break;
        }
    }
    samples.report(state, {"plain_cards"});
    drop_page();
}

void BM_Baseline_FullDecodeOnGuiThread(benchmark::State& state)
{
    const QStringList& images = fixture().images;
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("round", [&] {
            for (const QString& path : images) {
                QImage shown =
                    QImage(path).scaled(storyboard::ImageCard::PREVIEW_WIDTH, storyboard::ImageCard::PREVIEW_HEIGHT,
                                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
                benchmark::DoNotOptimize(shown);
            }
        });
    }
    samples.report(state, {});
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

BENCHMARK(BM_DefaultPage_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(10);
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
