// The pictures of the shot editor's take rows and of the media tiles: every picture kind that the
// cards show is shown there too, and none keeps more than its box times its screen's pixel ratio.

#include "core/media/decode_budget.h"
#include "core/media/image_files.h"
#include "shots/details/MediaPreviewWidget.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/ShotDetailsWidget.h"
#include "tests/shots/details/details_fixture.h"
#include "tests/storyboard/images/picture_kinds.h"
#include "tests/support/large_png.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QtMath>

#include <gtest/gtest.h>

using details_testing::Project;
using shots::ShotDetailsWidget;

namespace
{

constexpr int WAIT_MS = details_testing::LOWERED_PREVIEW_WAIT_MS;
const QSize ROW_BOX(400, 300);
const QSize TILE_BOX(300, 225);

// The picture of a row or tile (null when it shows none) and the text of its last label.
struct Shown
{
    QPixmap picture;
    QString last_text;
    qreal ratio = 1.0;
};

Shown shown_in(QWidget* row)
{
    Shown shown;
    shown.ratio = row->devicePixelRatioF();
    for (QLabel* label : row->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            shown.picture = label->pixmap();
        } else {
            shown.last_text = label->text();
        }
    }
    return shown;
}

// The first row of the editor's image or video tab, once its preview has been made.
Shown first_row(const Project& project, const QString& shot_name, bool videos)
{
    ShotDetailsWidget widget(project.path(), shot_name);
    EXPECT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }, WAIT_MS));
    QVBoxLayout* layout = videos ? widget.videos_layout() : widget.images_layout();
    QWidget* row = layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    EXPECT_TRUE(row);
    return row ? shown_in(row) : Shown();
}

// A media tile of the take, once its preview has been made.
Shown tile_of(const Project& project, const shots::Record& take, shots::ShotDetailsManager* manager = nullptr)
{
    shots::MediaPreviewWidget tile(take, project.path(), manager);
    EXPECT_TRUE(testing_support::wait_until([&] { return !tile.preview_pending(); }, WAIT_MS));
    return shown_in(&tile);
}

shots::Record take_record(const QString& id, const QString& type, const QString& path)
{
    shots::Record r;
    r.append("take_id", id);
    r.append("shot_id", 1);
    r.append("take_type", type);
    r.append("file_path", path);
    return r;
}

void expect_within(const Shown& shown, QSize box)
{
    EXPECT_LE(shown.picture.width(), qCeil(box.width() * shown.ratio));
    EXPECT_LE(shown.picture.height(), qCeil(box.height() * shown.ratio));
    EXPECT_EQ(shown.picture.devicePixelRatio(), shown.ratio);
}

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

// Every picture kind the cards show is shown in its editor row and its media tile, fitted into the
// box, with the bound lowered so that one such picture fits it many times over; so is a JPEG under a
// ".png" name, which a replacement keeps as it is.
TEST(ShotEditorPictures, EveryPictureKindTheCardsShowIsShownInItsRowAndTile)
{
    const core::ScopedImageDecodeBudget budget(16);
    const QSize size(600, 400);
    std::vector<std::pair<std::string, QString>> files; // case name, file name
    for (const picture_kinds::PictureKind& kind : picture_kinds::every_kind()) {
        files.emplace_back(kind.name, QStringLiteral("base_01") + QLatin1String(kind.extension));
    }
    files.emplace_back("a JPEG named .png", QStringLiteral("base_01.png"));
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        Project project;
        const qint64 id = project.add_shot(QStringLiteral("Kinds"), 1);
        const QString relative = QStringLiteral("media/%1/").arg(id) + file;
        project.mkdir(QStringLiteral("media/%1").arg(id));
        const char* kind = name == "a JPEG named .png" ? "jpeg baseline" : name.c_str();
        ASSERT_TRUE(picture_kinds::write_picture(project.file(relative), kind, size));
        project.add_take(QStringLiteral("t"), id, QStringLiteral("base_image"), relative);

        const Shown row = first_row(project, QStringLiteral("Kinds"), false);
        EXPECT_EQ(row.picture.size(), QSize(400, 266)) << text(row.last_text);
        const Shown tile = tile_of(project, take_record(QStringLiteral("t"), QStringLiteral("base_image"), relative));
        EXPECT_EQ(tile.picture.size(), QSize(300, 200)) << text(tile.last_text);
    }
    EXPECT_LE(budget.most_held_mib(), 16);
}

// Pictures of extreme proportions (tiny files) as take pictures and as a video's companion image:
// each row and tile keeps at most its box times its screen's pixel ratio.
TEST(ShotEditorPictures, RowsAndTilesKeepNoPictureLargerThanTheirBox)
{
    const core::ScopedImageDecodeBudget budget(64);
    for (const QSize size : {QSize(16384, 2), QSize(2, 16384)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        Project project;
        const qint64 id = project.add_shot(QStringLiteral("Extreme"), 1);
        const QString folder = QStringLiteral("media/%1/").arg(id);
        project.mkdir(folder);
        ASSERT_TRUE(png_testing::write_large_png(project.file(folder + QStringLiteral("base_01.png")),
                                                 {size.width(), size.height(), 8, 2}));
        ASSERT_TRUE(details_testing::make_test_video(project.file(folder + QStringLiteral("video_01.mp4"))));
        ASSERT_TRUE(QFile::copy(project.file(folder + QStringLiteral("base_01.png")),
                                project.file(folder + QStringLiteral("video_01.png"))));
        project.add_take(QStringLiteral("i"), id, QStringLiteral("base_image"), folder + QStringLiteral("base_01.png"));
        project.add_take(QStringLiteral("v"), id, QStringLiteral("final_video"),
                         folder + QStringLiteral("video_01.mp4"));

        for (const bool videos : {false, true}) {
            SCOPED_TRACE(videos ? "video row" : "image row");
            const Shown row = first_row(project, QStringLiteral("Extreme"), videos);
            ASSERT_FALSE(row.picture.isNull()) << text(row.last_text);
            expect_within(row, ROW_BOX);
        }
        shots::ShotDetailsManager manager(project.path());
        for (const char* type : {"base_image", "final_video"}) {
            SCOPED_TRACE(type);
            const QString file =
                folder + (type[0] == 'b' ? QStringLiteral("base_01.png") : QStringLiteral("video_01.mp4"));
            const Shown tile = tile_of(project, take_record(QStringLiteral("x"), QLatin1String(type), file), &manager);
            ASSERT_FALSE(tile.picture.isNull()) << text(tile.last_text);
            expect_within(tile, TILE_BOX);
        }
    }
}
