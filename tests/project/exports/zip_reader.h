#pragma once

#include "core/base/external_program.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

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

// An entry as its bytes: its name as stored, whether it is marked as UTF-8, and its content.
struct RawZipEntry
{
    QByteArray name;
    bool utf8_flag = false;
    QByteArray content;
};

// Every entry of a zip file in the order of its directory, its name as the bytes it holds.
inline std::vector<RawZipEntry> read_zip_raw(const QString& path)
{
    std::vector<RawZipEntry> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        return entries;
    }
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        RawZipEntry entry{QByteArray(name), (info.flag & 0x800) != 0, {}};
        entry.content.resize(static_cast<qsizetype>(info.uncompressed_size));
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
        unzCloseCurrentFile(zip);
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

// Unpacks a zip file into `folder` as an unzip would: every entry's bytes at its name below the
// folder, with the folders on the way made. False when an entry cannot be written or its name would
// leave the folder.
inline bool unpack_zip(const QString& zip, const QString& folder)
{
    for (const RawZipEntry& entry : read_zip_raw(zip)) {
        const QString name = QString::fromUtf8(entry.name);
        if (name.startsWith(QLatin1Char('/')) || name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            return false;
        }
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(entry.content) != entry.content.size()) {
            return false;
        }
    }
    return true;
}

// The entry names of a zip file in the order of its directory.
inline QStringList zip_names(const QString& path)
{
    QStringList names;
    each_zip_entry(path, [&](unzFile, const QString& name, const unz_file_info64&) { names << name; });
    return names;
}

// What a strict reader finds in a zip file's records: the end record, the Zip64 end record and its
// locator where there are any, every central directory record and the local header each names.
struct ZipLayout
{
    struct Record
    {
        QString name;
        quint32 crc = 0;
        quint64 size = 0;
        quint64 compressed = 0;
        quint64 offset = 0;
        bool zip64_field = false; // the central record has a Zip64 field
    };
    QString error;      // the first thing that does not agree with the rest; empty when all do
    bool zip64 = false; // a Zip64 end record and its locator are there
    quint64 entries = 0;
    quint64 directory_offset = 0;
    quint64 directory_size = 0;
    quint64 gaps = 0; // bytes between the entries' data and the next record that belong to nothing
    std::vector<Record> records;
};

namespace zip_detail
{

inline quint64 field(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

inline QByteArray read_at(QFile& file, quint64 offset, qint64 size)
{
    return file.seek(static_cast<qint64>(offset)) ? file.read(size) : QByteArray();
}

} // namespace zip_detail

// Reads `path` as strictly as the zip format allows: the end record must close the file; a count,
// size or offset that the end record cannot hold needs a Zip64 end record, found through its
// locator right before the end record, whose values must agree with the classic ones that are not
// at their maximum; the central directory must hold exactly the count of records and end where
// the end records begin; every record's Zip64 field must hold the fields it marks as too large, in
// order; every record's local header must be at its offset with the same name (and the same sizes,
// where it has a Zip64 field of its own).
inline ZipLayout read_zip_layout(const QString& path)
{
    using zip_detail::field;
    using zip_detail::read_at;
    ZipLayout layout;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22) {
        layout.error = QStringLiteral("no zip file");
        return layout;
    }
    const quint64 end_at = static_cast<quint64>(file.size()) - 22;
    const QByteArray end = read_at(file, end_at, 22);
    if (field(end, 0, 4) != 0x06054b50 || field(end, 20, 2) != 0) {
        layout.error = QStringLiteral("the end record does not close the file");
        return layout;
    }
    quint64 entries = field(end, 10, 2);
    quint64 directory_size = field(end, 12, 4);
    quint64 directory_offset = field(end, 16, 4);
    if (field(end, 8, 2) != entries || field(end, 4, 2) != 0 || field(end, 6, 2) != 0) {
        layout.error = QStringLiteral("the end record's counts disagree");
        return layout;
    }
    quint64 directory_end = end_at;
    const QByteArray locator = end_at >= 20 ? read_at(file, end_at - 20, 20) : QByteArray();
    if (locator.size() == 20 && field(locator, 0, 4) == 0x07064b50) {
        const quint64 end64_at = field(locator, 8, 8);
        const QByteArray end64 = read_at(file, end64_at, 56);
        if (field(locator, 4, 4) != 0 || field(locator, 16, 4) != 1 || end64.size() != 56 ||
            field(end64, 0, 4) != 0x06064b50 || field(end64, 4, 8) != 44 || end64_at + 56 != end_at - 20) {
            layout.error = QStringLiteral("the Zip64 locator does not lead to a Zip64 end record before it");
            return layout;
        }
        const quint64 entries64 = field(end64, 32, 8);
        const quint64 size64 = field(end64, 40, 8);
        const quint64 offset64 = field(end64, 48, 8);
        if (field(end64, 24, 8) != entries64 || (entries != 0xffff && entries != entries64) ||
            (directory_size != 0xffffffff && directory_size != size64) ||
            (directory_offset != 0xffffffff && directory_offset != offset64)) {
            layout.error = QStringLiteral("the end record and the Zip64 end record disagree");
            return layout;
        }
        layout.zip64 = true;
        entries = entries64;
        directory_size = size64;
        directory_offset = offset64;
        directory_end = end64_at;
    } else if (entries == 0xffff || directory_size == 0xffffffff || directory_offset == 0xffffffff) {
        layout.error = QStringLiteral("the end record points to a Zip64 end record that is not there");
        return layout;
    }
    layout.entries = entries;
    layout.directory_offset = directory_offset;
    layout.directory_size = directory_size;
    if (directory_offset + directory_size != directory_end) {
        layout.error = QStringLiteral("the central directory does not end where the end records begin");
        return layout;
    }
    const QByteArray directory = read_at(file, directory_offset, static_cast<qint64>(directory_size));
    qsizetype at = 0;
    while (at < directory.size()) {
        if (directory.size() - at < 46 || field(directory, at, 4) != 0x02014b50) {
            layout.error = QStringLiteral("a central record is broken");
            return layout;
        }
        ZipLayout::Record record;
        record.crc = static_cast<quint32>(field(directory, at + 16, 4));
        record.compressed = field(directory, at + 20, 4);
        record.size = field(directory, at + 24, 4);
        record.offset = field(directory, at + 42, 4);
        const qsizetype name_size = static_cast<qsizetype>(field(directory, at + 28, 2));
        const qsizetype extra_size = static_cast<qsizetype>(field(directory, at + 30, 2));
        const qsizetype comment_size = static_cast<qsizetype>(field(directory, at + 32, 2));
        record.name = QString::fromUtf8(directory.mid(at + 46, name_size));
        for (qsizetype extra = at + 46 + name_size; extra + 4 <= at + 46 + name_size + extra_size;) {
            const quint64 tag = field(directory, extra, 2);
            const qsizetype size = static_cast<qsizetype>(field(directory, extra + 2, 2));
            if (tag == 1) {
                record.zip64_field = true;
                qsizetype value = extra + 4;
                for (quint64* marked : {&record.size, &record.compressed, &record.offset}) {
                    if (*marked != 0xffffffff) {
                        continue;
                    }
                    if (value + 8 > extra + 4 + size) {
                        layout.error = QStringLiteral("a Zip64 field lacks a value its record marks: ") + record.name;
                        return layout;
                    }
                    *marked = field(directory, value, 8);
                    value += 8;
                }
            }
            extra += 4 + size;
        }
        if (!record.zip64_field &&
            (record.size == 0xffffffff || record.compressed == 0xffffffff || record.offset == 0xffffffff)) {
            layout.error = QStringLiteral("a record marks a Zip64 value but has no Zip64 field: ") + record.name;
            return layout;
        }
        layout.records.push_back(record);
        at += 46 + name_size + extra_size + comment_size;
    }
    if (layout.records.size() != entries) {
        layout.error = QStringLiteral("the central directory holds %1 records, the end records count %2")
                           .arg(layout.records.size())
                           .arg(entries);
        return layout;
    }
    std::vector<ZipLayout::Record> by_offset = layout.records;
    std::sort(by_offset.begin(), by_offset.end(),
              [](const ZipLayout::Record& a, const ZipLayout::Record& b) { return a.offset < b.offset; });
    quint64 next = by_offset.empty() ? directory_offset : by_offset.front().offset;
    for (const ZipLayout::Record& record : by_offset) {
        const QByteArray local = read_at(file, record.offset, 30);
        if (local.size() != 30 || field(local, 0, 4) != 0x04034b50 || record.offset < next) {
            layout.error = QStringLiteral("no local header where the record says: ") + record.name;
            return layout;
        }
        layout.gaps += record.offset - next;
        const qsizetype name_size = static_cast<qsizetype>(field(local, 26, 2));
        const qsizetype extra_size = static_cast<qsizetype>(field(local, 28, 2));
        const QByteArray rest = read_at(file, record.offset + 30, name_size + extra_size);
        if (QString::fromUtf8(rest.left(name_size)) != record.name) {
            layout.error = QStringLiteral("the local header names another file than its record: ") + record.name;
            return layout;
        }
        quint64 local_compressed = field(local, 18, 4);
        quint64 local_size = field(local, 22, 4);
        for (qsizetype extra = name_size; extra + 4 <= rest.size();) {
            const qsizetype size = static_cast<qsizetype>(field(rest, extra + 2, 2));
            if (field(rest, extra, 2) == 1 && size >= 16) {
                local_size = field(rest, extra + 4, 8);
                local_compressed = field(rest, extra + 12, 8);
            }
            extra += 4 + size;
        }
        if (local_size != record.size || local_compressed != record.compressed || field(local, 14, 4) != record.crc) {
            layout.error = QStringLiteral("the local header's sizes or CRC differ from its record's: ") + record.name;
            return layout;
        }
        next = record.offset + 30 + static_cast<quint64>(name_size + extra_size) + record.compressed;
    }
    if (next > directory_offset) {
        layout.error = QStringLiteral("the last entry runs into the central directory");
        return layout;
    }
    layout.gaps += directory_offset - next;
    return layout;
}

// `unzip -t` of a zip file (every entry inflated and its CRC checked); none where unzip is not
// installed.
inline std::optional<core::ProgramRun> unzip_test(const QString& zip)
{
    const QString unzip = core::find_program(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        return std::nullopt;
    }
    core::ProgramOptions options;
    options.timeout_ms = 600000;
    return core::run_program(unzip, {QStringLiteral("-t"), QStringLiteral("-qq"), zip}, options);
}

} // namespace project_test
