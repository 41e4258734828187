#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// The formats of the pictures the program shows, told by a file's first bytes whatever its name,
// and the facts of their headers that what a reader holds follows (core/media/decode_cost.h). A file
// of any other format (an MNG, an SVG, an icon, ...) is never handed to the image library for a
// decode: only these readers are allowed.
//
// Any thread; never throws. Each reads from the device's start, a few KiB at most.
namespace core
{

enum class PictureFormat {
    Unknown,
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
    Webp,
};

// The format the first bytes of the device give.
PictureFormat sniff_picture_format(QIODevice& device);
// The image library's name of its reader for `format` ("png", "jpeg", ...); empty for Unknown.
QByteArray library_reader_name(PictureFormat format);

// How a TIFF keeps its picture: in strips or tiles, each decoded whole by libtiff.
struct TiffLayout
{
    bool known = false;         // the first directory was read (a classic TIFF, its arrays in reach)
    qint64 largest_stored = 0;  // the largest strip or tile as stored, which libtiff reads in one piece
    qint64 largest_decoded = 0; // the largest strip or tile decoded, in the file's own pixel layout
};
TiffLayout read_tiff_layout(QIODevice& device);

// What a GIF's first frame asks of the reader.
struct GifFacts
{
    bool transparent = false; // its colours carry a transparent index
    bool restores = false;    // its disposal restores what lay under it, which the reader keeps a copy of
};
GifFacts read_gif_facts(QIODevice& device);

// What kind of WebP a file holds.
struct WebpFacts
{
    bool lossless = false;
    bool alpha = false;
    bool animated = false;
};
WebpFacts read_webp_facts(QIODevice& device);

} // namespace core
