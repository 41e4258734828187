#pragma once

#include <QFile>
#include <QString>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

// JPEG pictures written scanline by scanline with libjpeg, so that a test or a benchmark can make a
// picture of hundreds of megapixels without holding it (a progressive one holds libjpeg's
// coefficients while it is written): gradients (red across, green down, blue along the diagonal)
// and, optionally, grain, in every kind the program reads: grey, colour at any sampling, CMYK,
// baseline, progressive, or sequential with each component in a scan of its own. A binary that
// includes this links libjpeg (zepra_core does).
namespace jpeg_testing
{

struct LargeJpeg
{
    int width = 0;
    int height = 0;
    int components = 3;  // 1 grey, 3 colour, 4 CMYK
    int luma_across = 2; // the first component's sampling: 2 x 2 is 4:2:0, 1 x 1 is 4:4:4
    int luma_down = 2;
    bool progressive = false;
    bool separate_scans = false; // sequential, each component in a scan of its own
    bool grain = false;
    int quality = 90;
};

// The 8-bit samples of the pixel at (x, y).
inline void large_jpeg_pixel(const LargeJpeg& jpeg, long long x, long long y, unsigned char* out, unsigned int& noise)
{
    int across = int(x * 255 / (jpeg.width > 1 ? jpeg.width - 1 : 1));
    int down = int(y * 255 / (jpeg.height > 1 ? jpeg.height - 1 : 1));
    if (jpeg.grain) {
        noise = noise * 1103515245u + 12345u;
        const int g = int(noise >> 28) - 8;
        across = across + g < 0 ? 0 : across + g > 255 ? 255 : across + g;
        down = down + g < 0 ? 0 : down + g > 255 ? 255 : down + g;
    }
    const int diagonal = (across + down) / 2;
    switch (jpeg.components) {
    case 1:
        out[0] = static_cast<unsigned char>(diagonal);
        break;
    case 4:
        out[0] = static_cast<unsigned char>(255 - across);
        out[1] = static_cast<unsigned char>(255 - down);
        out[2] = static_cast<unsigned char>(diagonal);
        out[3] = static_cast<unsigned char>(255 - diagonal / 2);
        break;
    default:
        out[0] = static_cast<unsigned char>(across);
        out[1] = static_cast<unsigned char>(down);
        out[2] = static_cast<unsigned char>(diagonal);
    }
}

// False when the file cannot be written.
inline bool write_large_jpeg(const QString& path, const LargeJpeg& jpeg)
{
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(jpeg.width);
    info.image_height = JDIMENSION(jpeg.height);
    info.input_components = jpeg.components;
    info.in_color_space = jpeg.components == 1 ? JCS_GRAYSCALE : jpeg.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpeg.quality, TRUE);
    info.comp_info[0].h_samp_factor = jpeg.luma_across;
    info.comp_info[0].v_samp_factor = jpeg.luma_down;
    for (int c = 1; c < jpeg.components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    std::vector<jpeg_scan_info> scans;
    if (jpeg.progressive) {
        jpeg_simple_progression(&info);
    } else if (jpeg.separate_scans && jpeg.components > 1) {
        for (int c = 0; c < jpeg.components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Se = 63;
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(jpeg.width) * size_t(jpeg.components));
    unsigned int noise = 12345;
    while (info.next_scanline < info.image_height) {
        for (long long x = 0; x < jpeg.width; ++x) {
            large_jpeg_pixel(jpeg, x, info.next_scanline, row.data() + x * jpeg.components, noise);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

} // namespace jpeg_testing
