// "Replace" in the takes window: the chosen file is checked before anything is written (a file
// named ".png" as much as any other), the take stays as it was when the file is refused, the tile
// shows that the replacement is under way while the window answers, and the work runs at the
// window's priority.

#include "core/base/thread_priority.h"
#include "core/media/decode_budget.h"
#include "core/media/image_files.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/images/image_take_files.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/images/picture_kinds.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/large_png.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

using storyboard::ImageModalDialog;
using testing_support::DialogRecorder;
using testing_support::TempProject;
using testing_support::wait_until;

namespace
{

constexpr int WAIT_MS = 240000; // only a view that never settles reaches it, however busy the machine

// One shot "Hero" whose base_01.png is a real 40 x 30 picture.
struct ReplaceProject
{
    TempProject project;
    qint64 shot = 0;
    QString take;

    ReplaceProject()
    {
        testing_support::ProjectFixtureOptions options;
        options.with_takes = false;
        shot = testing_support::make_project(project, {{"Hero", "Act 1"}}, options).front();
        take = images_testing::add_base_image(project, shot, "take-a", "base_01.png", 1);
    }
    QByteArray take_bytes() const
    {
        QFile file(take);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Replaces the take with `chosen` and waits for the box that ends it; the box.
testing_support::DialogRequest replace_with(ImageModalDialog& dialog, DialogRecorder& recorder, const QString& take,
                                            const QString& chosen)
{
    recorder.answer_path(chosen);
    const size_t before = recorder.count();
    dialog.replace_image(take);
    EXPECT_TRUE(wait_until([&] { return recorder.count() > before + 1; }, WAIT_MS));
    return recorder.last();
}

QWidget* replacing_sign(ImageModalDialog& dialog)
{
    const QList<QFrame*> tiles = dialog.tiles();
    return tiles.isEmpty() ? nullptr : tiles[0]->findChild<QWidget*>(QStringLiteral("replacing_sign"));
}

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

// A file named ".png" becomes the take only when the program can show it within the decode bound
// (lowered for the test), and is then copied byte for byte; each refusal gives its reason and leaves
// the take as it was.
TEST(ImageReplacement, AFileNamedPngIsCheckedBeforeItIsCopied)
{
    ReplaceProject p;
    TempProject chosen;
    const auto file = [&](const char* name) { return chosen.file(QLatin1String(name)); };
    chosen.write(QStringLiteral("garbage.png"), QByteArray("no picture at all"));
    chosen.write(QStringLiteral("lying.png"), png_testing::png_declaring_a_huge_chunk());
    chosen.write(QStringLiteral("past_pixels.png"), png_testing::png_declaring_size(20000, 20000));
    ASSERT_TRUE(png_testing::write_large_png(file("whole.png"), {300, 200, 8, 2}));
    chosen.write(QStringLiteral("cut.png"),
                 png_testing::cut_inside(chosen.read(QStringLiteral("whole.png")), "IDAT", 40));
    chosen.write(QStringLiteral("corrupt.png"), png_testing::png_signature() + png_testing::ihdr_chunk(300, 200) +
                                                    png_testing::png_chunk("IDAT", QByteArray(500, '\x7f')) +
                                                    png_testing::png_chunk("IEND", {}));
    ASSERT_TRUE(picture_kinds::write_picture(file("jpeg.png"), "jpeg baseline", QSize(300, 200)));
    ASSERT_TRUE(picture_kinds::write_picture(file("costly.png"), "jpeg progressive", QSize(2000, 2000)));
    ASSERT_TRUE(QDir().mkpath(file("folder.png")));
    const core::ScopedImageDecodeBudget budget(4);
    const struct
    {
        const char* name;
        QString chosen;
        QString error; // the start of what follows "Error replacing image: "; empty: replaced
    } cases[] = {
        {"a PNG", file("whole.png"), {}},
        {"a JPEG named .png, kept as it is", file("jpeg.png"), {}},
        {"no picture", file("garbage.png"), QStringLiteral("cannot decode image file '%1'").arg(file("garbage.png"))},
        {"a chunk declaring more than the file holds", file("lying.png"),
         QStringLiteral("Cannot read '%1': ").arg(QDir::toNativeSeparators(file("lying.png")))},
        {"past the pixel bound", file("past_pixels.png"),
         QStringLiteral("Too large to show: 20000\u00D720000 pixels, more than 268 megapixels (16384\u00D716384)")},
        {"cut off inside its pixels", file("cut.png"),
         QStringLiteral("Cannot read '%1': PNG chunk 'IDAT'").arg(QDir::toNativeSeparators(file("cut.png")))},
        {"pixels that do not inflate", file("corrupt.png"),
         QStringLiteral("cannot decode image file '%1'").arg(file("corrupt.png"))},
        {"a JPEG named .png past the decode bound", file("costly.png"),
         QStringLiteral("Too large to show: 2000\u00D72000 pixels take ")},
        {"a folder", file("folder.png"),
         QStringLiteral("Cannot read '%1': not a regular file").arg(QDir::toNativeSeparators(file("folder.png")))},
    };
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    DialogRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = p.take_bytes();
        const testing_support::DialogRequest box = replace_with(dialog, recorder, p.take, c.chosen);
        if (c.error.isEmpty()) {
            EXPECT_EQ(text(box.text), "Image replaced successfully");
            EXPECT_EQ(p.take_bytes(), chosen.read(QFileInfo(c.chosen).fileName()));
            continue;
        }
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error replacing image: ") + c.error)) << text(box.text);
        EXPECT_EQ(p.take_bytes(), before) << "the take stays as it was";
    }
}

// A chosen file that changes between its check and its write is not written: the take keeps what it
// had.
TEST(ImageReplacement, AChosenFileChangedSinceItsCheckIsNotWritten)
{
    ReplaceProject p;
    TempProject chosen;
    ASSERT_TRUE(png_testing::write_large_png(chosen.file(QStringLiteral("new.png")), {60, 40, 8, 2}));
    QString error;
    const std::optional<storyboard::ReplacementPicture> checked =
        storyboard::prepare_replacement(chosen.file(QStringLiteral("new.png")), &error);
    ASSERT_TRUE(checked) << text(error);
    chosen.write(QStringLiteral("new.png"), QByteArray("rewritten after its check"));
    const QByteArray before = p.take_bytes();
    EXPECT_FALSE(storyboard::write_replacement(p.project.path(), p.shot, p.take, *checked, &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("changed while it was checked"))) << text(error);
    EXPECT_EQ(p.take_bytes(), before);
}

// While a replacement runs (here it waits for its share of the decode bound, which the test holds)
// its tile shows a moving bar, rebuilt tiles show it too, and the work runs on the window's pool, not
// lowered. Once it ends the sign goes and the take is the new picture. A window closed meanwhile
// ends the replacement at its next check without its share ever coming.
TEST(ImageReplacement, ShowsOnItsTileWhileItRunsAtTheWindowsPriority)
{
    ReplaceProject p;
    TempProject chosen;
    ASSERT_TRUE(png_testing::write_large_png(chosen.file(QStringLiteral("new.png")), {60, 40, 8, 2}));
    const core::ScopedImageDecodeBudget budget(8);
    auto held = std::make_unique<core::DecodeShare>(core::image_decode_bound_bytes(), core::CancelCheck());
    ASSERT_TRUE(held->held());
    QThreadPool* window = core::window_pool();
    const int window_busy = window->activeThreadCount();
    DialogRecorder recorder;
    {
        ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
        recorder.answer_path(chosen.file(QStringLiteral("new.png")));
        dialog.replace_image(p.take);
        EXPECT_TRUE(dialog.is_replacing(p.take));
        ASSERT_TRUE(wait_until([&] { return window->activeThreadCount() == window_busy + 1; }, WAIT_MS));
        QWidget* sign = replacing_sign(dialog);
        ASSERT_TRUE(sign);
        EXPECT_TRUE(sign->isVisibleTo(dialog.tiles()[0]));
        EXPECT_EQ(sign->findChild<QLabel*>(QStringLiteral("replacing_label"))->text(),
                  QStringLiteral("\u23F3 Replacing\u2026"));
        auto* bar = sign->findChild<QProgressBar*>(QStringLiteral("replacing_bar"));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->maximum(), 0) << "a bar that moves without an end";
        dialog.load_images(); // the window answers: its tiles are built again, the sign with them
        QCoreApplication::processEvents();
        EXPECT_TRUE(replacing_sign(dialog));

        const QByteArray before = p.take_bytes();
        held.reset();
        ASSERT_TRUE(wait_until([&] { return recorder.count() == 2; }, WAIT_MS));
        EXPECT_EQ(text(recorder.last().text), "Image replaced successfully");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog.is_replacing(p.take));
        EXPECT_FALSE(replacing_sign(dialog));
        EXPECT_NE(p.take_bytes(), before);
    }
    held = std::make_unique<core::DecodeShare>(core::image_decode_bound_bytes(), core::CancelCheck());
    const QByteArray before = p.take_bytes();
    {
        ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
        recorder.answer_path(chosen.file(QStringLiteral("new.png")));
        dialog.replace_image(p.take);
        ASSERT_TRUE(wait_until([&] { return window->activeThreadCount() == window_busy + 1; }, WAIT_MS));
    }
    EXPECT_TRUE(wait_until([&] { return window->activeThreadCount() == window_busy; }, WAIT_MS))
        << "the closed window's replacement ends while the share is still held";
    EXPECT_EQ(p.take_bytes(), before);
    EXPECT_EQ(recorder.count(), 3u);
}
