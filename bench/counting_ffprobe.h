#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A folder with an ffprobe that notes each run in runs.txt and then runs the real one: put first
// on PATH (of this process, with core::reset_program_cache(), or of a child), it counts how many
// ffprobe processes were started.
struct CountingFfprobe
{
    QTemporaryDir dir;

    CountingFfprobe()
    {
        QFile script(dir.path() + "/ffprobe");
        script.open(QIODevice::WriteOnly);
        script.write(
            QString("#!/bin/sh\necho run >> '%1/runs.txt'\nexec /usr/bin/ffprobe \"$@\"\n").arg(dir.path()).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // PATH with the counting folder first.
    QString search_path() const { return dir.path() + ":" + qEnvironmentVariable("PATH"); }
    int runs() const
    {
        QFile file(dir.path() + "/runs.txt");
        return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    }
    void reset() const { QFile::remove(dir.path() + "/runs.txt"); }
};
