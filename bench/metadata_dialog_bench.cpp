// Opening "📋 View Metadata" (the image metadata dialog) and "📋 View Workflow" (the video metadata
// dialog) on PNGs whose workflow text is large or hostile:
//   workflow_1mb   a generator's node graph of 1.0 MB in a tEXt chunk
//   workflow_2mb   the same shape, 2.1 MB
//   nested_510     102 KB of arrays nested 510 levels deep in a tEXt chunk
//   zero_bomb      an 8 KB zTXt chunk that inflates to just under 8 MiB ("[0,0,...,0]")
// The video dialog reads the same PNG as the workflow image video_01.png beside a one-second
// video_01.mp4 made with ffmpeg.
//
// Each open runs in a child process of its own, so that its peak memory (VmHWM) is its own. For
// each file and dialog it reports, as the median and the minimum of the runs: "open" the time from
// the click to the dialog shown with its report, "stall" the longest gap of a 10 ms timer on the
// GUI thread from the click until 300 ms after the report is shown, and "peak" the child's VmHWM.
// Beside each, interleaved in the same run, the floor: a plain QDialog with a QPlainTextEdit (no
// wrapping) given the same bounded text the dialog shows, read from a file.
//
//     build/bench/metadata_dialog_bench [runs]     (3 runs unless given)

#include "bench/interleaved.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "storyboard/images/MetadataDialog.h"
#include "storyboard/images/image_report.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoMetadataDialog.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/storyboard/images/workflow_texts.h"
#include "tests/support/media_files.h"
#include "tests/support/png_files.h"
#include "tests/support/process_memory.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{

const char* const CHILD = "--child";

struct Sample
{
    double open_ms = 0;
    double stall_ms = 0;
    double peak_mb = 0;
};

// A 640 x 360 picture with the text chunk right after its header.
QByteArray png_with_chunk(const QByteArray& chunk)
{
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.left(33) + chunk + png.mid(33);
}

struct BenchFile
{
    const char* name;
    QByteArray chunk;
};

std::vector<BenchFile> bench_files()
{
    using workflow_texts::workflow_chunk;
    return {
        {"workflow_1mb", workflow_chunk(workflow_texts::generator_workflow(1000000))},
        {"workflow_2mb", workflow_chunk(workflow_texts::generator_workflow(2100000))},
        {"nested_510", workflow_chunk(workflow_texts::nested_arrays(510, 102 * 1024))},
        {"zero_bomb", workflow_chunk(workflow_texts::zero_array(), true)},
    };
}

// ---- the child: one open ----

int child(const QStringList& args)
{
    // <mode> <dialog> <media file> <project> <shown text file>
    const QString mode = args.at(0);
    const QString dialog_kind = args.at(1);
    const QString media = args.at(2);
    const QString project = args.at(3);
    core::set_console_sink({});
    std::unique_ptr<QDialog> dialog;
    std::function<bool()> shown;
    std::function<void()> click;
    QString floor_text;
    if (mode == QLatin1String("floor")) {
        QFile file(args.at(4));
        file.open(QIODevice::ReadOnly);
        floor_text = QString::fromUtf8(file.readAll());
        click = [&] {
            dialog = std::make_unique<QDialog>();
            dialog->resize(800, 600);
            auto* layout = new QVBoxLayout(dialog.get());
            auto* text = new QPlainTextEdit(dialog.get());
            text->setReadOnly(true);
            text->setLineWrapMode(QPlainTextEdit::NoWrap);
            layout->addWidget(text);
            text->setPlainText(floor_text);
            dialog->show();
        };
        shown = [] { return true; };
    } else if (dialog_kind == QLatin1String("image")) {
        storyboard::MetadataDialog* image = nullptr;
        click = [&] {
            dialog = std::make_unique<storyboard::MetadataDialog>(media);
            image = static_cast<storyboard::MetadataDialog*>(dialog.get());
            dialog->show();
        };
        shown = [&] { return image && image->report_shown(); };
    } else {
        storyboard::VideoMetadataDialog* video = nullptr;
        click = [&] {
            dialog = std::make_unique<storyboard::VideoMetadataDialog>(media, project);
            video = static_cast<storyboard::VideoMetadataDialog*>(dialog.get());
            dialog->show();
        };
        shown = [&] { return video && video->report_shown(); };
    }
    const gui_stall::Measure measure = gui_stall::run(click, shown, 120000);
    std::printf("RESULT %lld %lld %lld\n", static_cast<long long>(measure.done_ms),
                static_cast<long long>(measure.longest_gap_ms),
                static_cast<long long>(testing_support::peak_memory_kib()));
    return measure.done_ms >= 0 ? 0 : 1;
}

// ---- the parent: fixtures, runs and the table ----

std::optional<Sample> run_child(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(CHILD)} + args);
    if (!process.waitForFinished(300000)) {
        process.kill();
        return std::nullopt;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> f = line.split(' ');
            return Sample{f.at(1).toDouble(), f.at(2).toDouble(), f.at(3).toDouble() / 1024.0};
        }
    }
    return std::nullopt;
}

double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void print_row(const char* file, const char* dialog, const char* mode, const std::vector<Sample>& samples)
{
    std::vector<double> open, stall, peak;
    for (const Sample& s : samples) {
        open.push_back(s.open_ms);
        stall.push_back(s.stall_ms);
        peak.push_back(s.peak_mb);
    }
    std::printf("%-13s %-6s %-7s %4zu   %8.0f %8.0f   %8.0f %8.0f   %8.0f %8.0f\n", file, dialog, mode, samples.size(),
                bench_rounds::median(open), minimum(open), bench_rounds::median(stall), minimum(stall),
                bench_rounds::median(peak), minimum(peak));
}

int parent(int runs)
{
    QTemporaryDir dir;
    const QString project = dir.path();
    QDir().mkpath(project + QStringLiteral("/data"));
    core::set_console_sink({});
    const std::vector<BenchFile> files = bench_files();
    struct Prepared
    {
        QString png;
        QString video;
        QString image_shown;
        QString video_shown;
    };
    std::vector<Prepared> prepared;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString folder = project + QStringLiteral("/media/%1").arg(i + 1);
        QDir().mkpath(folder);
        Prepared p{folder + QStringLiteral("/video_01.png"), folder + QStringLiteral("/video_01.mp4"),
                   folder + QStringLiteral("/image_shown.txt"), folder + QStringLiteral("/video_shown.txt")};
        QFile png(p.png);
        png.open(QIODevice::WriteOnly);
        png.write(png_with_chunk(files[i].chunk));
        png.close();
        if (!testing_support::make_test_video(p.video)) {
            std::fprintf(stderr, "ffmpeg cannot make the test video\n");
            return 1;
        }
        // The video's record goes into the project's cache once, as the gallery's cards leave it.
        storyboard::get_video_info_with_fallback(p.video, true, project);
        for (const auto& [path, text] :
             {std::pair{p.image_shown, storyboard::image_metadata_report(p.png).shown},
              std::pair{p.video_shown, storyboard::VideoMetadataDialog::build_report(p.video, project).shown}}) {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(text.toUtf8());
        }
        std::printf("%-13s png %lld bytes, image report shown %lld characters\n", files[i].name,
                    static_cast<long long>(QFileInfo(p.png).size()),
                    static_cast<long long>(storyboard::image_metadata_report(p.png).shown.size()));
        prepared.push_back(p);
    }
    std::printf("\n%-13s %-6s %-7s %4s   %17s   %17s   %17s\n", "file", "dialog", "", "runs", "open ms med/min",
                "stall ms med/min", "peak MB med/min");
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const char* kind : {"image", "video"}) {
            const Prepared& p = prepared[i];
            const QString media = QLatin1String(kind) == QLatin1String("image") ? p.png : p.video;
            const QString shown = QLatin1String(kind) == QLatin1String("image") ? p.image_shown : p.video_shown;
            std::vector<Sample> dialog_samples, floor_samples;
            for (int run = 0; run < runs; ++run) {
                for (const char* mode : {"dialog", "floor"}) {
                    const std::optional<Sample> sample =
                        run_child({QLatin1String(mode), QLatin1String(kind), media, project, shown});
                    if (sample) {
                        (QLatin1String(mode) == QLatin1String("dialog") ? dialog_samples : floor_samples)
                            .push_back(*sample);
                    }
                }
            }
            print_row(files[i].name, kind, "dialog", dialog_samples);
            print_row(files[i].name, kind, "floor", floor_samples);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir app_dir;
    core::set_application_dir_override(app_dir.path());
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String(CHILD)) {
        return child(args.mid(1));
    }
    return parent(args.isEmpty() ? 3 : std::max(3, args.first().toInt()));
}
