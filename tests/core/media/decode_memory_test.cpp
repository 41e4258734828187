// What each reader holds at its peak, measured, against what its decode is counted to hold.
#include "core/media/image_files.h"

#include "tests/support/TempProject.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/large_pictures.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <malloc.h>

namespace
{

// A picture of every kind the program shows, made by the test.
struct Kind
{
    const char* name;
    std::function<bool(const QString&)> write;
    bool encoded = false; // also decoded for a take's replacement (the whole picture, a converted copy
                          // and an encoding beside it)
};

std::vector<Kind> picture_kinds(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    const auto png = [](png_testing::LargePng picture) {
        return [picture](const QString& path) { return png_testing::write_large_png(path, picture); };
    };
    const auto jpeg = [](jpeg_testing::LargeJpeg picture) {
        return [picture](const QString& path) { return jpeg_testing::write_large_jpeg(path, picture); };
    };
    const auto tiff = [](picture_testing::LargeTiff picture) {
        return [picture](const QString& path) { return picture_testing::write_large_tiff(path, picture); };
    };
    const auto gif = [](picture_testing::LargeGif picture) {
        return [picture](const QString& path) { return picture_testing::write_large_gif(path, picture); };
    };
    const auto webp = [size](bool alpha, int quality) {
        return [size, alpha, quality](const QString& path) {
            QImageWriter writer(path, "WEBP");
            writer.setQuality(quality);
            return writer.write(png_testing::grainy_picture(size, alpha));
        };
    };
    return {
        {"rgb8.png", png({w, h, 8, 2})},
        {"rgba16.png", png({w, h, 16, 6}), true},
        {"grey16.png", png({w, h, 16, 0})},
        {"grey_alpha8.png", png({w, h, 8, 4})},
        {"palette.png", png({w, h, 8, 3})},
        {"interlaced16.png", png({w, h, 16, 6, true})},
        {"baseline420.jpg", jpeg({w, h}), true},
        {"baseline444.jpg", jpeg({w, h, 3, 1, 1})},
        {"progressive420.jpg", jpeg({w, h, 3, 2, 2, true}), true},
        {"progressive444.jpg", jpeg({w, h, 3, 1, 1, true})},
        {"scan_per_component.jpg", jpeg({w, h, 3, 2, 2, false, true})},
        {"grey_progressive.jpg", jpeg({w, h, 1, 1, 1, true}), true},
        {"cmyk.jpg", jpeg({w, h, 4, 1, 1})},
        {"rgb8_strips.tif", tiff({w, h, 8, 3}), true},
        {"rgba8_strips.tif", tiff({w, h, 8, 4})},
        {"rgb8_one_strip.tif", tiff({w, h, 8, 3, true, h})},
        {"rgb8_stored_one_strip.tif", tiff({w, h, 8, 3, false, h})},
        {"rgb16_strips.tif", tiff({w, h, 16, 3})},
        {"rgba16_strips.tif", tiff({w, h, 16, 4}), true},
        {"rgba16_one_strip.tif", tiff({w, h, 16, 4, true, h})},
        {"grey8.tif", tiff({w, h, 8, 1})},
        {"grey16.tif", tiff({w, h, 16, 1})},
        {"lossy.webp", webp(false, 90)},
        {"lossy_alpha.webp", webp(true, 90)},
        {"lossless.webp", webp(true, 100), true},
        {"plain.gif", gif({w, h})},
        {"transparent.gif", gif({w, h, true})},
        {"restoring.gif", gif({w, h, true, true})},
        {"picture.bmp", [w, h](const QString& path) { return picture_testing::write_large_bmp(path, w, h); }, true},
    };
}

enum Use { SHOWN, COVERING, DRAWN, ENCODED };

core::DecodedImage decode(const QString& path, Use use)
{
    switch (use) {
    case SHOWN:
        return core::decode_scaled_image(path, QSize(280, 170));
    case COVERING:
        return core::decode_scaled_image(path, QSize(280, 170), Qt::KeepAspectRatioByExpanding);
    case DRAWN:
        return core::decode_full_image(path);
    case ENCODED:
        break;
    }
    // The take replacement's kind of work: a converted copy and an encoding beside the picture.
    core::ImageWork encode;
    encode.copies = 2;
    encode.run = [](QImage& picture) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        QByteArray bytes;
        bytes.reserve(rgb.sizeInBytes() + rgb.height());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        rgb.save(&buffer, "PNG");
        picture = QImage();
    };
    return core::decode_native_image(path, {}, encode);
}

} // namespace

// What a decode is counted to hold covers what it really holds, whatever its reader, and is not far
// above it: the process's peak memory while one decode runs, over what was resident before, stays
// within the most that the decodes held of the budget meanwhile, and that most is within a quarter
// (and 3 MiB of the readers' own state and the measuring) of the peak where it is the reader's own. Every kind of
// picture shown (every PNG the program's reader reads, JPEGs of every sampling and scan layout, TIFFs of 8 and 16 bits
// in strips or in one, WebPs lossy and lossless, GIFs plain, transparent and restoring what lay under their frame,
// BMPs), in a box, covering a box, whole for drawing, and (for the take replacement's readers) whole with a converted
// copy and an encoding beside it. The counts are linear in the pixels (but for the readers' fixed state), so pictures
// of 4 megapixels stand for those at the bound. Each file is decoded once before it is measured, so that the image
// library's readers are loaded already. (Blocks of a MiB and more are mapped for themselves, as the program has them,
// so that freed memory leaves the process and the peak is the decode's own.)
TEST(ImageFiles, WhatADecodeIsCountedCoversWhatItHoldsWhateverItsReader)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    testing_support::TempProject folder;
    const char* use_names[] = {"in a box", "covering a box", "whole", "replacing a take"};
    const bool print = qEnvironmentVariableIsSet("ZEPRA_PRINT_DECODE_MEMORY");
    ASSERT_TRUE(testing_support::restart_peak_memory()) << "the kernel keeps no peak that can be restarted";
    const QSize size(2400, 1600);
    for (const Kind& kind : picture_kinds(size)) {
        const QString path = folder.file(QLatin1String(kind.name));
        ASSERT_TRUE(kind.write(path)) << kind.name;
        decode(path, SHOWN);
        for (const Use use : {SHOWN, COVERING, DRAWN, ENCODED}) {
            if (use == ENCODED && !kind.encoded) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << kind.name << ", " << use_names[use]);
            malloc_trim(0); // what earlier tests of the process freed leaves it, so it is not reused unseen
            ASSERT_TRUE(testing_support::restart_peak_memory());
            const qint64 before = testing_support::resident_memory_kib();
            const core::ScopedImageDecodeBudget budget(core::IMAGE_DECODE_BUDGET_MIB);
            const core::DecodedImage decoded = decode(path, use);
            const qint64 held = testing_support::peak_memory_kib() - before;
            const qint64 counted = qint64(budget.most_held_mib()) * 1024;
            EXPECT_TRUE(decoded.reason.isEmpty()) << decoded.reason.toStdString();
            EXPECT_EQ(decoded.image.isNull(), use == ENCODED);
            if (print) {
                std::printf("%-28s %-17s held %7.1f MiB (%5.2f B/px) counted %5lld MiB (%5.2f B/px)\n", kind.name,
                            use_names[use], double(held) / 1024, double(held) * 1024 / (size.width() * size.height()),
                            counted / 1024, double(counted) * 1024 / (size.width() * size.height()));
            }
            if (testing_support::PEAKS_ARE_THE_PROGRAMS_OWN) {
                // Half a MiB for what the measuring and the allocator's own pads cost.
                EXPECT_LE(held, counted + 512) << "counted " << counted / 1024 << " MiB";
                // The caller's own work is counted as it says (ImageWork::copies), not measured.
                if (use != ENCODED) {
                    EXPECT_LE(counted, held * 5 / 4 + 3 * 1024) << "held " << held / 1024 << " MiB";
                }
            }
        }
    }
}
