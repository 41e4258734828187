#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <map>

// Reading back the zip files the project archive writes.
namespace project_test
{

// Calls `visit(zip, name, info)` for every entry of a zip file, in the order of its directory;
// nothing when it is no readable zip file.
template <typename Visit> void each_zip_entry(const QString& path, Visit visit)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        return;
    }
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        visit(zip, QString::fromUtf8(name), info);
    }
    unzClose(zip);
}

// Every entry of a zip file with its content; empty when it is no readable zip file.
inline std::map<QString, QByteArray> read_zip(const QString& path)
{
    std::map<QString, QByteArray> entries;
    each_zip_entry(path, [&](unzFile zip, const QString& name, const unz_file_info64& info) {
        EXPECT_EQ(info.compression_method, 8u);
        QByteArray content(static_cast<qsizetype>(info.uncompressed_size), Qt::Uninitialized);
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries[name] = content;
    });
    return entries;
}

// The entry names of a zip file in the order of its directory.
inline QStringList zip_names(const QString& path)
{
    QStringList names;
    each_zip_entry(path, [&](unzFile, const QString& name, const unz_file_info64&) { names << name; });
    return names;
}

} // namespace project_test
