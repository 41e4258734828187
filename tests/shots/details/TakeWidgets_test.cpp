/*
 * Builds temporary projects with a real database and media files, creates the take widgets, the
 * shot editor and the details handler on them, and checks label texts, captured console lines and
 * the stored rows. Takes are mostly handed to the widgets as hand-made records, so a tile or
 * button can be driven without a row in the takes table; a row is added where the test reads the
 * stored star back. Tile previews may arrive after the constructor returns, so tests wait for
 * preview_pending() to clear before they read a picture or a decode error. A console capture is
 * created just before the action it watches, which keeps earlier output out of the check.
 */
#include "core/base/console.h"
#include "core/base/thread_priority.h"
#include "shots/details/MediaPreviewWidget.h"
#include "shots/details/MediaTabWidget.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/ShotDetailsWidget.h"
#include "shots/details/StarButton.h"
#include "shots/details/shot_details_handler.h"
#include "tests/shots/details/details_fixture.h"
#include "tests/support/png_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/program_search.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using details_testing::Project;

namespace
{

// Makes a take of shot 1 by hand. Passing an invalid QVariant leaves the starred field out of the
// record altogether, which is a different case from the default, a stored 0.
shots::Record take_record(const QString& id, const QString& type, const QString& path, QVariant starred = 0)
{
    shots::Record r;
    r.append("take_id", id);
    r.append("shot_id", 1);
    r.append("take_type", type);
    r.append("file_path", path);
    if (starred.isValid()) {
        r.append("starred", starred);
    }
    return r;
}

// Reduces a widget to the texts of its labels in the order findChildren returns them, so the
// expected lists compare order as well as wording. A label holding a pixmap is written as
// <picture>, because its text would not show that a preview arrived.
QStringList label_texts(QWidget* w)
{
    QStringList out;
    for (QLabel* label : w->findChildren<QLabel*>()) {
        out << (label->pixmap().isNull() ? label->text() : QStringLiteral("<picture>"));
    }
    return out;
}

} // namespace

TEST(StarButton, StarsItsTakeThroughTheEnclosingEditorAndReloadsIt)
{
    // The star starts on t1, so the click on t2's button has to move it and not merely set it.
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Star"), 1);
    project.add_take(QStringLiteral("t1"), id, QStringLiteral("base_image"), QStringLiteral("a.png"), 1);
    project.add_take(QStringLiteral("t2"), id, QStringLiteral("base_image"), QStringLiteral("b.png"));
    shots::ShotDetailsWidget editor(project.path(), QStringLiteral("Star"));

    // The value 1 alone counts as starred: 2, a missing field and 0 all give the hollow star and
    // the unstarred object name, on which a style sheet can select.
    const std::pair<QVariant, bool> looks[] = {{1, true}, {2, false}, {QVariant(), false}, {0, false}};
    for (const auto& [value, starred] : looks) {
        shots::StarButton b(take_record("t", "base_image", "x.png", value), "Star");
        EXPECT_EQ(b.is_starred(), starred);
        EXPECT_EQ(b.text(), starred ? QStringLiteral("\u2B50") : QStringLiteral("\u2606"));
        EXPECT_EQ(b.objectName(), starred ? QStringLiteral("star_button") : QStringLiteral("star_button_unstarred"));
    }

    // The editor is also the parent and so owns the button. The button is read again after the
    // click, so it has to survive the reload that its own click causes.
    auto* button = new shots::StarButton(take_record("t2", "base_image", "b.png"), "Star", editor, &editor);
    QSignalSpy toggled(button, &shots::StarButton::star_toggled);
    core::ConsoleCapture cap;
    button->click();
    // Starring is exclusive within the shot: t2 goes from 0 to 1 and t1 drops from 1 to 0 in the
    // same click.
    EXPECT_EQ(project.take_starred("t1"), 0);
    EXPECT_EQ(project.take_starred("t2"), 1);
    EXPECT_TRUE(button->is_starred());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), QStringLiteral("t2"));
    EXPECT_EQ(toggled.at(0).at(1).toString(), QStringLiteral("Star"));
    EXPECT_TRUE(cap.contains("Debug: get_shot_info called with")); // the editor reloaded

    // No manager given: nothing happens, nothing is printed.
    QWidget plain;
    // This button is for t1, which lost its star above, so a stored 0 after the click shows that
    // nothing was written.
    auto* orphan = new shots::StarButton(take_record("t1", "base_image", "a.png"), "Star", nullptr, &plain);
    core::ConsoleCapture cap2;
    orphan->click();
    EXPECT_TRUE(cap2.lines().isEmpty());
    EXPECT_EQ(project.take_starred("t1"), 0);
}

TEST(MediaPreviewWidget, ShowsStateAndPreviewOfOneTake)
{
    Project project;
    // The files cover a readable picture, empty files, and files with bytes that cannot be
    // decoded, for both pictures and videos. No missing.mp4 is written, which gives the not-found
    // case.
    project.write_png("media/1/base_01.png", 600, 300);
    project.dir().write("media/1/base_02.png", "");
    project.dir().write("media/1/bad.png", "not a picture");
    project.dir().write("media/1/video_01.mp4", "");
    project.dir().write("media/1/video_02.mp4", "junk");
    struct Case
    {
        shots::Record take;
        QStringList labels;
    };
    // The byte count of an encoded PNG depends on the encoder, so the expected text takes it from
    // the disk.
    const QString size1 = QString::number(QFileInfo(project.file("media/1/base_01.png")).size());
    // The status line follows from existence and size alone: bad.png has 13 bytes and counts as
    // valid, and its failed decode appears as a fourth label. A missing file gets no fourth label,
    // and neither does a video_workflow take, even though its path here leads to a readable
    // picture.
    const Case cases[] = {
        {take_record("a", "base_image", "media/1/base_01.png"),
         {"\u2705 Valid file", "File: base_01.png", "Size: " + size1 + " bytes", "<picture>"}},
        {take_record("b", "base_image", "media/1/base_02.png"),
         {"\u26A0\uFE0F Empty placeholder file", "File: base_02.png", "Size: 0 bytes",
          "This is a placeholder file. Upload an actual image to view it here."}},
        {take_record("c", "base_image", "media/1/bad.png"),
         {"\u2705 Valid file", "File: bad.png", "Size: 13 bytes", "Error: Invalid image file"}},
        {take_record("d", "final_video", "media/1/video_01.mp4"),
         {"\u26A0\uFE0F Empty placeholder file", "File: video_01.mp4", "Size: 0 bytes",
          "This is a placeholder file. Process with ComfyUI to generate video."}},
        {take_record("e", "final_video", "media/1/missing.mp4"),
         {"\u274C File not found", "File: missing.mp4", "Size: 0 bytes"}},
        {take_record("f", "video_workflow", "media/1/base_01.png"),
         {"\u2705 Valid file", "File: base_01.png", "Size: " + size1 + " bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take.text("take_id").toStdString());
        shots::MediaPreviewWidget tile(c.take, project.path());
        // A picture is decoded on the thread pool: the tile fills in afterwards.
        ASSERT_TRUE(testing_support::wait_until([&] { return !tile.preview_pending(); }));
        EXPECT_EQ(label_texts(&tile), c.labels);
    }
    shots::MediaPreviewWidget tile(cases[0].take, project.path());
    ASSERT_TRUE(testing_support::wait_until([&] { return !tile.preview_pending(); }));
    // The 600 by 300 picture is scaled to a width of 300 with its proportions kept, so its height
    // becomes 150.
    EXPECT_EQ(tile.findChild<QLabel*>("image_label")->pixmap().size(), QSize(300, 150));

    // A 97-byte PNG whose chunk declares 2 GiB is refused by the program's own check: the image
    // library never reserves what it declares.
    project.dir().write("media/1/base_03.png", png_testing::png_declaring_a_huge_chunk());
    // The peak never falls again, so the baseline has to be read before the tile exists. The
    // growth allowed below is 64 * 1024 KiB, that is 64 MiB, far under the declared 2 GiB.
    const qint64 memory_before = testing_support::peak_memory_kib();
    shots::MediaPreviewWidget hostile(take_record("h", "base_image", "media/1/base_03.png"), project.path());
    ASSERT_TRUE(testing_support::wait_until([&] { return !hostile.preview_pending(); }));
    EXPECT_EQ(label_texts(&hostile).last(), QStringLiteral("Error: Invalid image file"));
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);

    // A final video tile given no manager.
    core::ConsoleCapture cap;
    // The file holds a few bytes, so the tile gets past the empty-placeholder case and tries for a
    // thumbnail. Both results are checked right after construction, without a wait.
    shots::MediaPreviewWidget orphan(take_record("g", "final_video", "media/1/video_02.mp4"), project.path());
    EXPECT_TRUE(cap.contains("Error loading video thumbnail: "));
    EXPECT_TRUE(
        label_texts(&orphan).contains("Video exists but associated preview PNG is missing or could not be generated."));

    // Left double-click hands the absolute path to the viewer it was given; right double-click
    // opens nothing.
    QStringList calls;
    // The callback writes to calls by reference, so calls is declared before the viewers and the
    // tile and outlives them.
    ui::FloatingViewers viewers;
    viewers.image_viewer = [&](const QString& file, const QString&) {
        calls << file;
        return true;
    };
    shots::MediaPreviewWidget viewing(cases[0].take, project.path(), nullptr, viewers);
    // sendEvent delivers at once, so calls is complete when the loop ends. Two double-clicks are
    // sent and exactly one path is expected, the one from the left button.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), button, button, Qt::NoModifier);
        QApplication::sendEvent(&viewing, &event);
    }
    EXPECT_EQ(calls, QStringList({QFileInfo(project.file("media/1/base_01.png")).canonicalFilePath()}));
}

TEST(MediaTabWidget, GroupsTakesIntoBaseImagesAndFinalVideos)
{
    Project project;
    shots::ShotDetailsManager manager(project.path());
    // Both tabs exist even without takes, but the message about missing media stands in the first
    // one alone.
    shots::MediaTabWidget empty({}, "S", project.path(), &manager);
    ASSERT_EQ(empty.count(), 2);
    EXPECT_EQ(empty.tabText(0), QStringLiteral("Base Images"));
    EXPECT_EQ(empty.tabText(1), QStringLiteral("Final Videos"));
    EXPECT_EQ(empty.currentIndex(), 0);
    EXPECT_EQ(label_texts(empty.widget(0)), QStringList({"Base Images", "No media files found for this shot"}));
    EXPECT_EQ(label_texts(empty.widget(1)), QStringList({"Final Videos"}));

    // A workflow take gets a tile in neither tab, yet it suppresses the message: the message
    // depends on the shot having no takes, not on the tab having no tiles.
    shots::MediaTabWidget workflows({take_record("w", "video_workflow", "wf.json")}, "S", project.path(), &manager);
    EXPECT_EQ(label_texts(workflows.widget(0)), QStringList({"Base Images"}));

    // The starred take leads and the others follow in alphabetical order: b, a, z with a star on z
    // becomes z, a, b.
    shots::MediaTabWidget takes({take_record("b", "base_image", "b.png"), take_record("a", "base_image", "a.png"),
                                 take_record("z", "base_image", "z.png", 1), take_record("v", "final_video", "v.mp4")},
                                "S", project.path(), &manager);
    QStringList files;
    for (auto* tile : takes.widget(0)->findChildren<shots::MediaPreviewWidget*>()) {
        files << tile->take().text("file_path");
    }
    EXPECT_EQ(files, QStringList({"z.png", "a.png", "b.png"}));
    EXPECT_EQ(takes.widget(1)->findChildren<shots::MediaPreviewWidget*>().size(), 1);

    // A video tile is given the tab widget's manager and gets the first frame.
    project.dir().mkdir("media/1");
    ASSERT_TRUE(details_testing::make_test_video(project.file("media/1/video_01.mp4")));
    shots::MediaTabWidget video({take_record("v", "final_video", "media/1/video_01.mp4")}, "S", project.path(),
                                &manager);
    auto* tile = video.widget(1)->findChild<shots::MediaPreviewWidget*>();
    ASSERT_TRUE(tile);
    ASSERT_TRUE(testing_support::wait_until([&] { return !tile->preview_pending(); },
                                            details_testing::LOWERED_PREVIEW_WAIT_MS));
    auto* picture = tile->findChild<QLabel*>("image_label");
    ASSERT_TRUE(picture);
    // The frame gets the same width of 300 as the picture tile, and 225 is the matching height for
    // a 4:3 frame.
    EXPECT_EQ(picture->pixmap().size(), QSize(300, 225));
}

TEST(ShotDetailsHandler, ReplacesTheContainersContentByAFreshEditor)
{
    Project project;
    project.add_shot(QStringLiteral("One"), 1);
    QStackedWidget container;
    // Two old widgets are needed to show that the container is emptied completely and not just
    // relieved of its current page.
    container.addWidget(new QLabel("old 1"));
    container.addWidget(new QLabel("old 2"));
    const shots::ShotDetailsDisplay show =
        shots::create_shot_details_handler(project.path(), nullptr, shots::make_detail_container(&container));
    show(QStringLiteral("One"));
    // The old widgets are deleted later, not at once, so they still count here: two old ones and
    // the new editor make 3.
    EXPECT_EQ(container.count(), 3);
    // No event loop runs in this test, so the pending deletions are delivered by hand. The null
    // receiver means those of every object; afterwards 3 - 2 = 1 widget is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(container.count(), 1);
    auto* editor = qobject_cast<shots::ShotDetailsWidget*>(container.widget(0));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->shot_name(), QStringLiteral("One"));

    // A container that cannot take widgets reports the error.
    core::ConsoleCapture cap;
    shots::DetailContainer broken;
    // The failure has to end as a console line, since an exception leaving the handler would fail
    // the test at this call.
    shots::create_shot_details_handler(project.path(), nullptr, broken)(QStringLiteral("One"));
    EXPECT_TRUE(cap.contains("Error updating shot details: "));
}

TEST(StarButton, KeepsARenamedEditorOnItsOwnShot)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Star"), 1);
    project.add_take(QStringLiteral("t1"), id, QStringLiteral("base_image"), QStringLiteral("a.png"));
    // The editor is opened by the shot's id, which stays the same while the name changes below.
    shots::ShotDetailsWidget editor(project.path(), id);
    editor.shot_name_input()->setText(QStringLiteral("Renamed"));
    ASSERT_TRUE(editor.save_changes());
    // Another shot now bears the name the button was built with.
    const qint64 other = project.add_shot(QStringLiteral("Star"), 2);

    // The button still carries "Star", which by now is the name of the other shot. A reload by
    // that name would bring up order 2 instead of 1, which the id, name and order checks below
    // would catch.
    auto* button = new shots::StarButton(take_record("t1", "base_image", "a.png"), "Star", editor, &editor);
    button->click();
    EXPECT_EQ(project.take_starred("t1"), 1);
    EXPECT_EQ(editor.shot_id(), id);
    EXPECT_EQ(editor.shot_name_input()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(editor.order_input()->text(), QStringLiteral("1"));

    // A later save still writes the edited shot, not the other one.
    editor.location_input()->setText(QStringLiteral("quay"));
    ASSERT_TRUE(editor.save_changes());
    // add_shot gives both shots the location "harbour", so "quay" in one row and "harbour" in the
    // other proves which row the save reached.
    EXPECT_EQ(project.shot_text(id, "location"), QStringLiteral("quay"));
    EXPECT_EQ(project.shot_text(other, "location"), QStringLiteral("harbour"));
}

TEST(ShotDetailsHandler, AContainerThatIsGoneGetsNothingAndErrorsStayPlainText)
{
    Project project;
    project.add_shot(QStringLiteral("One"), 1);
    // Allocated on the heap because the test deletes it by hand while the handler made from it is
    // still in use.
    auto* container = new QStackedWidget;
    const shots::ShotDetailsDisplay show =
        shots::create_shot_details_handler(project.path(), nullptr, shots::make_detail_container(container));
    delete container;
    core::ConsoleCapture cap;
    show(QStringLiteral("One")); // must not build on the deleted container
    EXPECT_TRUE(cap.contains("Error updating shot details: the detail container is gone"));

    // An error text with markup is shown as it is.
    QStackedWidget shown;
    // Only the count operation is replaced. The others still act on the real widget, which is how
    // the error label can reach it.
    shots::DetailContainer failing = shots::make_detail_container(&shown);
    failing.count = []() -> int { throw std::runtime_error("bad <b>container</b>"); };
    shots::create_shot_details_handler(project.path(), nullptr, failing)(QStringLiteral("One"));
    ASSERT_EQ(shown.count(), 1);
    auto* label = qobject_cast<QLabel*>(shown.widget(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("### Error: bad <b>container</b>"));
    // With QLabel's default automatic format the tags would be taken as rich text and the word
    // drawn in bold; plain text keeps them visible.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(MediaPreviewWidget, ATileThatGoesStopsItsRunningFrameReader)
{
    // An ffmpeg that notes its start, hangs, and notes its end if it is let run that long.
    testing_support::TempProject bin;
    const QString marker = bin.file("started");
    const QString finished = bin.file("finished");
    // The redirection ": >" creates an empty file within the shell itself, and sleep is called by
    // its full path, so the script does not depend on the search path that is set below.
    bin.write("ffmpeg", QString("#!/bin/sh\n: > '" + marker + "'\n/bin/sleep 20\n: > '" + finished + "'\n").toUtf8());
    QFile::setPermissions(bin.file("ffmpeg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const testing_support::ProgramSearchPath search_path(bin.path());

    Project project;
    project.dir().write("media/1/video_01.mp4", "not a video, so OpenCV gives no frame");
    // Declared outside the block, so the manager outlives the tabs that hold a pointer to it.
    shots::ShotDetailsManager manager(project.path());
    {
        // The end of this block destroys the tabs, and the tile with them, while the script
        // sleeps. Waiting for the marker first makes sure that a tool is really running at that
        // moment; otherwise the check at the end would pass without having tested a stop.
        shots::MediaTabWidget tabs({take_record("v", "final_video", "media/1/video_01.mp4")}, "S", project.path(),
                                   &manager);
        EXPECT_TRUE(testing_support::wait_until([&] { return QFile::exists(marker); },
                                                details_testing::LOWERED_PREVIEW_WAIT_MS));
    }
    // The frame reads run on the background pool: once it is idle, a tool that was waited for has
    // noted its end; one that was stopped never does. Counted, not timed, so load cannot break it.
    EXPECT_TRUE(core::background_pool()->waitForDone(details_testing::LOWERED_PREVIEW_WAIT_MS));
    // The script sleeps for 20 seconds and the pool is given up to 240, so a tool that was left to
    // run would have written this file before the pool went idle.
    EXPECT_FALSE(QFile::exists(finished)) << "the tool was waited for, not stopped";
}
