/*
 * Makes pictures, videos and noise files on disk for tests. The picture and the noise create their
 * folder and report a failure to the running test themselves. The video comes from the external
 * ffmpeg program and its outcome goes back as a bool, so the caller decides what a failure means.
 */
#include "tests/support/media_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>

#include <gtest/gtest.h>

namespace testing_support
{

void write_png(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

bool make_test_video(const QString& path, QSize size, bool with_sound)
{
    QProcess ffmpeg;
    const QString source = QStringLiteral("testsrc=duration=1:size=%1x%2:rate=10").arg(size.width()).arg(size.height());
    QStringList arguments{
        QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"),       QStringLiteral("lavfi"),     QStringLiteral("-i"),    source};
    if (with_sound) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=1") << QStringLiteral("-shortest");
    }
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments << path);
    // The wait is false when the program does not start or runs past 30 seconds, so the exit code
    // is read only after it has finished.
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

void write_noise_file(const QString& path, qint64 bytes, quint32 seed)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    QByteArray piece(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(seed);
    // For 2.5 MiB this writes two full pieces and then half of a third, with fresh numbers in
    // each.
    for (qint64 written = 0; written < bytes; written += piece.size()) {
        random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        const qint64 count = std::min<qint64>(piece.size(), bytes - written);
        ASSERT_EQ(file.write(piece.constData(), count), count) << path.toStdString();
    }
}

} // namespace testing_support
