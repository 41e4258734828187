#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

// What an image file says about itself without its pixels being decoded: the format name, the
// pixel mode, the size and its info map (for a PNG its text chunks in file order and the facts of
// its other chunks, for a JPEG its JFIF facts and comment, for a GIF its version, background and
// transparency). Read by the image metadata dialogs and by the take replacement, which converts by
// the source's pixel mode.
//
// Pixel modes: "1" (one bit), "L" (8-bit grey), "I;16" (16-bit grey), "LA" (grey with alpha),
// "P" (palette), "RGB", "RGBA". A PNG's mode comes from its header; other formats are named by the
// pixel layout the image library decodes them into. A PNG is read by the program's own chunk walk
// alone (core/media/png_chunks.h), which refuses a chunk that declares more bytes than the file
// holds; the image library never sees it here. The metadata reports read a PNG cut off inside a
// chunk up to the cut instead (CutOffPng::ReadToTheCut): its header and the chunks before the cut,
// with `cut_off` saying where the file ends.
//
// A compressed text chunk is inflated to MAX_INFLATED_TEXT bytes at most, and the chunks of one
// file to MAX_INFLATED_TEXTS together: a chunk past either bound keeps no text (`too_long`), so a
// small file whose text would inflate to gigabytes costs only its bound in memory and time.
//
// Any thread; never throws.
namespace storyboard
{

inline constexpr qint64 MAX_INFLATED_TEXT = 8LL * 1024 * 1024;
inline constexpr qint64 MAX_INFLATED_TEXTS = 32LL * 1024 * 1024;

// One member of the info map: a text value, or the raw bytes of a byte-string value. A text chunk
// whose text would pass the inflation bounds has neither (`too_long`).
struct ImageInfoEntry
{
    QString key;
    bool is_bytes = false;
    bool too_long = false;
    QByteArray bytes;
    QString text;
};

struct ImageFacts
{
    QString format; // "PNG", "JPEG", "GIF", "BMP", "WEBP", "TIFF", ...
    QString mode;
    int width = 0;
    int height = 0;
    std::vector<ImageInfoEntry> info;
    QString cut_off; // a PNG read to the cut: where its data ends (core::png_cut_off_text); else empty

    bool has_info(const QString& key) const;
    // The pixel mode carries alpha ("RGBA", "LA") or the info map holds "transparency".
    bool has_transparency() const;
};

enum class CutOffPng {
    Refuse,       // no value, as for any file the chunk walk refuses
    ReadToTheCut, // the facts of what comes before the cut, with `cut_off`
};

// No value, with `error`, when the file is missing, empty or not an image the library knows.
std::optional<ImageFacts> read_image_facts(const QString& path, QString* error = nullptr,
                                           CutOffPng cut_off = CutOffPng::Refuse);
// The same for image bytes held in memory.
std::optional<ImageFacts> read_image_facts_of_bytes(const QByteArray& bytes, QString* error = nullptr);

} // namespace storyboard
