#include "tests/support/media_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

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
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

} // namespace testing_support
