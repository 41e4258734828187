#include "core/media/video_frames.h"

#include "core/base/atomic_file.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "core/media/opencv_frame_reader.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <dlfcn.h>

#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace core
{
namespace
{

// The last line of a program's error output.
QString last_line(const QByteArray& output)
{
    QString message = QString::fromUtf8(output).trimmed();
    const int last = message.lastIndexOf(QLatin1Char('\n'));
    if (last >= 0) {
        message = message.mid(last + 1);
    }
    return message;
}

// The OpenCV module, loaded once per process from the executable's own folder (never the working
// folder) and kept for the life of the process.
struct OpenCvReader
{
    ZepraFirstFramePng first_frame_png = nullptr;
    std::string error; // why it is not there
};

const OpenCvReader& opencv_reader()
{
    static const OpenCvReader reader = [] {
        OpenCvReader loaded;
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::string module = (exe.parent_path() / OPENCV_FRAMES_MODULE).string();
        void* handle = ec ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = ec ? nullptr : ::dlerror();
            loaded.error = "OpenCV frame reader not available: " + (text ? std::string(text) : ec.message());
            return loaded;
        }
        loaded.first_frame_png = reinterpret_cast<ZepraFirstFramePng>(::dlsym(handle, OPENCV_FIRST_FRAME_SYMBOL));
        if (!loaded.first_frame_png) {
            loaded.error =
                std::string("OpenCV frame reader not available: no ") + OPENCV_FIRST_FRAME_SYMBOL + " in " + module;
        }
        return loaded;
    }();
    return reader;
}

// The threads that run OpenCV's reader (OPENCV_FRAME_READERS of them). Never destroyed: a worker
// may still wait for a frame while the process ends.
QThreadPool& frame_reader_pool()
{
    static auto* pool = [] {
        auto* readers = new QThreadPool();
        readers->setObjectName(QStringLiteral("frame readers")); // the name of its threads
        readers->setMaxThreadCount(OPENCV_FRAME_READERS);
        return readers;
    }();
    return *pool;
}

} // namespace

QString ffmpeg_input_argument(const QString& path)
{
    return QStringLiteral("file:") + QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool extract_first_frame_with_opencv(const QString& video, const QString& png_path)
{
    const OpenCvReader& reader = opencv_reader();
    if (!reader.first_frame_png) {
        throw std::runtime_error(reader.error);
    }
    struct Result
    {
        QByteArray png;
        std::string error;
    };
    // Shared with the reading thread, which may still hold it for a moment after the answer came.
    const auto result = std::make_shared<Result>();
    const std::string video_utf8 = video.toStdString();
    const auto read =
        std::make_shared<std::packaged_task<int()>>([first_frame_png = reader.first_frame_png, video_utf8, result] {
            return first_frame_png(
                video_utf8.c_str(),
                [](void* context, const unsigned char* data, std::size_t size) {
                    static_cast<Result*>(context)->png =
                        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
                },
                [](void* context, const char* text) { static_cast<Result*>(context)->error = text; }, result.get());
        });
    std::future<int> done = read->get_future();
    frame_reader_pool().start(at_background_priority([read] { (*read)(); }));
    const int outcome = done.get();
    if (outcome < 0) {
        throw std::runtime_error(result->error);
    }
    return outcome > 0 && !result->png.isEmpty() && write_file_atomic(png_path, result->png);
}

bool extract_first_frame_with_ffmpeg(const QString& video_path, const QString& png_path, QString* error,
                                     const CancelCheck& cancelled)
{
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QString program = find_program(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        return fail(QStringLiteral("ffmpeg not found"));
    }
    // The frame comes back on standard output and is stored by the atomic writer, as the first
    // reader's is: no temporary of ffmpeg's own is left behind by a kill.
    ProgramOptions options;
    options.timeout_ms = FFMPEG_TIMEOUT_MS;
    options.cancelled = cancelled;
    const ProgramRun run = run_program(program,
                                       {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                        QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                        ffmpeg_input_argument(video_path), QStringLiteral("-frames:v"),
                                        QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                                        QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("pipe:1")},
                                       options);
    switch (run.outcome) {
    case ProgramRun::Outcome::FailedToStart:
        return fail(run.error);
    case ProgramRun::Outcome::Cancelled:
        return fail(QStringLiteral("cancelled"));
    case ProgramRun::Outcome::TimedOut:
        return fail(QStringLiteral("ffmpeg timed out"));
    case ProgramRun::Outcome::Finished:
    case ProgramRun::Outcome::Crashed:
        break;
    }
    if (!run.succeeded()) {
        const QString message = last_line(run.standard_error);
        return fail(message.isEmpty() ? QStringLiteral("ffmpeg exited with code %1").arg(run.exit_code) : message);
    }
    if (run.standard_output.isEmpty()) {
        return fail(QStringLiteral("ffmpeg wrote no frame"));
    }
    QString write_error;
    if (!write_file_atomic(png_path, run.standard_output, &write_error)) {
        return fail(write_error);
    }
    return true;
}

} // namespace core
