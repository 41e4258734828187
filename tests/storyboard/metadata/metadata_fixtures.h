#pragma once

#include "tests/support/media_files.h"
#include "tests/support/program_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace storyboard_testing
{

// A PNG of the given size padded to `bytes` (the metadata loader takes files under 1024 bytes for
// placeholders; the image library reads the picture's header and ignores what follows it).
inline void write_image(const QString& path, int width = 40, int height = 30, int bytes = 2048)
{
    testing_support::write_png(path, width, height);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    if (file.size() < bytes) {
        file.write(QByteArray(bytes - file.size(), '\0'));
    }
}

// A file of `size` bytes of filler at `path` (its folder created): a placeholder or a file that
// only looks like a video by its name.
inline void write_filler(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'x'));
}

// A one-second 64x48 test video at `path` (its folder created), silent or with a tone, copied
// from one made once per test run.
inline void write_test_video(const QString& path, bool with_sound = false)
{
    static QTemporaryDir folder;
    const auto make = [](const char* name, bool sound) {
        const QString video = QDir(folder.path()).filePath(QString::fromLatin1(name));
        return testing_support::make_test_video(video, QSize(64, 48), sound) ? video : QString();
    };
    static const QString silent = make("made.mp4", false);
    static const QString sounding = make("made_with_sound.mp4", true);
    const QString& made = with_sound ? sounding : silent;
    ASSERT_FALSE(made.isEmpty()) << "ffmpeg could not make the test video";
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(made, path));
}

// A folder of stand-in tools that is the whole program search path while it lives: each tool is a
// shell script (its own commands find /usr/bin and /bin), or a link to the real tool.
class FakeTools final
{
public:
    FakeTools() : m_search(m_dir.path()) {}
    Q_DISABLE_COPY_MOVE(FakeTools)

    QString path() const { return m_dir.path(); }

    // `body` runs with the tool's arguments as "$@".
    void script(const QString& name, const QString& body) const
    {
        const QString file = QDir(m_dir.path()).filePath(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("#!/bin/sh\nPATH=/usr/bin:/bin\n") + body.toUtf8() + "\n");
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void real(const QString& name) const
    {
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/") + name, QDir(m_dir.path()).filePath(name)));
    }

private:
    QTemporaryDir m_dir;
    testing_support::ProgramSearchPath m_search;
};

} // namespace storyboard_testing
