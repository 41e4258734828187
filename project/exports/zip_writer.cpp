#include "project/exports/zip_writer.h"

#include <QByteArrayView>
#include <QFileDevice>

#include <algorithm>

namespace project::exports
{

namespace
{

constexpr quint32 LOCAL_HEADER = 0x04034b50;
constexpr quint32 CENTRAL_RECORD = 0x02014b50;
constexpr quint32 ZIP64_END = 0x06064b50;
constexpr quint32 ZIP64_LOCATOR = 0x07064b50;
constexpr quint32 END_RECORD = 0x06054b50;
constexpr quint16 ZIP64_FIELD = 0x0001;
constexpr quint16 DEFLATED = 8;
constexpr quint16 UTF8_NAME = 0x800;
constexpr quint16 VERSION = 20;       // deflate
constexpr quint16 VERSION_ZIP64 = 45; // Zip64
constexpr quint16 MADE_ON_UNIX = 3 << 8;
constexpr quint64 MAX_16 = 0xffff;
constexpr quint64 MAX_32 = 0xffffffff;
// Where the CRC, then the compressed and the original size, sit in a local header; and the two
// 64-bit sizes in its Zip64 field, after the name and the field's own tag and length.
constexpr quint64 LOCAL_CRC_AT = 14;
constexpr quint64 LOCAL_FIXED = 30;

// Little-endian fields, as every zip record holds them.
class Fields
{
public:
    Fields& u16(quint64 value)
    {
        for (int i = 0; i < 2; ++i) {
            m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return *this;
    }
    Fields& u32(quint64 value)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return *this;
    }
    Fields& u64(quint64 value)
    {
        for (int i = 0; i < 8; ++i) {
            m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return *this;
    }
    Fields& bytes(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A name of ASCII needs no flag; one of other valid UTF-8 is marked as UTF-8. A name that is no
// valid UTF-8 (a file name's own bytes, which no character set was given for) is not marked, so
// that readers take its bytes as they are instead of refusing it.
quint16 name_flags(const QByteArray& name)
{
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && QByteArrayView(name).isValidUtf8() ? UTF8_NAME : 0;
}

quint64 clamp32(quint64 value)
{
    return value >= MAX_32 ? MAX_32 : value;
}

} // namespace

ZipWriter::ZipWriter(QFileDevice& device) : m_device(device)
{
    m_position = static_cast<quint64>(device.pos());
    m_written_end = m_position;
}

bool ZipWriter::write_through(const char* bytes, qint64 size)
{
    // A short write is no failure yet: the rest is written again, and only the write that fails
    // outright tells why (a full disk gives its "No space left on device" then, where the short
    // write itself leaves the device with no reason at all).
    for (qint64 done = 0; done < size;) {
        const qint64 written = m_device.write(bytes + done, size - done);
        if (written <= 0) {
            return fail(m_device.errorString());
        }
        done += written;
    }
    return true;
}

bool ZipWriter::flush_pending()
{
    if (m_pending.isEmpty()) {
        return m_error.isEmpty();
    }
    const bool written = write_through(m_pending.constData(), m_pending.size());
    m_pending.resize(0);
    return written;
}

bool ZipWriter::put(const QByteArray& bytes)
{
    if (!m_error.isEmpty()) {
        return false;
    }
    // Small records wait to go out together, so that an unbuffered device (which reports every
    // failure with its reason) gets few writes.
    if (m_pending.size() + bytes.size() <= PENDING_BYTES) {
        m_pending.append(bytes);
    } else if (!flush_pending() || !write_through(bytes.constData(), bytes.size())) {
        return false;
    }
    m_position += static_cast<quint64>(bytes.size());
    m_written_end = std::max(m_written_end, m_position);
    return true;
}

bool ZipWriter::put_at(quint64 offset, const QByteArray& bytes)
{
    if (!flush_pending()) {
        return false;
    }
    if (!m_device.seek(static_cast<qint64>(offset))) {
        return fail(m_device.errorString());
    }
    if (!write_through(bytes.constData(), bytes.size())) {
        return false;
    }
    if (!m_device.seek(static_cast<qint64>(m_position))) {
        return fail(m_device.errorString());
    }
    return true;
}

bool ZipWriter::fail(const QString& error)
{
    if (m_error.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("the archive could not be written") : error;
    }
    return false;
}

namespace
{

// The fields that a local header and a central record share, from the version needed to the
// length of the extra field.
void shared_fields(Fields& fields, const ZipWriter::Entry& entry, quint16 version, quint32 crc, bool sizes64,
                   quint64 compressed, quint64 size, quint64 extra_size)
{
    fields.u16(version)
        .u16(name_flags(entry.name))
        .u16(DEFLATED)
        .u16(entry.dos_time)
        .u16(entry.dos_date)
        .u32(crc)
        .u32(sizes64 ? MAX_32 : compressed)
        .u32(sizes64 ? MAX_32 : size)
        .u16(static_cast<quint64>(entry.name.size()))
        .u16(extra_size);
}

} // namespace

QByteArray ZipWriter::local_header(const Record& record) const
{
    const bool zip64 = record.zip64_header;
    Fields header;
    header.u32(LOCAL_HEADER);
    shared_fields(header, record.entry, zip64 ? VERSION_ZIP64 : VERSION, record.crc, zip64, record.compressed,
                  record.size, zip64 ? 20 : 0);
    header.bytes(record.entry.name);
    if (zip64) {
        // A local header's Zip64 field holds both sizes, whatever they are.
        header.u16(ZIP64_FIELD).u16(16).u64(record.size).u64(record.compressed);
    }
    return header.data();
}

QByteArray ZipWriter::central_record(const Record& record, bool* zip64) const
{
    // The Zip64 field holds those of the original size, the compressed size and the local
    // header's offset, in that order, that do not fit their 32-bit fields (an entry whose local
    // header has 64-bit sizes has them here as well).
    Fields extra;
    const bool sizes64 = record.zip64_header || record.size >= MAX_32 || record.compressed >= MAX_32;
    if (sizes64) {
        extra.u64(record.size).u64(record.compressed);
    }
    if (record.offset >= MAX_32) {
        extra.u64(record.offset);
    }
    const bool uses64 = !extra.data().isEmpty();
    *zip64 = *zip64 || uses64;
    const quint16 version = uses64 ? VERSION_ZIP64 : VERSION;
    Fields central;
    central.u32(CENTRAL_RECORD).u16(MADE_ON_UNIX | version);
    shared_fields(central, record.entry, version, record.crc, sizes64, record.compressed, record.size,
                  uses64 ? static_cast<quint64>(extra.data().size()) + 4 : 0);
    central
        .u16(0) // comment
        .u16(0) // disk
        .u16(0) // internal attributes
        .u32(record.entry.external_attributes)
        .u32(clamp32(record.offset))
        .bytes(record.entry.name);
    if (uses64) {
        central.u16(ZIP64_FIELD).u16(static_cast<quint64>(extra.data().size())).bytes(extra.data());
    }
    return central.data();
}

bool ZipWriter::add_deflated(const Entry& entry, const QByteArray& deflated, quint32 crc, quint64 size)
{
    Record record;
    record.entry = entry;
    record.crc = crc;
    record.size = size;
    record.compressed = static_cast<quint64>(deflated.size());
    record.offset = m_position;
    record.zip64_header = size >= MAX_32 || record.compressed >= MAX_32;
    if (!put(local_header(record)) || !put(deflated)) {
        return false;
    }
    m_records.push_back(std::move(record));
    return true;
}

bool ZipWriter::begin(const Entry& entry, bool large)
{
    m_open = Record{};
    m_open.entry = entry;
    m_open.offset = m_position;
    m_open.zip64_header = large;
    m_is_open = true;
    return put(local_header(m_open));
}

bool ZipWriter::write(const char* bytes, qint64 size)
{
    if (!m_is_open) {
        return fail(QStringLiteral("no entry is open"));
    }
    m_open.compressed += static_cast<quint64>(size);
    return put(QByteArray::fromRawData(bytes, size));
}

bool ZipWriter::end(quint32 crc, quint64 size)
{
    if (!m_is_open || !m_error.isEmpty()) {
        return false;
    }
    m_open.crc = crc;
    m_open.size = size;
    if (!m_open.zip64_header && (size >= MAX_32 || m_open.compressed >= MAX_32)) {
        // Its local header has no room for the sizes: the caller takes the entry back (error()
        // stays empty, the archive itself is whole).
        return false;
    }
    // The sizes and the CRC go into the local header written at the start.
    const QByteArray header = local_header(m_open);
    const quint64 sizes_at = LOCAL_CRC_AT;
    if (!put_at(m_open.offset + sizes_at, header.mid(static_cast<qsizetype>(sizes_at), 12))) {
        return false;
    }
    if (m_open.zip64_header) {
        const quint64 field_at = LOCAL_FIXED + static_cast<quint64>(m_open.entry.name.size()) + 4;
        if (!put_at(m_open.offset + field_at, header.mid(static_cast<qsizetype>(field_at), 16))) {
            return false;
        }
    }
    m_records.push_back(std::move(m_open));
    m_is_open = false;
    return true;
}

void ZipWriter::drop()
{
    if (!m_is_open) {
        return;
    }
    m_is_open = false;
    if (!flush_pending()) {
        return;
    }
    if (!m_device.seek(static_cast<qint64>(m_open.offset))) {
        fail(m_device.errorString());
        return;
    }
    m_position = m_open.offset;
}

bool ZipWriter::finish()
{
    if (m_is_open) {
        drop();
    }
    bool zip64 = m_records.size() >= MAX_16;
    const quint64 directory_at = m_position;
    for (const Record& record : m_records) {
        if (!put(central_record(record, &zip64))) {
            return false;
        }
    }
    const quint64 directory_size = m_position - directory_at;
    const quint64 count = m_records.size();
    zip64 = zip64 || directory_at >= MAX_32 || directory_size >= MAX_32;
    if (zip64) {
        const quint64 end64_at = m_position;
        Fields end64;
        end64.u32(ZIP64_END)
            .u64(44) // the size of the rest of this record
            .u16(MADE_ON_UNIX | VERSION_ZIP64)
            .u16(VERSION_ZIP64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directory_size)
            .u64(directory_at);
        end64.u32(ZIP64_LOCATOR).u32(0).u64(end64_at).u32(1);
        if (!put(end64.data())) {
            return false;
        }
    }
    const quint64 count16 = count >= MAX_16 ? MAX_16 : count;
    Fields end;
    end.u32(END_RECORD)
        .u16(0)
        .u16(0)
        .u16(count16)
        .u16(count16)
        .u32(clamp32(directory_size))
        .u32(clamp32(directory_at))
        .u16(0);
    if (!put(end.data()) || !flush_pending()) {
        return false;
    }
    if (m_written_end > m_position && !m_device.resize(static_cast<qint64>(m_position))) {
        return fail(m_device.errorString());
    }
    return true;
}

} // namespace project::exports
