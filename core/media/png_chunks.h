#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QIODevice;

// The chunk walk of a PNG, done by the program itself: the one walk that both checks a file before
// the image library reads it and reads its text chunks for the metadata reports.
//
//     QString error;
//     const std::optional<core::PngHeader> header = core::walk_png_chunks(file, visit_text_chunks, &error);
//
// libpng reserves a chunk's declared length before it reads the chunk, so a 97-byte file that
// declares a 2 GiB text chunk costs 2 GiB and seconds in the library. The walk checks every
// declared length against what the file holds before anything reads the chunk.
//
// Any thread; never throws.
namespace core
{

// 89 50 4E 47 0D 0A 1A 0A
inline constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The largest width and height the image library accepts in a PNG header.
inline constexpr quint32 PNG_MAX_DIMENSION = 1000000;

// The facts of a PNG's IHDR chunk.
struct PngHeader
{
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    bool interlaced = false; // Adam7
};

// One chunk as the walk reaches it: its four-letter type, declared length and where its data
// begins in the device.
struct PngChunk
{
    QByteArray type;
    quint32 length = 0;
    qint64 data_at = 0;
};

// Where the data of a PNG ends inside a chunk: the chunk as its header declares it, and the size of
// the whole file (a file cut off while it was copied or downloaded).
struct PngCutOff
{
    PngChunk chunk;
    qint64 file_size = 0;
};

// "the file ends after 5000 bytes, inside PNG chunk 'IDAT' at byte 57, which declares 20000 bytes"
QString png_cut_off_text(const PngCutOff& cut_off);

// Sees each chunk after IHDR with the file's header, the device positioned at the chunk's data (it
// may read the data); false stops the walk there.
using PngChunkVisitor = std::function<bool(const PngHeader& header, const PngChunk& chunk, QIODevice& device)>;

// Whether the device's first eight bytes are the PNG signature (read from position 0).
bool has_png_signature(QIODevice& device);

// Walks the chunks of the PNG in `device` (seekable, open for reading) from the signature to IEND,
// calling `visit` for each chunk after IHDR. The first chunk must be an IHDR of 13 bytes, with its
// CRC, a width and height from 1 to PNG_MAX_DIMENSION and a valid bit depth and colour type; every
// chunk's length, with its CRC, must fit in what the device holds after the chunk's header, and is
// checked before the visitor sees the chunk. Data that ends at a chunk boundary or inside a chunk
// header before IEND ends the walk as IEND would. No value, with `error`, for a missing signature, a
// bad IHDR or a chunk that declares more than the device holds.
std::optional<PngHeader> walk_png_chunks(QIODevice& device, const PngChunkVisitor& visit = {},
                                         QString* error = nullptr);
// The same walk for a device that has_png_signature has just passed: it goes on from the device's
// position, right after the signature, without reading the signature again. Given `cut_off`, a
// chunk that declares more than the device holds ends the walk instead of refusing the file: the
// chunks before it have been visited, `*cut_off` says where the data ends and the header is given
// (the metadata reports show what a cut-off file holds; nothing else may read such a file).
std::optional<PngHeader> walk_png_chunks_after_signature(QIODevice& device, const PngChunkVisitor& visit = {},
                                                         QString* error = nullptr,
                                                         std::optional<PngCutOff>* cut_off = nullptr);

} // namespace core
