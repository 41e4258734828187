#include "core/media/image_files.h"

#include "core/base/console.h"
#include "core/base/file_stamp.h"
#include "core/media/decode_budget.h"
#include "core/media/decode_cost.h"
#include "core/media/png_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace core
{
namespace
{

// Files whose check is remembered; past the bound the entries stored first go.
constexpr qsizetype CHECK_MEMO_MAX = 4096;

struct CheckedFile
{
    FileStamp stamp;
    ImageFileCheck check;
};

struct CheckMemo
{
    QMutex mutex;
    QHash<QString, CheckedFile> files;
    std::deque<QString> order; // paths in the order they were stored
};

// Never destroyed: a worker may still check a file while the process exits.
CheckMemo& check_memo()
{
    static auto* memo = new CheckMemo();
    return *memo;
}

std::optional<ImageFileCheck> remembered_check(const QString& path, const FileStamp& stamp)
{
    CheckMemo& memo = check_memo();
    QMutexLocker lock(&memo.mutex);
    const auto it = memo.files.constFind(path);
    if (it == memo.files.constEnd() || !(it->stamp == stamp)) {
        return std::nullopt;
    }
    return it->check;
}

void remember_check(const QString& path, const FileStamp& stamp, const ImageFileCheck& check)
{
    CheckMemo& memo = check_memo();
    QMutexLocker lock(&memo.mutex);
    if (!memo.files.contains(path)) {
        memo.order.push_back(path);
    }
    memo.files.insert(path, CheckedFile{stamp, check});
    while (memo.files.size() > CHECK_MEMO_MAX && !memo.order.empty()) {
        memo.files.remove(memo.order.front());
        memo.order.pop_front();
    }
}

ImageFileCheck refused(const QString& error)
{
    ImageFileCheck check;
    check.error = error;
    return check;
}

} // namespace

bool is_regular_media_file(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

std::optional<QString> media_file_refusal(const QString& path, const FileStamp& stamp)
{
    if (!stamp.exists) {
        return QStringLiteral("No such file or directory: '%1'").arg(QDir::toNativeSeparators(path));
    }
    if (!stamp.is_file) {
        return QStringLiteral("cannot read '%1': not a regular file").arg(QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

bool is_valid_image_file(const QString& file_path)
{
    QString error;
    const bool valid = is_valid_image_file(file_path, &error);
    if (!error.isEmpty()) {
        console(QStringLiteral("Error checking image file validity: %1").arg(error));
    }
    return valid;
}

bool is_valid_image_file(const QString& file_path, QString* error)
{
    const QFileInfo info(file_path);
    if (!info.exists()) {
        return false;
    }
    if (info.size() == 0) {
        return false;
    }
    if (info.suffix().toLower() != QLatin1String("png")) {
        return true;
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return has_png_signature(file);
}

QString pixel_mode_name(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return QStringLiteral("1");
    case QImage::Format_Indexed8:
        return QStringLiteral("P");
    case QImage::Format_Grayscale8:
        return QStringLiteral("L");
    case QImage::Format_Grayscale16:
        return QStringLiteral("I;16");
    case QImage::Format_Alpha8:
        return QStringLiteral("A");
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return QStringLiteral("RGBA");
    case QImage::Format_Invalid:
        return QString();
    default:
        return QStringLiteral("RGB");
    }
}

namespace
{

// Raised once for the process; see IMAGE_MAX_PIXELS.
void raise_allocation_limit()
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MIB); });
}

qint64 pixels_of(QSize size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

// Why a decode of `bytes` (the largest piece of it `largest` bytes) never runs: it could never fit
// under the bound, or the image library would refuse to reserve its picture.
std::optional<QString> memory_refusal(QSize full, qint64 bytes, qint64 largest)
{
    const QString size = QStringLiteral("%1\u00D7%2 pixels").arg(full.width()).arg(full.height());
    if (largest > qint64(IMAGE_ALLOCATION_LIMIT_MIB) * BYTES_PER_MIB) {
        return QStringLiteral("Too large to show: %1 take %2 MiB in one piece, more than %3 MiB")
            .arg(size)
            .arg(mib_rounded_up(largest))
            .arg(IMAGE_ALLOCATION_LIMIT_MIB);
    }
    const qint64 bound = image_decode_bound_bytes();
    if (bytes > bound) {
        return QStringLiteral("Too large to show: %1 take %2 MiB to decode, more than %3 MiB")
            .arg(size)
            .arg(mib_rounded_up(bytes))
            .arg(bound / BYTES_PER_MIB);
    }
    return std::nullopt;
}

// What is asked of a decode: a picture scaled into a box, or the whole one for drawing or in the
// reader's own layout for the caller's work.
struct Request
{
    std::optional<std::pair<QSize, Qt::AspectRatioMode>> box;
    DecodeUse use = DecodeUse::Shown;
    const ImageWork* work = nullptr;
};

// The size the picture is shown at: scaled into the box when one is given, its own size otherwise.
QSize shown_size(QSize full, const Request& request)
{
    if (request.box && request.box->first.isValid() && !request.box->first.isEmpty() && full.isValid() &&
        !full.isEmpty()) {
        return full.scaled(request.box->first, request.box->second).expandedTo(QSize(1, 1));
    }
    return full;
}

// The whole picture in the layout a window draws without converting it again.
void convert_for_drawing(QImage& image)
{
    const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != drawn) {
        image.convertTo(drawn);
    }
}

// A PNG through the program's own reader: at the size shown, averaged as its rows arrive, or whole.
DecodedImage decode_png(const QString& path, const PngHeader& header, const Request& request,
                        const CancelCheck& cancelled)
{
    DecodedImage decoded;
    const QSize full(header.width, header.height);
    if (std::optional<QString> refusal = image_size_refusal(full)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const QSize shown = shown_size(full, request);
    // A picture shown larger than the file's is read whole and then scaled up.
    const QSize read = shown.boundedTo(full);
    const qint64 bytes = png_read_bytes(header, read) + (read != shown ? pixels_of(shown) * 4 : 0);
    if (std::optional<QString> refusal = memory_refusal(full, bytes, 0)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const DecodeShare share(bytes, cancelled);
    if (!share.held()) {
        return decoded;
    }
    PngRead png = read_png_picture(path, header, read, cancelled);
    if (!png.error.isEmpty()) {
        console(QStringLiteral("Error decoding image %1: %2").arg(path, png.error));
    }
    if (png.image.isNull() || is_cancelled(cancelled)) {
        return decoded;
    }
    decoded.image =
        read == shown ? std::move(png.image) : png.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return decoded;
}

// The facts of the file that what the library's reader holds follows.
LibraryDecode library_facts(const QString& path, QImageReader& reader, QSize full, QSize shown, const Request& request)
{
    LibraryDecode facts;
    facts.full = full;
    facts.shown = shown;
    facts.format = reader.imageFormat();
    facts.reader = reader.format();
    facts.use = request.use;
    facts.work_copies = request.work ? request.work->copies : 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        facts.file_bytes = file.size();
        if (facts.reader == "jpeg") {
            facts.jpeg = read_jpeg_frame(file);
        } else if (facts.reader == "webp") {
            facts.animated = is_animated_webp(file);
        }
    }
    return facts;
}

// Any other file through the image library's readers. A reader that cannot tell the size before it
// decodes holds the whole budget while it runs, the library's allocation limit bounding what it
// reserves.
DecodedImage decode_with_library(const QString& path, const Request& request, const CancelCheck& cancelled)
{
    DecodedImage decoded;
    QImageReader reader(path);
    if (request.use == DecodeUse::Native) {
        reader.setDecideFormatFromContent(true);
    }
    const QSize size = reader.size();
    if (std::optional<QString> refusal = image_size_refusal(size)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const bool known = size.isValid() && !size.isEmpty();
    const QSize shown = shown_size(size, request);
    if (request.use != DecodeUse::Shown) {
        reader.setAutoTransform(false);
    } else if (known && shown != size) {
        // Decoded at the size shown: a reader that scales while decoding never holds the whole picture.
        reader.setScaledSize(shown);
        reader.setQuality(100); // the smooth scaling of QImage::scaled
    }
    qint64 bytes = image_decode_bound_bytes();
    if (known) {
        const DecodeCost cost = library_decode_cost(library_facts(path, reader, size, shown, request));
        if (std::optional<QString> refusal = memory_refusal(size, cost.bytes, cost.largest_allocation)) {
            decoded.reason = *refusal;
            return decoded;
        }
        bytes = cost.bytes;
    }
    const DecodeShare share(bytes, cancelled);
    QImage image = share.held() ? reader.read() : QImage();
    if (image.isNull() || is_cancelled(cancelled)) {
        return decoded;
    }
    if (request.use == DecodeUse::Shown && !known && request.box && request.box->first.isValid() &&
        !request.box->first.isEmpty()) {
        image = image.scaled(request.box->first, request.box->second, Qt::SmoothTransformation);
    } else if (request.use == DecodeUse::Drawn) {
        convert_for_drawing(image);
    } else if (request.work && request.work->run) {
        request.work->run(image);
    }
    decoded.image = std::move(image);
    return decoded;
}

// The file checked, then read by the program's PNG reader or the image library's.
DecodedImage decode(const QString& path, const Request& request, const CancelCheck& cancelled)
{
    raise_allocation_limit();
    const ImageFileCheck check = is_cancelled(cancelled) ? ImageFileCheck() : check_image_file(path);
    if (!check.readable) {
        return DecodedImage();
    }
    if (check.png && request.use != DecodeUse::Native) {
        return decode_png(path, *check.png, request, cancelled);
    }
    return decode_with_library(path, request, cancelled);
}

} // namespace

ImageFileCheck check_image_file(const QString& path)
{
    const FileStamp stamp = stat_file(path);
    if (std::optional<QString> refusal = media_file_refusal(path, stamp)) {
        return refused(*refusal);
    }
    if (std::optional<ImageFileCheck> known = remembered_check(path, stamp)) {
        return *known;
    }
    // Unbuffered: the walk reads eight bytes per chunk, and a buffer would read the data between.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return refused(file.errorString()); // not remembered: access may be granted without a change
    }
    ImageFileCheck check;
    if (!has_png_signature(file)) {
        check.readable = true;
    } else {
        check.png = walk_png_chunks_after_signature(file, {}, &check.error);
        check.readable = check.png.has_value();
    }
    remember_check(path, stamp, check);
    return check;
}

bool image_reader_may_open(const QString& path, QString* error)
{
    const ImageFileCheck check = check_image_file(path);
    if (!check.readable && error) {
        *error = check.error;
    }
    return check.readable;
}

QImage read_checked_image(QImageReader& reader)
{
    if (!image_reader_may_open(reader.fileName())) {
        return QImage();
    }
    return reader.read();
}

std::optional<QString> image_size_refusal(QSize size)
{
    if (pixels_of(size) <= IMAGE_MAX_PIXELS) {
        return std::nullopt;
    }
    return QStringLiteral("Too large to show: %1\u00D7%2 pixels, more than %3 megapixels (16384\u00D716384)")
        .arg(size.width())
        .arg(size.height())
        .arg(IMAGE_MAX_PIXELS / 1000000);
}

DecodedImage decode_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    Request request;
    request.box = std::make_pair(box, mode);
    return decode(path, request, cancelled);
}

DecodedImage decode_full_image(const QString& path, const CancelCheck& cancelled)
{
    Request request;
    request.use = DecodeUse::Drawn;
    return decode(path, request, cancelled);
}

DecodedImage decode_native_image(const QString& path, const CancelCheck& cancelled, const ImageWork& work)
{
    Request request;
    request.use = DecodeUse::Native;
    request.work = &work;
    return decode(path, request, cancelled);
}

QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    return decode_scaled_image(path, box, mode, cancelled).image;
}

} // namespace core
