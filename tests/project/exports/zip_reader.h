#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <map>

// Reading back the zip files the project archive writes.
namespace project_test
{

// Every entry of a zip file with its content; empty when it is no readable zip file.
inline std::map<QString, QByteArray> read_zip(const QString& path)
{
    std::map<QString, QByteArray> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        return entries;
    }
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        EXPECT_EQ(info.compression_method, 8u);
        QByteArray content(static_cast<qsizetype>(info.uncompressed_size), Qt::Uninitialized);
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries[QString::fromUtf8(name)] = content;
    }
    unzClose(zip);
    return entries;
}

} // namespace project_test
