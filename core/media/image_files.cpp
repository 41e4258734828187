#include "core/media/image_files.h"

#include "core/base/console.h"
#include "core/base/file_stamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSemaphore>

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

constexpr qint64 MIB = 1024 * 1024;
// How often a decode waiting for its share asks its cancel check.
constexpr int SHARE_WAIT_MS = 20;
// The bytes read from the start of a JPEG to find its frame header.
constexpr qint64 JPEG_HEADER_WINDOW = 256 * 1024;
// libjpeg decodes at down to an eighth of each side, then the reader scales.
constexpr int JPEG_LARGEST_REDUCTION = 8;
// What libjpeg keeps of a progressive picture between its scans: the DCT coefficients, 2 bytes for
// each of 3 components of every pixel.
constexpr qint64 JPEG_COEFFICIENT_BYTES = 6;

QSemaphore& decode_budget()
{
    static QSemaphore budget(IMAGE_DECODE_BUDGET_MIB);
    return budget;
}

// Raised once for the process; see IMAGE_MAX_PIXELS.
void raise_allocation_limit()
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MIB); });
}

// A decode's share of the budget, held while it runs. It waits on the worker for the units, asking
// the cancel check between waits; held() is false when it gave up.
class DecodeShare final
{
public:
    DecodeShare(int units, const CancelCheck& cancelled) : m_units(units)
    {
        // Asked once more after the units came: they may have come from decodes that the same stop
        // has just cancelled.
        while (!is_cancelled(cancelled)) {
            if (decode_budget().tryAcquire(m_units, SHARE_WAIT_MS)) {
                if (!is_cancelled(cancelled)) {
                    return;
                }
                decode_budget().release(m_units);
                break;
            }
        }
        m_units = 0;
    }
    ~DecodeShare()
    {
        if (m_units > 0) {
            decode_budget().release(m_units);
        }
    }
    Q_DISABLE_COPY_MOVE(DecodeShare)

    bool held() const { return m_units > 0; }

private:
    int m_units;
};

// A PNG file whose reads fail once the decode is cancelled: a running decode ends within a row
// instead of reading the rest of the picture (libpng says "libpng error: Read Error" on standard
// error, and nothing reaches the logs). Other formats are read to their end: libjpeg takes a cut
// stream for a damaged file and says so through the program's log.
class CancellableFile final : public QFile
{
public:
    CancellableFile(const QString& path, CancelCheck cancelled) : QFile(path), m_cancelled(std::move(cancelled)) {}
    Q_DISABLE_COPY_MOVE(CancellableFile)

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        if (is_cancelled(m_cancelled)) {
            setErrorString(QStringLiteral("the decode was cancelled"));
            return -1;
        }
        return QFile::readData(data, max_size);
    }

private:
    CancelCheck m_cancelled;
};

// How the reader goes through a file, as far as its memory goes.
enum class ReadKind {
    RowsScaled,      // an 8-bit RGB or RGBA PNG without interlacing: row by row into the scaled size
    JpegSequential,  // decoded at up to an eighth of each side, then scaled
    JpegProgressive, // the whole picture's coefficients are kept between scans
    Whole,           // every other reader holds the whole picture before it scales
};

// The JPEG's frame header, found by walking its marker segments from the start of the file: a
// sequential (baseline or extended) frame, or anything else (progressive, lossless, hierarchical, a
// header past the window) taken as progressive.
ReadKind jpeg_kind(QIODevice& file)
{
    const QByteArray head = file.read(JPEG_HEADER_WINDOW);
    const auto byte = [&head](qsizetype at) { return quint8(head.at(at)); };
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (byte(at) != 0xFF) {
            break;
        }
        const quint8 marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xC0 || marker == 0xC1) {
            return ReadKind::JpegSequential;
        }
        const bool frame = marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame || marker == 0xDA) {
            break;
        }
        at += 2 + ((qsizetype(byte(at + 2)) << 8) | byte(at + 3));
    }
    return ReadKind::JpegProgressive;
}

ReadKind read_kind(const QString& path, const ImageFileCheck& check)
{
    if (check.png) {
        const bool rgb = check.png->colour_type == 2 || check.png->colour_type == 6;
        return check.png->bit_depth == 8 && rgb && !check.png->interlaced ? ReadKind::RowsScaled : ReadKind::Whole;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReadKind::Whole;
    }
    const QByteArray start = file.peek(2);
    if (start.size() == 2 && quint8(start.at(0)) == 0xFF && quint8(start.at(1)) == 0xD8) {
        return jpeg_kind(file);
    }
    return ReadKind::Whole;
}

qint64 pixels_of(QSize size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

// The bytes a read holds at its peak: the picture as the reader keeps it, the copy that scaling or a
// change of pixel layout makes, and the picture shown. `shown` is the full size for a whole decode.
qint64 read_bytes(ReadKind kind, QSize full, QSize shown, QImage::Format format)
{
    const qint64 whole = pixels_of(full);
    const qint64 shown_bytes = pixels_of(shown) * 4;
    const bool scaled = shown != full;
    if (kind == ReadKind::RowsScaled && scaled) {
        return shown_bytes + qint64(full.width()) * 8;
    }
    if (kind == ReadKind::JpegSequential && scaled) {
        return whole * 4 / (JPEG_LARGEST_REDUCTION * JPEG_LARGEST_REDUCTION) + shown_bytes;
    }
    const int depth =
        format == QImage::Format_Invalid ? 32 : std::max(8, int(QImage::toPixelFormat(format).bitsPerPixel()));
    qint64 bytes = whole * depth / 8 + (depth == 32 ? 0 : whole * 4) + (scaled ? shown_bytes : 0);
    if (kind == ReadKind::JpegProgressive) {
        bytes += whole * JPEG_COEFFICIENT_BYTES;
    }
    return bytes;
}

// The share in MiB: at least one, at most IMAGE_DECODE_MAX_SHARE_MIB; a size that is not known yet
// counts as the most.
int share_units(ReadKind kind, QSize full, QSize shown, QImage::Format format)
{
    if (!full.isValid() || full.isEmpty()) {
        return IMAGE_DECODE_MAX_SHARE_MIB;
    }
    const qint64 units = (read_bytes(kind, full, shown, format) + MIB - 1) / MIB;
    return int(std::clamp<qint64>(units, 1, IMAGE_DECODE_MAX_SHARE_MIB));
}

// Points the reader at the file: a PNG through a CancellableFile when the decode can be cancelled
// (`file` holds it), any other file by its name. False when the PNG cannot be opened.
bool point_reader(QImageReader& reader, std::optional<CancellableFile>& file, const QString& path,
                  const ImageFileCheck& check, const CancelCheck& cancelled)
{
    if (!check.png || !cancelled) {
        reader.setFileName(path);
        return true;
    }
    file.emplace(path, cancelled);
    if (!file->open(QIODevice::ReadOnly)) {
        return false;
    }
    reader.setDevice(&*file);
    reader.setFormat("png");
    return true;
}

// The whole picture in the layout a window draws without converting it again.
void convert_for_drawing(QImage& image)
{
    const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != drawn) {
        image.convertTo(drawn);
    }
}

// The file checked, its size within the bound, its share held: the reader's picture, scaled to
// `box` when one is given (the full size otherwise).
DecodedImage decode(const QString& path, std::optional<std::pair<QSize, Qt::AspectRatioMode>> box,
                    const CancelCheck& cancelled)
{
    raise_allocation_limit();
    DecodedImage decoded;
    const ImageFileCheck check = is_cancelled(cancelled) ? ImageFileCheck() : check_image_file(path);
    std::optional<CancellableFile> png_file;
    QImageReader reader;
    if (!check.readable || !point_reader(reader, png_file, path, check, cancelled)) {
        return decoded;
    }
    const QSize size = reader.size();
    if (std::optional<QString> refusal = image_size_refusal(size)) {
        decoded.reason = *refusal;
        return decoded;
    }
    QSize shown = size;
    const bool fits = box && box->first.isValid() && !box->first.isEmpty();
    if (fits && size.isValid() && !size.isEmpty()) {
        // Decoded at the size shown: a reader that scales while decoding never holds the whole picture.
        shown = size.scaled(box->first, box->second).expandedTo(QSize(1, 1));
        reader.setScaledSize(shown);
        reader.setQuality(100); // the smooth scaling of QImage::scaled
    } else if (!box) {
        reader.setAutoTransform(false);
    }
    const DecodeShare share(share_units(read_kind(path, check), size, shown, reader.imageFormat()), cancelled);
    QImage image = share.held() ? reader.read() : QImage();
    if (image.isNull() || is_cancelled(cancelled)) {
        return decoded;
    }
    if (fits && !size.isValid()) {
        image = image.scaled(box->first, box->second, Qt::SmoothTransformation);
    }
    if (!box) {
        convert_for_drawing(image);
    }
    decoded.image = std::move(image);
    return decoded;
}

} // namespace

int image_decodes_in_flight_mib()
{
    return IMAGE_DECODE_BUDGET_MIB - decode_budget().available();
}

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
    return decode(path, std::make_pair(box, mode), cancelled);
}

DecodedImage decode_full_image(const QString& path, const CancelCheck& cancelled)
{
    return decode(path, std::nullopt, cancelled);
}

QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    return decode_scaled_image(path, box, mode, cancelled).image;
}

} // namespace core
