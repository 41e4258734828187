#pragma once

#include "core/media/picture_formats.h"

#include <QImage>
#include <QRect>
#include <QSize>

// What a decode through one of the image library's readers (the BMPs, GIFs, TIFFs and WebPs the
// program shows, and a PNG decoded in its own layout; every other PNG and every JPEG is read by the
// program itself, core/media/png_reader.h, core/media/jpeg_reader.h) holds at its peak, counted from
// the file's header before the reader starts. A decode goes through three steps, each holding the
// picture as the reader keeps it: the read, with what the reader keeps beside it while it reads (a
// TIFF's strip as stored and decoded, the whole WebP file and a lossless one's own pixels, the copy a
// GIF frame restores); the change to the layout the window draws, in place where the layout is as
// wide, else into a new picture; and the crop and the scaling to the size shown, or the caller's own
// work. The reader is gone after the read. The peak is the largest step. The counts are measured
// (ImageFiles.WhatADecodeIsCountedCoversWhatItHoldsWhateverItsReader).
//
// Any thread; never throws.
namespace core
{

// What the decode is for.
enum class DecodeUse {
    Shown,  // at the size shown, scaled smoothly
    Drawn,  // the whole picture in the layout the window draws (RGB32, premultiplied ARGB32)
    Native, // the whole picture in the reader's own layout, for the caller's work
};

struct LibraryDecode
{
    QSize full;
    QRect source;                                   // the part shown; the whole picture when empty
    QSize shown;                                    // the size asked for; the full size for a whole picture
    QImage::Format format = QImage::Format_Invalid; // what the reader decodes into, when it says
    PictureFormat reader = PictureFormat::Unknown;
    qint64 file_bytes = 0;
    TiffLayout tiff;
    GifFacts gif;
    WebpFacts webp;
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
