#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The EXIF entries of an image file, read with exiv2 (the one place of the program that includes
// it). The image metadata dialogs and the video metadata dialog read them through here:
//
//     QString error;
//     const std::optional<std::vector<ExifEntry>> entries = read_exif_entries(path, ExifScope::MainDirectory, &error);
//     for (const ExifEntry& entry : *entries) {
//         if (entry.name == "UserComment" && entry.is_bytes) {
//             if (const std::optional<QString> text = user_comment_text(entry.bytes)) { ... }
//         }
//     }
//
// Any thread (each call opens the file itself); never throws.
namespace storyboard
{

// One EXIF entry: its tag number, its standard tag name and its value, either the raw bytes of a
// byte-string entry (types undefined and byte) or the text form of any other value.
struct ExifEntry
{
    quint16 tag = 0;
    QString name;  // the EXIF tag name ("Make", "UserComment"), the number in decimal when unnamed
    QString group; // the directory: "Image" for the main one, "Photo", "GPSInfo", ...
    bool is_bytes = false;
    QByteArray bytes; // when is_bytes
    QString text;     // the text form otherwise
};

enum class ExifScope {
    MainDirectory,  // the entries of the main directory (IFD0) alone; sub-directories show as their pointer entry
    AllDirectories, // every entry, the sub-directories' (Exif, GPS) included
};

// The entries in stored order; an empty list for an image without EXIF data. No value, with
// `error`, when the file cannot be opened or read as an image.
std::optional<std::vector<ExifEntry>> read_exif_entries(const QString& path, ExifScope scope, QString* error = nullptr);

// The text of a UserComment value: an 8-byte character-set header ("ASCII\0\0\0", "UNICODE\0",
// "JIS\0\0\0\0\0" or eight NUL bytes), when the value begins with one, is dropped, and the rest is
// decoded as strict UTF-8. No value when the rest is not valid UTF-8.
std::optional<QString> user_comment_text(const QByteArray& bytes);

// Bytes decoded as UTF-8 with every invalid sequence dropped.
QString utf8_dropping_invalid(const QByteArray& bytes);

} // namespace storyboard
