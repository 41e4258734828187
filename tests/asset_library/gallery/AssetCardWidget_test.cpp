/*
 * Checks the asset card: which preview it picks for a file, how pictures arrive later, how its
 * texts and badge are laid out, and what a double-click opens. Files come from a temporary project
 * folder made first in the tests that need one. Pictures are decoded in the background, so tests
 * that look at them wait for a result before comparing. Labels are found by object name, so
 * renaming those in the card breaks the helpers here.
 */
#include "asset_library/gallery/AssetCardWidget.h"
#include "core/base/console.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

using asset_library::AssetCardWidget;
using testing_support::wait_until;

namespace
{

// Searches the card's whole widget tree and gives null when no label has that name, which callers
// use to tell preview kinds apart.
QLabel* label_named(const AssetCardWidget& card, const char* name)
{
    return card.findChild<QLabel*>(QString::fromLatin1(name));
}

// The text the preview shows: a placeholder's own text, or that of the picture label inside it.
QString preview_text(const AssetCardWidget& card)
{
    // A placeholder is itself a label, whereas image and model previews are containers whose label
    // sits inside; hence the two lookups.
    if (auto* label = qobject_cast<QLabel*>(card.preview_widget())) {
        return label->text();
    }
    for (const char* name : {"image_label", "thumbnail_label"}) {
        if (QLabel* label = label_named(card, name)) {
            return label->text();
        }
    }
    return QString();
}

// False both when the label is missing and when it has no pixmap yet, so it can be polled while
// decoding runs.
bool has_picture(const AssetCardWidget& card, const char* label_name)
{
    QLabel* label = label_named(card, label_name);
    return label && !label->pixmap().isNull();
}

// The fixed point (20, 20) is in the widget's own coordinates, so the target must be larger than
// that for the click to land inside.
void double_click(QWidget* widget)
{
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}

} // namespace

// None of the named files is written, so the choice rests on the ending alone. The model rows
// expect the text shown when there is no thumbnail.
TEST(AssetCard, ThePreviewFollowsTheFileEndingInAnyLetterCase)
{
    testing_support::TempProject dir;
    const struct
    {
        // No value and an empty string are separate rows because both have to end in the same
        // placeholder.
        std::optional<QString> preview;
        const char* object_name; // empty: a placeholder label
        // Null skips the text check: an image preview's text depends on how far its decoding has
        // come.
        const char* text;
    } cases[] = {
        {std::nullopt, "", "No Preview"},
        {QString(), "", "No Preview"},
        {dir.file("a.mp4"), "", "🎥 Video"},
        {dir.file("a.MOV"), "", "📄 File"},
        {dir.file("a.obj"), "", "📄 File"},
        {dir.file("a.ply"), "", "📄 File"},
        {dir.file("a.stl"), "", "📄 File"},
        {dir.file("a.webp"), "", "📄 File"},
        {dir.file("a.PNG"), "image_preview_widget", nullptr},
        {dir.file("a.jpeg"), "image_preview_widget", nullptr},
        {dir.file("MODEL.GLB"), "3d_thumbnail_widget", "🎬 3D Model\n(Double-click to view)"},
        {dir.file("a.fbx"), "3d_thumbnail_widget", "🎬 3D Model\n(Double-click to view)"},
        {dir.file("a.usd"), "3d_thumbnail_widget", "🎬 3D Model\n(Double-click to view)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview.value_or("(none)").toStdString());
        AssetCardWidget card("Hero", "character", 3, c.preview);
        EXPECT_EQ(card.preview_widget()->objectName(), QString::fromLatin1(c.object_name));
        EXPECT_EQ(card.preview_widget()->pos(), QPoint(1, 1));
        // Checks only the end of the style sheet, because the preview kinds may put different
        // rules before the shared suffix.
        EXPECT_TRUE(card.preview_widget()->styleSheet().endsWith("border: none; margin: 0px; padding: 0px;"));
        if (c.text) {
            EXPECT_EQ(preview_text(card), QString::fromUtf8(c.text));
        }
    }
}

// Pictures of extreme proportions on a card and on a media dialog's tile (both shown through
// show_picture_later): what the label keeps fits its box times its screen's pixel ratio, drawn at
// that ratio.
TEST(AssetCard, APictureIsKeptNoLargerThanItsBox)
{
    testing_support::TempProject dir;
    const QSize boxes[] = {QSize(AssetCardWidget::PREVIEW_WIDTH, AssetCardWidget::PREVIEW_HEIGHT), QSize(200, 150)};
    // Scaled to fit 280 x 180, a 16384 x 2 picture would be about 0.03 pixels high, so the short
    // side must not round down to an empty picture.
    for (const QSize size : {QSize(16384, 2), QSize(2, 16384)}) {
        const QString file = dir.file(QStringLiteral("extreme_%1x%2.png").arg(size.width()).arg(size.height()));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(file, "PNG"));
        for (const QSize box : boxes) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) + " in " +
                         std::to_string(box.width()) + " x " + std::to_string(box.height()));
            QLabel label;
            // Success sets a pixmap and failure sets a text, so the wait below ends on either and
            // the next assertion tells them apart.
            AssetCardWidget::show_picture_later(&label, file, box, QStringLiteral("failed"));
            // Decoded below the GUI thread's priority: on a busy machine it may take a while.
            ASSERT_TRUE(wait_until([&] { return !label.pixmap().isNull() || !label.text().isEmpty(); }, 240000));
            const QPixmap kept = label.pixmap();
            ASSERT_FALSE(kept.isNull()) << label.text().toStdString();
            const qreal ratio = label.devicePixelRatioF();
            // Rounded up because a fractional ratio gives fractional limits: 150 at 1.25 is 187.5,
            // so 188 pixels are allowed.
            EXPECT_LE(kept.width(), qCeil(box.width() * ratio));
            EXPECT_LE(kept.height(), qCeil(box.height() * ratio));
            EXPECT_EQ(kept.devicePixelRatio(), ratio);
        }
    }
}

// Covers both outcomes for both kinds: an image and a model thumbnail that decode, and one of each
// whose bytes are not a picture.
TEST(AssetCard, PicturesAreShownOnceDecodedAndAFailureSaysSo)
{
    testing_support::TempProject dir;
    testing_support::write_png(dir.file("hero.png"), 600, 300);
    dir.write("broken.png", "not a picture");
    dir.write("chair.glb", "glb");
    // A model's picture is looked up in the thumbnails folder beside it, as the model's base name
    // plus _thumbnail.png.
    testing_support::write_png(dir.file("thumbnails/chair_thumbnail.png"), 280, 180);
    dir.write("table.glb", "glb");
    dir.write("thumbnails/table_thumbnail.png", "not a picture");

    AssetCardWidget image("Hero", "character", 1, dir.file("hero.png"));
    ASSERT_TRUE(wait_until([&] { return has_picture(image, "image_label"); }));
    // The width limits the fit: 600 x 300 scaled by 280/600 gives 280 x 140, below the 180
    // available.
    EXPECT_EQ(label_named(image, "image_label")->pixmap().size(), QSize(280, 140));

    AssetCardWidget broken("Hero", "character", 1, dir.file("broken.png"));
    EXPECT_TRUE(wait_until([&] { return preview_text(broken) == "❌ Load Error"; }));

    AssetCardWidget chair("Chair", "other", 1, dir.file("chair.glb"));
    EXPECT_TRUE(wait_until([&] { return has_picture(chair, "thumbnail_label"); }));

    AssetCardWidget table("Table", "other", 1, dir.file("table.glb"));
    EXPECT_TRUE(wait_until([&] { return preview_text(table) == "3D Model\n(Thumbnail Error)"; }));
}

// The name contains markup on purpose: the label must show it escaped, while the signal must carry
// the raw name so that receivers can look the asset up.
TEST(AssetCard, ShowsItsNameTypeAndCountAndAsksForItsMediaDialog)
{
    AssetCardWidget card("<i>Hero</i>", "character", 0, std::nullopt);
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("<b>&lt;i&gt;Hero&lt;/i&gt;</b>"));
    EXPECT_TRUE(texts.contains("Type: character"));

    // The badge sits 2 pixels from the preview's right and bottom edges, even when it shows 0.
    QLabel* badge = card.badge();
    EXPECT_EQ(badge->text(), "0");
    EXPECT_EQ(badge->parentWidget(), card.preview_widget());
    // The badge lies over the preview, so it has to let mouse events through or it would swallow
    // double-clicks meant for the preview.
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A badge of 24 x 20, for instance, belongs at (254, 158); the lower bound of 0 keeps one
    // larger than the preview from starting outside it.
    EXPECT_EQ(badge->pos(), QPoint(std::max(0, 280 - badge->width() - 2), std::max(0, 180 - badge->height() - 2)));

    QSignalSpy clicked(&card, &AssetCardWidget::view_media_clicked);
    card.view_button()->click();
    // Asserted rather than expected, since reading the first emission below needs one to exist.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "<i>Hero</i>");
    EXPECT_EQ(clicked.at(0).at(1).toString(), "character");
}

// The 3D marker sits at (5, 5) of a model's preview and hugs its sign: its size is the one its
// final style sheets give it (the card's rule for frames and the preview's appended margins), with
// no empty band left of or below the sign.
TEST(AssetCard, TheModelMarkerHugsItsSignOnceTheCardIsShown)
{
    testing_support::TempProject dir;
    dir.write("robot.glb", "glb");
    AssetCardWidget card("Robot", "character", 1, dir.file("robot.glb"));
    card.show();
    // Style sheets are applied when the widget is shown, so pending events are handled before the
    // marker is measured.
    QCoreApplication::processEvents();
    auto* marker = card.preview_widget()->findChild<QLabel*>(QStringLiteral("model_marker"));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->text(), QStringLiteral("🎬"));
    EXPECT_EQ(marker->pos(), QPoint(5, 5));
    EXPECT_TRUE(marker->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Comparing with the size hint avoids fixed pixel numbers, which would change with the font.
    EXPECT_EQ(marker->size(), marker->sizeHint());
}

// Opening goes through the two callbacks handed to the card, which here only record the path.
TEST(AssetCard, ADoubleClickOpensAnExistingImageOrModelThroughThePage)
{
    testing_support::TempProject dir;
    testing_support::write_png(dir.file("hero.png"));
    dir.write("chair.glb", "glb");
    QStringList opened;
    asset_library::AssetPageActions actions;
    actions.view_image = [&opened](const QString& path) { opened << "image " + path; };
    actions.view_3d_model = [&opened](const QString& path) { opened << "model " + path; };

    AssetCardWidget image("Hero", "character", 1, dir.file("hero.png"), actions);
    AssetCardWidget model("Chair", "other", 1, dir.file("chair.glb"), actions);
    image.show();
    model.show();
    core::ConsoleCapture console;
    double_click(label_named(image, "image_label"));
    double_click(model.preview_widget());
    double_click(label_named(model, "thumbnail_label"));
    // Three double-clicks give exactly three entries, so a click on the inner label must not be
    // handled a second time by the preview around it.
    EXPECT_EQ(opened, QStringList({"image " + dir.file("hero.png"), "model " + dir.file("chair.glb"),
                                   "model " + dir.file("chair.glb")}));
    EXPECT_TRUE(console.contains("Double-clicked on image: " + dir.file("hero.png")));
    EXPECT_TRUE(console.contains("Double-clicked on 3D model: " + dir.file("chair.glb")));

    // A file removed since the card was built opens nothing.
    QFile::remove(dir.file("chair.glb"));
    // The card still shows the model preview, so this proves that existence is checked at the
    // moment of the click.
    double_click(model.preview_widget());
    EXPECT_EQ(opened.size(), 3);
}

// These cards get no actions and have no page above them, so an image's double-click ends in a
// console message.
TEST(AssetCard, ACardOutsideThePageOnlyPrintsWhatItCouldNotOpen)
{
    testing_support::TempProject dir;
    testing_support::write_png(dir.file("hero.png"));
    dir.write("a.mp4", "video");
    AssetCardWidget image("Hero", "character", 1, dir.file("hero.png"));
    AssetCardWidget video("Clip", "other", 1, dir.file("a.mp4"));
    image.show();
    video.show();
    core::ConsoleCapture console;
    double_click(image.preview_widget());
    double_click(video.preview_widget()); // a placeholder: nothing at all
    // Comparing the complete output also proves that the video's double-click printed nothing.
    EXPECT_EQ(console.lines(), QStringList({"Double-clicked on image: " + dir.file("hero.png"),
                                            "Error: Could not find parent with view_image_in_floating_viewer method"}));
}
