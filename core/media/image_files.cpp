/*
 * Decides whether a picture file may be opened and read, and keeps the answer so that later asks
 * cost no second read. A check takes the file's status first, refuses what is not a regular file,
 * looks in a process-wide memo under that status, and only on a miss opens the file and walks its
 * chunks if it starts as a PNG. The reading functions build on that check: they run it, pick the
 * reader from the first bytes, and then let the image library decode. The memo is the only shared
 * state, and its mutex is held for lookups and stores, not while a file is read.
 */
#include "core/media/image_files.h"

#include "core/base/console.h"
#include "core/base/file_stamp.h"
#include "core/media/picture_formats.h"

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

// Each key of `files` stands exactly once in `order`, which is what lets the eviction find its
// victims; change both under `mutex`.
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

// An entry with another stamp counts as a miss and stays until remember_check overwrites it. The
// answer is copied out while the lock is held, since another thread may evict the entry right
// after.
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
    // A path stored again keeps its old place in the queue; pushing it twice would let the older
    // place evict the newer answer.
    if (!memo.files.contains(path)) {
        memo.order.push_back(path);
    }
    memo.files.insert(path, CheckedFile{stamp, check});
    // Storing a 4097th path drops the one at the front. The new path is at the back, so it is not
    // the one that goes.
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
    // The overload with an error code reports a failed status as false instead of throwing.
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

// A missing or empty file answers false with `error` untouched; only a failed open fills it.
bool is_valid_image_file(const QString& file_path, QString* error)
{
    const QFileInfo info(file_path);
    if (!info.exists()) {
        return false;
    }
    if (info.size() == 0) {
        return false;
    }
    // Only the part after the last dot counts: "a.PNG" has its signature read, "a.png.bak" passes
    // unread.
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
        // Every layout not listed above ends here, so a new one with alpha needs its own case.
        return QStringLiteral("RGB");
    }
}

ImageFileCheck check_image_file(const QString& path)
{
    // Taken before the file is read: if the file changes meanwhile, the answer is stored under the
    // old stamp and the next ask misses.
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
        // Goes on from where the signature test left the file, so nothing may move the position
        // between the two calls.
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

QByteArray shown_picture_format(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? library_reader_name(sniff_picture_format(file)) : QByteArray();
}

QImage read_checked_image(QImageReader& reader)
{
    if (!image_reader_may_open(reader.fileName())) {
        return QImage();
    }
    const QByteArray format = shown_picture_format(reader.fileName());
    if (format.isEmpty()) {
        return QImage(); // only the readers of the formats shown
    }
    // Both settings must precede the read; they stay on the caller's reader afterwards.
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

std::optional<QString> image_size_refusal(QSize size)
{
    // Widened before multiplying: 65536 x 65536 is 2^32, past a 32-bit int. Exactly 16384 x 16384
    // still passes.
    if (!size.isValid() || qint64(size.width()) * qint64(size.height()) <= IMAGE_MAX_PIXELS) {
        return std::nullopt;
    }
    return QStringLiteral("Too large to show: %1\u00D7%2 pixels, more than %3 megapixels (16384\u00D716384)")
        .arg(size.width())
        .arg(size.height())
        .arg(IMAGE_MAX_PIXELS / 1000000);
}

} // namespace core
