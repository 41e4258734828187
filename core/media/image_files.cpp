#include "core/media/image_files.h"

#include "core/base/console.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace core
{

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
    const QByteArray header = file.read(8);
    file.close();
    return header.size() == 8 && std::memcmp(header.constData(), PNG_SIGNATURE, 8) == 0;
}

QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode)
{
    const QImage image(path);
    if (image.isNull()) {
        return image;
    }
    return image.scaled(box, mode, Qt::SmoothTransformation);
}

} // namespace core
