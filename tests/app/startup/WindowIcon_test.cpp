#include "app/startup/window_icon.h"

#include "tests/support/TempProject.h"

#include <QColor>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace
{

// The sizes of an icon and the pixels it gives at each of them.
void expect_same_icon(const QIcon& icon, const QIcon& expected)
{
    ASSERT_EQ(icon.availableSizes(), expected.availableSizes());
    for (const QSize& size : expected.availableSizes()) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        EXPECT_EQ(icon.pixmap(size).toImage(), expected.pixmap(size).toImage());
    }
}

} // namespace

// The frames read on a worker make the icon that QIcon makes of the file itself: every size of
// the application's icon file, a picture file's one frame, nothing for a file that is missing or
// no picture.
TEST(WindowIcon, TheFramesReadAheadMakeTheIconOfTheFile)
{
    testing_support::TempProject dir;
    const QString png = dir.file(QStringLiteral("one.png"));
    QImage picture(48, 32, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 90, 160));
    ASSERT_TRUE(picture.save(png, "PNG"));
    dir.write(QStringLiteral("broken.ico"), "not an icon");
    const struct
    {
        const char* name;
        QString path;
        int sizes;
    } cases[] = {
        {"the application's icon file", QDir(QStringLiteral(ZEPRA_RESOURCES_DIR)).filePath("assets/icons/app.ico"), 5},
        {"a picture file", png, 1},
        {"a file that is no picture", dir.file(QStringLiteral("broken.ico")), 0},
        {"a missing file", dir.file(QStringLiteral("missing.ico")), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::WindowIconReader reader(c.path);
        const QIcon icon = reader.icon();
        EXPECT_EQ(icon.availableSizes().size(), c.sizes);
        expect_same_icon(icon, QIcon(c.path));
        EXPECT_EQ(icon.isNull(), c.sizes == 0);
    }
}
