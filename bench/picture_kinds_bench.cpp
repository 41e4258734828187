// Every kind of picture the program shows at the largest size shown, 16384 x 16384 (16383 x 16383
// for a WebP, the format's largest; 16384 x 16383 for a GIF, the largest the image library's GIF
// reader reads; a 16-bit TIFF of 16384 x 16384, refused, and of 16384 x 8192), decoded as a card shows it (280 x 170)
// and whole as the floating viewer shows it, one at a time under the program's own decode bound
// (core::IMAGE_DECODE_BUDGET_MIB): what each reader really holds at its peak beside what its decode is counted to hold,
// how long it takes, and what comes of it. The pictures are gradients, written row by row in a temporary folder (a
// progressive JPEG holds libjpeg's coefficients while it is written).
//
// "<kind>_<use>_held_mib": the process's peak memory during the decode over what was resident
// before it; "<kind>_<use>_counted_mib": the most the decodes held of the bound meanwhile (what the
// decode was counted to hold; 0 for a decode refused by its count); "<kind>_<use>_ms": the decode's
// wall-clock time; "<kind>_<use>_shown": 1 when the picture came (the card's at the card's size),
// 0.5 when the viewer's came reduced (its own size still known), 0 when it was refused (its reason
// is printed).
// "floor_<use>_held_mib": the same decodes of a 64 x 48 PNG, the floor of the run.
//
// Memory-hungry (a decode holds up to the whole bound, 2 GiB, and the WebP is encoded from a picture
// of 1 GiB) and slow (some minutes): run it alone.
//
//     build/bench/picture_kinds_bench

#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/media/image_files.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/large_pictures.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

namespace
{

constexpr int SIDE = 16384;

struct Kind
{
    std::string name;
    QString file;
    std::function<bool(const QString&)> write;
};

// A WebP of soft gradients, encoded by the image library from the whole picture.
bool write_webp(const QString& path, int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    if (picture.isNull()) {
        return false;
    }
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = qRgb(x * 255 / side, y * 255 / side, 128);
        }
    }
    QImageWriter writer(path, "WEBP");
    writer.setQuality(80);
    return writer.write(picture);
}

std::vector<Kind> kinds()
{
    return {
        {"png_rgba16", "rgba16.png",
         [](const QString& p) {
             return png_testing::write_large_png(p, {SIDE, SIDE, 16, 6});
         }},
        {"png_palette", "palette.png",
         [](const QString& p) {
             return png_testing::write_large_png(p, {SIDE, SIDE, 8, 3});
         }},
        {"jpeg_baseline_420", "baseline.jpg",
         [](const QString& p) {
             return jpeg_testing::write_large_jpeg(p, {SIDE, SIDE});
         }},
        {"jpeg_progressive_420", "progressive420.jpg",
         [](const QString& p) {
             return jpeg_testing::write_large_jpeg(p, {SIDE, SIDE, 3, 2, 2, true});
         }},
        {"jpeg_progressive_444", "progressive444.jpg",
         [](const QString& p) {
             return jpeg_testing::write_large_jpeg(p, {SIDE, SIDE, 3, 1, 1, true});
         }},
        {"tiff_rgb8", "rgb8.tif",
         [](const QString& p) {
             return picture_testing::write_large_tiff(p, {SIDE, SIDE, 8, 3});
         }},
        {"tiff_rgba8", "rgba8.tif",
         [](const QString& p) {
             return picture_testing::write_large_tiff(p, {SIDE, SIDE, 8, 4});
         }},
        {"tiff_rgba16", "rgba16.tif",
         [](const QString& p) {
             return picture_testing::write_large_tiff(p, {SIDE, SIDE, 16, 4});
         }},
        {"tiff_rgba16_half", "rgba16_half.tif",
         [](const QString& p) {
             return picture_testing::write_large_tiff(p, {SIDE, SIDE / 2, 16, 4});
         }},
        {"webp_lossy", "lossy.webp", [](const QString& p) { return write_webp(p, SIDE - 1); }},
        {"gif", "picture.gif",
         [](const QString& p) {
             return picture_testing::write_large_gif(p, {SIDE, SIDE - 1});
         }},
        {"bmp", "picture.bmp", [](const QString& p) { return picture_testing::write_large_bmp(p, SIDE, SIDE); }},
    };
}

struct Measured
{
    double held_mib = 0;
    double counted_mib = 0;
    double ms = 0;
    double shown = 0;
};

// One decode of `path`, as a card shows it or whole.
Measured measure(const QString& path, bool whole)
{
    Measured m;
    if (!testing_support::restart_peak_memory()) {
        return m;
    }
    const qint64 before = testing_support::resident_memory_kib();
    const core::ScopedImageDecodeBudget budget(core::IMAGE_DECODE_BUDGET_MIB);
    QElapsedTimer clock;
    clock.start();
    const core::DecodedImage decoded =
        whole ? core::decode_full_image(path) : core::decode_scaled_image(path, QSize(280, 170));
    m.ms = double(clock.nsecsElapsed()) / 1e6;
    m.held_mib = double(testing_support::peak_memory_kib() - before) / 1024.0;
    m.counted_mib = budget.most_held_mib();
    m.shown = decoded.image.isNull() ? 0 : whole && decoded.reduced() ? 0.5 : 1;
    std::fprintf(stderr, "%s %s: %dx%d of %dx%d%s%s\n", qPrintable(QFileInfo(path).fileName()),
                 whole ? "whole" : "card", decoded.image.width(), decoded.image.height(), decoded.picture_size.width(),
                 decoded.picture_size.height(), decoded.reason.isEmpty() ? "" : ": ", qPrintable(decoded.reason));
    return m;
}

void report(benchmark::State& state, const std::string& name, const QString& path)
{
    for (const bool whole : {false, true}) {
        const Measured m = measure(path, whole);
        const std::string key = name + (whole ? "_whole" : "_card");
        state.counters[key + "_held_mib"] = m.held_mib;
        state.counters[key + "_counted_mib"] = m.counted_mib;
        state.counters[key + "_ms"] = m.ms;
        state.counters[key + "_shown"] = m.shown;
    }
}

void BM_EveryKindAtTheBound(benchmark::State& state)
{
    core::set_console_sink({});
    testing_support::TempProject folder;
    const QString floor = folder.file(QStringLiteral("floor.png"));
    png_testing::write_large_png(floor, {64, 48, 8, 2});
    for (auto _ : state) {
        for (const bool whole : {false, true}) {
            const Measured m = measure(floor, whole);
            state.counters[std::string("floor_") + (whole ? "whole" : "card") + "_held_mib"] = m.held_mib;
        }
        for (const Kind& kind : kinds()) {
            const QString path = folder.file(kind.file);
            if (!kind.write(path)) {
                state.SkipWithError(("cannot write " + kind.name).c_str());
                return;
            }
            std::fprintf(stderr, "%s: %lld bytes\n", kind.name.c_str(), QFileInfo(path).size());
            report(state, kind.name, path);
            QFile::remove(path);
        }
    }
    state.counters["decode_bound_mib"] = core::IMAGE_DECODE_BUDGET_MIB;
}

BENCHMARK(BM_EveryKindAtTheBound)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program has it: freed blocks leave the process
    return run_widget_benchmarks(argc, argv);
}
