#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QFileDevice;

// A zip file written entry by entry onto a seekable device (the QSaveFile of the project archive):
// each entry's local header and deflated bytes in turn, then the central directory and the end
// records, with the Zip64 extensions wherever the entry count, a size or an offset goes past what
// the classic fields hold. An entry that fails or is cancelled part-way can be taken back, so that
// no cut-short file stays in the archive. The caller deflates (raw deflate, method 8) and computes
// the CRC; the writer only lays out the records. Small records are held back and written
// together; all is on the device once finish() returns. A write that fails gives the device's
// reason in error(). One thread at a time.
namespace project::exports
{

class ZipWriter final
{
public:
    // What an entry's records hold besides its sizes and CRC.
    struct Entry
    {
        QByteArray name; // UTF-8, "/" between the parts
        quint16 dos_time = 0;
        quint16 dos_date = 0;
        quint32 external_attributes = 0; // the Unix mode in the upper 16 bits
    };

    explicit ZipWriter(QFileDevice& device);
    Q_DISABLE_COPY_MOVE(ZipWriter)

    // An entry whose deflated bytes, CRC and size are known.
    bool add_deflated(const Entry& entry, const QByteArray& deflated, quint32 crc, quint64 size);

    // An entry written in pieces: begin(), write() for each piece of deflated bytes, end() with
    // the CRC and the size of what was deflated. `large`: the entry may pass 4 GiB, so its local
    // header gets room for 64-bit sizes (an entry begun without it that passes 4 GiB fails).
    bool begin(const Entry& entry, bool large);
    bool write(const char* bytes, qint64 size);
    bool end(quint32 crc, quint64 size);
    // Takes back the entry begun last: it is not in the archive, and the next entry is written
    // over its bytes.
    void drop();

    // The central directory and the end records; bytes that a dropped entry left past them are cut.
    bool finish();

    int entries() const { return static_cast<int>(m_records.size()); }
    QString error() const { return m_error; }

private:
    struct Record
    {
        Entry entry;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint64 offset = 0;
        bool zip64_header = false; // the local header holds the sizes in a Zip64 field
    };

    // Records of up to this many bytes in all are held back and written together.
    static constexpr qsizetype PENDING_BYTES = 64 << 10;

    bool put(const QByteArray& bytes);
    bool put_at(quint64 offset, const QByteArray& bytes);
    bool write_through(const char* bytes, qint64 size);
    bool flush_pending();
    bool fail(const QString& error);
    QByteArray local_header(const Record& record) const;
    QByteArray central_record(const Record& record, bool* zip64) const;

    QFileDevice& m_device;
    std::vector<Record> m_records;
    Record m_open;
    bool m_is_open = false;
    QByteArray m_pending;      // bytes of the last records, not yet on the device
    quint64 m_position = 0;    // where the next byte goes
    quint64 m_written_end = 0; // the end of everything written so far
    QString m_error;
};

} // namespace project::exports
