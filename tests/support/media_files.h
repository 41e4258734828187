#pragma once

#include <QSize>
#include <QString>

// Real media files for tests, made in the tests' own folders.
namespace testing_support
{

// A red PNG of the given size at `path` (its folder created); fails the test when it cannot be written.
void write_png(const QString& path, int width = 40, int height = 30);

// A one-second test video made with the ffmpeg program (64x48 unless given); false when ffmpeg failed.
bool make_test_video(const QString& path, QSize size = QSize(64, 48));

} // namespace testing_support
