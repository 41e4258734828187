#include "storyboard/images/exif_entries.h"

#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/media/image_files.h"

#include <QFile>

// exiv2 0.27 hands images out as std::auto_ptr, which the standard library marks deprecated;
// this file is the only one that includes the library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace storyboard
{
namespace
{

// The library's own warnings go to standard error; the callers report failures themselves.
void mute_library_log()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The opened image, with its metadata read. Throws the library's exception.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::unique_ptr<Exiv2::Image> open_image(const QString& path)
{
    if (!core::is_regular_media_file(path)) {
        throw std::runtime_error("not a regular file");
    }
    const QByteArray local = QFile::encodeName(path);
    Exiv2::Image::AutoPtr opened = Exiv2::ImageFactory::open(std::string(local.constData(), size_t(local.size())));
    std::unique_ptr<Exiv2::Image> image(opened.release());
    if (!image) {
        throw std::runtime_error("cannot open the image");
    }
    image->readMetadata();
    return image;
}
#pragma GCC diagnostic pop

bool unnamed(const std::string& name)
{
    return name.rfind("0x", 0) == 0;
}

// The standard name of a tag: the library names it within its own directory; a tag stored outside
// the directory the standard puts it in (a UserComment in the main directory) gets the name it
// has there; a number that no directory names stands for itself.
QString tag_name(const Exiv2::Exifdatum& datum)
{
    std::string name = datum.tagName();
    for (const char* group : {"Photo", "GPSInfo", "Image"}) {
        if (!unnamed(name)) {
            break;
        }
        try {
            name = Exiv2::ExifKey(datum.tag(), group).tagName();
        } catch (const std::exception&) {
        }
    }
    return unnamed(name) ? QString::number(datum.tag()) : QString::fromStdString(name);
}

bool byte_string_type(Exiv2::TypeId type)
{
    return type == Exiv2::undefined || type == Exiv2::unsignedByte || type == Exiv2::signedByte;
}

ExifEntry entry_of(const Exiv2::Exifdatum& datum)
{
    ExifEntry entry;
    entry.tag = datum.tag();
    entry.name = tag_name(datum);
    entry.group = QString::fromStdString(datum.groupName());
    if (byte_string_type(datum.typeId())) {
        entry.is_bytes = true;
        QByteArray bytes(qsizetype(datum.size()), '\0');
        if (!bytes.isEmpty()) {
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::invalidByteOrder);
        }
        entry.bytes = bytes;
    } else {
        entry.text = QString::fromStdString(datum.toString());
    }
    return entry;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none.
int valid_sequence_length(const unsigned char* s, qsizetype i, qsizetype n)
{
    const unsigned char lead = s[i];
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > n) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = s[i + k];
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (c < lo || c > hi) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::optional<std::vector<ExifEntry>> read_exif_entries(const QString& path, ExifScope scope, QString* error)
{
    mute_library_log();
    try {
        const std::unique_ptr<Exiv2::Image> image = open_image(path);
        std::vector<ExifEntry> entries;
        for (const Exiv2::Exifdatum& datum : image->exifData()) {
            if (scope == ExifScope::MainDirectory && datum.groupName() != "Image") {
                continue;
            }
            entries.push_back(entry_of(datum));
        }
        return entries;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return std::nullopt;
    }
}

std::optional<QString> user_comment_text(const QByteArray& bytes)
{
    static const std::array<QByteArray, 4> headers = {
        QByteArray("ASCII\0\0\0", 8),
        QByteArray("UNICODE\0", 8),
        QByteArray("JIS\0\0\0\0\0", 8),
        QByteArray(8, '\0'),
    };
    QByteArray text = bytes;
    for (const QByteArray& header : headers) {
        if (text.startsWith(header)) {
            text = text.mid(8);
            break;
        }
    }
    if (!core::is_valid_utf8(text)) {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

QString utf8_dropping_invalid(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QByteArray valid;
    valid.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const int length = valid_sequence_length(s, i, n);
        if (length == 0) {
            ++i;
            continue;
        }
        valid.append(bytes.constData() + i, length);
        i += length;
    }
    return QString::fromUtf8(valid);
}

} // namespace storyboard
