#pragma once

#include <QByteArray>
#include <QImageIOPlugin>
#include <QSize>
#include <QString>

#include <chrono>
#include <thread>

// Pictures of a format of the tests' own whose reader blocks inside the image library until the
// test lets it go: a read that no cancel check can stop, as the library's readers that read a
// picture whole are. A file starts with BlockingImages::MAGIC; its reader blocks when the library
// asks for its size (the header) or when it decodes it, as the file says. The magic begins as a BMP
// does, so that the program hands the file to the library's BMP reader, one of those that read a
// picture whole; the plugin answers for that reader's name for these files only, and every other
// BMP goes to the library's own reader.
//
//     testing_support::BlockingImages blocking;                  // reads are held from now on
//     blocking.write(path, testing_support::BlockingImages::Block::Decode);
//     ... start what reads it; wait_until(blocking.entered() == 1) ...
//     page.stop();                                              // returns while the read is held
//     blocking.release();                                       // the read goes on to its end
//
// One object at a time; it releases every held read when it goes, and after `give_up` at the
// latest, so that a stop that waits for a held read (the fault a test looks for) ends the test
// with its failures instead of holding it for ever.
namespace testing_support
{

class BlockingImages final
{
public:
    enum class Block {
        Header, // the reader blocks when it is asked for the picture's size
        Decode, // the size comes at once; the decode blocks
    };
    static inline const QByteArray MAGIC = "BMZEPRA-BLOCKING-IMAGE\n";

    explicit BlockingImages(std::chrono::seconds give_up = std::chrono::seconds(60));
    ~BlockingImages();
    BlockingImages(const BlockingImages&) = delete;
    BlockingImages& operator=(const BlockingImages&) = delete;

    // Writes a picture of `size` whose reader blocks at `block`.
    void write(const QString& path, Block block, QSize size = QSize(64, 48)) const;
    // The reads that have begun to block so far, and those that have ended since.
    int entered() const;
    int ended() const;
    // Lets every held read go on, and every later one through.
    void release() const;

private:
    std::thread m_give_up;
};

} // namespace testing_support

// The image library's plugin of the format (registered with the test executable).
class ZepraTestBlockingImagePlugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "blocking_images.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
