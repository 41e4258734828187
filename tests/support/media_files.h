#pragma once

#include <QSize>
#include <QString>

// Real media files for tests, made in the tests' own folders.
namespace testing_support
{

// A red PNG of the given size at `path` (its folder created); fails the test when it cannot be written.
void write_png(const QString& path, int width = 40, int height = 30);

// A one-second test video at 10 frames per second made with the ffmpeg program (64x48 unless
// given), silent or with a sine tone as its sound; false when ffmpeg failed.
bool make_test_video(const QString& path, QSize size = QSize(64, 48), bool with_sound = false);

// `bytes` of random bytes at `path` (its folder created), written in pieces: as large as a long
// video and, like one, nothing that deflate can shrink. Fails the test when it cannot be written.
void write_noise_file(const QString& path, qint64 bytes, quint32 seed = 7);

} // namespace testing_support
