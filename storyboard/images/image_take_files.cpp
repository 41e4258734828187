#include "storyboard/images/image_take_files.h"

#include "core/base/json_file.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "core/media/image_files.h"
#include "storyboard/images/image_facts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace storyboard
{
namespace
{

constexpr qint64 COPY_BLOCK_BYTES = 1 << 20;

bool fail(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString undecodable(const QString& path, const core::CancelCheck& cancelled)
{
    return core::is_cancelled(cancelled) ? QStringLiteral("cancelled")
                                         : QStringLiteral("cannot decode image file '%1'").arg(path);
}

// A file named ".png" as it is, once the program's checks pass and its picture decodes as its card
// would show it: a file the image library cannot read, or one too large to show, never becomes a
// take.
std::optional<ReplacementPicture> checked_copy(const QString& source_path, QString* error,
                                               const core::CancelCheck& cancelled)
{
    ReplacementPicture picture;
    picture.copy_of = source_path;
    picture.checked = core::stat_file(source_path);
    const core::ImageFileCheck check = core::check_image_file(source_path);
    if (!check.readable) {
        fail(error, QStringLiteral("Cannot read '%1': %2").arg(native(source_path), check.error));
        return std::nullopt;
    }
    const core::DecodedImage decoded =
        core::decode_scaled_image(source_path, REPLACEMENT_CHECK_BOX, Qt::KeepAspectRatio, cancelled);
    if (decoded.image.isNull()) {
        fail(error, decoded.reason.isEmpty() ? undecodable(source_path, cancelled) : decoded.reason);
        return std::nullopt;
    }
    return picture;
}

// Any other picture decoded whole and encoded as PNG, under the decode bound.
std::optional<ReplacementPicture> encoded_picture(const QString& source_path, QString* error,
                                                  const core::CancelCheck& cancelled)
{
    QString facts_error;
    const std::optional<ImageFacts> facts = read_image_facts(source_path, &facts_error);
    if (!facts) {
        fail(error, facts_error); // checked first: a PNG under another name that fails its chunk walk is never decoded
        return std::nullopt;
    }
    // A PNG's header and a GIF name their mode; other formats are known by what they decode into.
    const bool named = facts->format == QLatin1String("PNG") || facts->format == QLatin1String("GIF");
    ReplacementPicture picture;
    QString encode_error;
    core::ImageWork encode;
    encode.copies = 2; // the converted copy and the encoding
    encode.run = [&](QImage& image) {
        if (core::is_cancelled(cancelled)) {
            image = QImage();
            return;
        }
        const QString mode = named ? facts->mode : core::pixel_mode_name(image.format());
        if (mode == QLatin1String("RGBA") || mode == QLatin1String("P")) {
            image = image.convertToFormat(QImage::Format_RGB888);
        } else if (mode == QLatin1String("LA")) {
            image = image.convertToFormat(QImage::Format_ARGB32);
        }
        // Room for the whole encoding at once: a growing buffer would hold its old and new blocks.
        picture.png.reserve(image.sizeInBytes() + image.sizeInBytes() / 100 + image.height() + 64 * 1024);
        QBuffer buffer(&picture.png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            encode_error = QStringLiteral("cannot write mode %1 as PNG").arg(mode);
            picture.png = QByteArray();
        }
        image = QImage();
    };
    const core::DecodedImage decoded = core::decode_native_image(source_path, cancelled, encode);
    if (!decoded.reason.isEmpty() || !encode_error.isEmpty()) {
        fail(error, decoded.reason.isEmpty() ? encode_error : decoded.reason);
        return std::nullopt;
    }
    if (picture.png.isEmpty()) {
        fail(error, undecodable(source_path, cancelled));
        return std::nullopt;
    }
    return picture;
}

// Why a write to `take_path` is refused; nothing when it may go ahead.
std::optional<QString> take_write_refusal(const QString& project_path, std::optional<qint64> shot_id,
                                          const QString& take_path)
{
    QString refusal;
    if (!core::check_own_write(project_path, &refusal)) {
        return refusal;
    }
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QString folder = shot_id ? QDir(media).filePath(QString::number(*shot_id)) : QString();
    if (folder.isEmpty() || !core::is_inside(media, take_path) || !core::is_inside(folder, take_path) ||
        core::is_inside(take_path, folder)) {
        return QStringLiteral("The take file is not inside the shot's media folder %1: %2")
            .arg(native(folder.isEmpty() ? media : folder), native(take_path));
    }
    for (const QString& path : {take_path, folder}) {
        if (QFileInfo(path).isSymLink()) {
            return QStringLiteral("The take file is reached through a symbolic link: %1").arg(native(path));
        }
    }
    return std::nullopt;
}

// The chosen file copied over the take in blocks through a temporary file, committed only when the
// chosen file is still the one that was checked.
bool copy_checked_file(const ReplacementPicture& picture, const QString& take_path, QString* error)
{
    QFile source(picture.copy_of);
    if (!source.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("Cannot read '%1': %2").arg(native(picture.copy_of), source.errorString()));
    }
    QSaveFile target(take_path);
    if (!target.open(QIODevice::WriteOnly)) {
        return fail(error, QStringLiteral("Cannot write '%1': %2").arg(native(take_path), target.errorString()));
    }
    QByteArray block;
    while (!source.atEnd()) {
        block = source.read(COPY_BLOCK_BYTES);
        if (block.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return fail(error,
                        QStringLiteral("Cannot read '%1': %2").arg(native(picture.copy_of), source.errorString()));
        }
        if (target.write(block) != block.size()) {
            target.cancelWriting();
            return fail(error, QStringLiteral("Cannot write '%1': %2").arg(native(take_path), target.errorString()));
        }
    }
    if (!(core::stat_file(picture.copy_of) == picture.checked)) {
        target.cancelWriting();
        return fail(error, QStringLiteral("'%1' changed while it was checked").arg(native(picture.copy_of)));
    }
    if (!target.commit()) {
        return fail(error, QStringLiteral("Cannot write '%1': %2").arg(native(take_path), target.errorString()));
    }
    return true;
}

} // namespace

std::optional<ReplacementPicture> prepare_replacement(const QString& source_path, QString* error,
                                                      const core::CancelCheck& cancelled)
{
    if (!core::is_regular_media_file(source_path)) {
        fail(error, QStringLiteral("Cannot read '%1': not a regular file").arg(native(source_path)));
        return std::nullopt;
    }
    if (QFileInfo(source_path).suffix().toLower() == QLatin1String("png")) {
        return checked_copy(source_path, error, cancelled);
    }
    return encoded_picture(source_path, error, cancelled);
}

bool write_replacement(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                       const ReplacementPicture& picture, QString* error)
{
    if (picture.copy_of.isEmpty()) {
        return write_take_file(project_path, shot_id, take_path, picture.png, error);
    }
    if (const std::optional<QString> refusal = take_write_refusal(project_path, shot_id, take_path)) {
        return fail(error, *refusal);
    }
    return copy_checked_file(picture, take_path, error);
}

bool write_take_file(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                     const QByteArray& bytes, QString* error)
{
    if (const std::optional<QString> refusal = take_write_refusal(project_path, shot_id, take_path)) {
        return fail(error, *refusal);
    }
    return core::write_file_atomic(take_path, bytes, error);
}

} // namespace storyboard
