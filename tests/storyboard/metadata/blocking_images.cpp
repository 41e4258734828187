// The plugin is linked into the test executable itself: its metadata and registration are the
// static kind, which this definition selects before any header of the image library is read.
#define QT_STATICPLUGIN

#include "tests/storyboard/metadata/blocking_images.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QMutex>
#include <QMutexLocker>
#include <QVariant>
#include <QWaitCondition>
#include <QtPlugin>

namespace
{

// Shared by the held readers, the test and the give-up thread: `mutex` guards the flag and both
// counts, and `released` is woken when `holding` turns false.
struct Held
{
    QMutex mutex;
    QWaitCondition released;
    bool holding = false;
    int entered = 0;
    int ended = 0;
};

// One state for the whole process: the image library creates the handlers through the plugin, so
// they cannot be handed a BlockingImages object and look here instead.
Held& held()
{
    static Held state;
    return state;
}

// Blocks while the test holds the reads.
void block_here()
{
    Held& state = held();
    QMutexLocker lock(&state.mutex);
    // Counted under the mutex before the wait, so a test that sees entered() rise knows the reader
    // has got this far. With `holding` false the loop is skipped, yet both counts still go up.
    ++state.entered;
    // The wait gives up the mutex while it sleeps, so entered(), ended() and release() can run.
    // The loop tests the flag again after a wakeup that no release caused.
    while (state.holding) {
        state.released.wait(&state.mutex);
    }
    ++state.ended;
}

// The file's header: MAGIC, then "<H|D> <width> <height>\n".
struct Header
{
    char block = 'D';
    QSize size;
};

// Peeks instead of reading, so the position stays put and option() and read() can both parse the
// same line. After MAGIC, "H 64 48\n" gives block 'H' and size 64x48; a line without exactly three
// fields gives 'D' and an invalid size.
Header read_header(QIODevice* device)
{
    const QByteArray line = device->peek(testing_support::BlockingImages::MAGIC.size() + 64)
                                .mid(testing_support::BlockingImages::MAGIC.size());
    const QList<QByteArray> fields = line.left(line.indexOf('\n')).split(' ');
    Header header;
    if (fields.size() == 3) {
        header.block = fields[0].isEmpty() ? 'D' : fields[0][0];
        header.size = QSize(fields[1].toInt(), fields[2].toInt());
    }
    return header;
}

bool is_blocking_image(QIODevice* device)
{
    return device &&
           device->peek(testing_support::BlockingImages::MAGIC.size()) == testing_support::BlockingImages::MAGIC;
}

class BlockingHandler final : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!is_blocking_image(device())) {
            return false;
        }
        setFormat("zblk");
        return true;
    }

    bool read(QImage* image) override
    {
        const Header header = read_header(device());
        // An 'H' file does not block here; its wait is in option(), when the size is asked for.
        if (header.block == 'D') {
            block_here();
        }
        *image = QImage(header.size, QImage::Format_RGB32);
        image->fill(Qt::darkCyan);
        device()->readAll();
        return true;
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }

    QVariant option(ImageOption option) const override
    {
        if (option != Size) {
            return {};
        }
        const Header header = read_header(device());
        if (header.block == 'H') {
            block_here();
        }
        return header.size;
    }
};

} // namespace

QImageIOPlugin::Capabilities ZepraTestBlockingImagePlugin::capabilities(QIODevice* device,
                                                                        const QByteArray& format) const
{
    // The name "zblk" is accepted without a look at the device, while an empty format or "bmp"
    // needs MAGIC at the device's position.
    if (format == "zblk" || ((format.isEmpty() || format == "bmp") && is_blocking_image(device))) {
        return CanRead;
    }
    return {};
}

QImageIOHandler* ZepraTestBlockingImagePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new BlockingHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("zblk") : format);
    return handler;
}

Q_IMPORT_PLUGIN(ZepraTestBlockingImagePlugin)

namespace testing_support
{

BlockingImages::BlockingImages(std::chrono::seconds give_up)
{
    Held& state = held();
    {
        // The state is set before the thread starts: a thread that found `holding` still false
        // would end at once and leave no time limit.
        QMutexLocker lock(&state.mutex);
        state.holding = true;
        state.entered = 0;
        state.ended = 0;
    }
    m_give_up = std::thread([give_up] {
        Held& held_reads = held();
        QMutexLocker lock(&held_reads.mutex);
        QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(give_up));
        while (held_reads.holding && !deadline.hasExpired()) {
            held_reads.released.wait(&held_reads.mutex, deadline);
        }
        // Reached after a release or at the deadline; at the deadline this is what frees the
        // readers.
        held_reads.holding = false;
        held_reads.released.wakeAll();
    });
}

BlockingImages::~BlockingImages()
{
    // The release comes before the join because it wakes the give-up thread, which would otherwise
    // sleep until its deadline.
    release();
    m_give_up.join();
}

void BlockingImages::write(const QString& path, Block block, QSize size) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(MAGIC + QByteArray(block == Block::Header ? "H" : "D") + ' ' + QByteArray::number(size.width()) +
                   ' ' + QByteArray::number(size.height()) + '\n');
        // Past the placeholder size (1024 bytes) of the metadata loader and the galleries.
        file.write(QByteArray(2048, 'z'));
    }
}

int BlockingImages::entered() const
{
    Held& state = held();
    QMutexLocker lock(&state.mutex);
    return state.entered;
}

int BlockingImages::ended() const
{
    Held& state = held();
    QMutexLocker lock(&state.mutex);
    return state.ended;
}

void BlockingImages::release() const
{
    Held& state = held();
    QMutexLocker lock(&state.mutex);
    state.holding = false;
    state.released.wakeAll();
}

} // namespace testing_support

#include "moc_blocking_images.cpp"
