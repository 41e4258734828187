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

namespace storyboard
{
namespace
{

bool fail(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

std::optional<QByteArray> replacement_png(const QString& source_path, QString* error,
                                          const core::CancelCheck& cancelled)
{
    if (!core::is_regular_media_file(source_path)) {
        fail(error, QStringLiteral("Cannot read '%1': not a regular file").arg(QDir::toNativeSeparators(source_path)));
        return std::nullopt;
    }
    if (QFileInfo(source_path).suffix().toLower() == QLatin1String("png")) {
        QFile file(source_path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(error,
                 QStringLiteral("Cannot read '%1': %2").arg(QDir::toNativeSeparators(source_path), file.errorString()));
            return std::nullopt;
        }
        return file.readAll();
    }
    QString facts_error;
    const std::optional<ImageFacts> facts = read_image_facts(source_path, &facts_error);
    if (!facts) {
        fail(error, facts_error); // checked first: a PNG under another name that fails its chunk walk is never decoded
        return std::nullopt;
    }
    // A PNG's header and a GIF name their mode; other formats are known by what they decode into.
    const bool named = facts->format == QLatin1String("PNG") || facts->format == QLatin1String("GIF");
    QByteArray png;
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
        png.reserve(image.sizeInBytes() + image.sizeInBytes() / 100 + image.height() + 64 * 1024);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            encode_error = QStringLiteral("cannot write mode %1 as PNG").arg(mode);
            png = QByteArray();
        }
        image = QImage();
    };
    const core::DecodedImage decoded = core::decode_native_image(source_path, cancelled, encode);
    if (!decoded.reason.isEmpty() || !encode_error.isEmpty()) {
        fail(error, decoded.reason.isEmpty() ? encode_error : decoded.reason);
        return std::nullopt;
    }
    if (png.isEmpty()) {
        fail(error, core::is_cancelled(cancelled) ? QStringLiteral("cancelled")
                                                  : QStringLiteral("cannot decode image file '%1'").arg(source_path));
        return std::nullopt;
    }
    return png;
}

bool write_take_file(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                     const QByteArray& bytes, QString* error)
{
    QString refusal;
    if (!core::check_own_write(project_path, &refusal)) {
        return fail(error, refusal);
    }
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QString folder = shot_id ? QDir(media).filePath(QString::number(*shot_id)) : QString();
    if (folder.isEmpty() || !core::is_inside(media, take_path) || !core::is_inside(folder, take_path) ||
        core::is_inside(take_path, folder)) {
        return fail(error, QStringLiteral("The take file is not inside the shot's media folder %1: %2")
                               .arg(QDir::toNativeSeparators(folder.isEmpty() ? media : folder),
                                    QDir::toNativeSeparators(take_path)));
    }
    for (const QString& path : {take_path, folder}) {
        if (QFileInfo(path).isSymLink()) {
            return fail(error, QStringLiteral("The take file is reached through a symbolic link: %1")
                                   .arg(QDir::toNativeSeparators(path)));
        }
    }
    return core::write_file_atomic(take_path, bytes, error);
}

} // namespace storyboard
