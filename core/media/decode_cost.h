#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

class QIODevice;

// What a decode through one of the image library's readers (every format but the PNGs the program
// reads itself, core/media/png_reader.h) holds at its peak, counted from the file's header before
// the reader starts: the picture as the reader keeps it, what the reader keeps beside it (a
// progressive JPEG's coefficients, a TIFF's strips, the whole file for WebP), the copies that
// scaling or a change of layout makes, and the copies the caller's own work holds.
//
// Any thread; never throws.
namespace core
{

// The facts of a JPEG that its decode's memory follows, from its frame header and its first scan's
// header.
struct JpegFrame
{
    int width = 0;
    int height = 0;
    int components = 3;
    int h_sampling[4] = {1, 1, 1, 1};
    int v_sampling[4] = {1, 1, 1, 1};
    // libjpeg keeps the coefficients of the whole picture between scans: a progressive file, a
    // sequential one whose components come in scans of their own, or one whose headers were not
    // found near its start (counted as three components, full resolution).
    bool buffered = true;
};

// The frame of a JPEG, read from the device's start; no value for a file that is no JPEG.
std::optional<JpegFrame> read_jpeg_frame(QIODevice& device);
// Whether a WebP file holds an animation (its extended header says so), read from the device's start.
bool is_animated_webp(QIODevice& device);

// What the decode is for.
enum class DecodeUse {
    Shown,  // at the size shown, scaled smoothly
    Drawn,  // the whole picture in the layout the window draws (RGB32, premultiplied ARGB32)
    Native, // the whole picture in the reader's own layout, for the caller's work
};

struct LibraryDecode
{
    QSize full;
    QSize shown;                                    // the size asked for; the full size for a whole picture
    QImage::Format format = QImage::Format_Invalid; // what the reader decodes into, when it says
    QByteArray reader;                              // the reader's format name ("jpeg", "tiff", ...)
    qint64 file_bytes = 0;
    std::optional<JpegFrame> jpeg;
    bool animated = false;
    DecodeUse use = DecodeUse::Shown;
    int work_copies = 0; // pictures of the full size that the caller's work holds beside it
};

struct DecodeCost
{
    qint64 bytes = 0;
    qint64 largest_allocation = 0; // the picture the image library reserves in one piece
};

DecodeCost library_decode_cost(const LibraryDecode& decode);

} // namespace core
