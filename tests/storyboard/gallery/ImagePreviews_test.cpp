#include "core/base/json_file.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/images/image_metadata.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

using gallery_testing::GalleryProject;
using storyboard::ImageCard;
using storyboard::ImageStoryboardWidget;
using testing_support::wait_until;

namespace
{

QString cache_file_of(const GalleryProject& p)
{
    return storyboard::image_cache_file(p.project.path());
}

int previews_shown(const ImageStoryboardWidget& page)
{
    int shown = 0;
    for (QWidget* card : page.cards()) {
        if (const auto* image_card = qobject_cast<const ImageCard*>(card); image_card && image_card->has_preview()) {
            ++shown;
        }
    }
    return shown;
}

// Counts the completed writes of one file of a folder: an atomic save links or renames the written
// file to its name.
class WriteCounter
{
public:
    WriteCounter(const QString& folder, const QString& name) : m_name(name.toStdString())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~WriteCounter() { ::close(m_fd); }
    Q_DISABLE_COPY_MOVE(WriteCounter)

    int writes()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got = 0; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name) {
                    ++m_writes;
                }
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_writes;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_writes = 0;
};

} // namespace

TEST(ImagePreviews, APageBuiltAgainShowsItsPreviewsWithoutDecodingThem)
{
    GalleryProject p(12);
    {
        ImageStoryboardWidget first(p.project.path());
        EXPECT_EQ(first.preview_decodes(), 12);
        ASSERT_TRUE(wait_until([&] { return previews_shown(first) == 12; }));
    }
    // A new page (as after a project load): every preview is there once the page is built.
    {
        ImageStoryboardWidget second(p.project.path());
        EXPECT_EQ(previews_shown(second), 12);
        EXPECT_EQ(second.preview_decodes(), 0);
    }
    // A replaced picture is decoded again; the others still come from memory.
    storyboard_testing::write_image(p.image(p.ids[3]), 64, 48, 4096);
    ImageStoryboardWidget third(p.project.path());
    EXPECT_EQ(third.preview_decodes(), 1);
    EXPECT_TRUE(wait_until([&] { return previews_shown(third) == 12; }));
}

TEST(ImagePreviews, APageOfCardsWritesTheSizeCacheOnceAndNotAfterItsWindowCloses)
{
    for (const bool close_at_once : {false, true}) {
        SCOPED_TRACE(close_at_once ? "the window closes before the event loop runs" : "the event loop runs");
        GalleryProject p(12);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(cache_file_of(p)).path()));
        WriteCounter counter(QFileInfo(cache_file_of(p)).path(), QFileInfo(cache_file_of(p)).fileName());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new ImageStoryboardWidget(p.project.path(), std::nullopt, &window);
        layout->addWidget(page);
        window.show();
        EXPECT_EQ(counter.writes(), 0) << "no write while the cards are built";
        if (close_at_once) {
            window.close();
        }
        EXPECT_TRUE(wait_until([&] { return previews_shown(*page) == 12 || close_at_once; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(counter.writes(), 1);
        QString error;
        const std::optional<core::Json> written = core::read_json_object(cache_file_of(p), &error);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(written->size(), 12u);
        if (!close_at_once) {
            window.close();
            QCoreApplication::processEvents();
            EXPECT_EQ(counter.writes(), 1) << "nothing new to write at the close";
        }
    }
}
