/*
 * Drives the Assets page as a user would, by clicking its buttons and typing in its search field,
 * and reads the result back from its grid, labels and open dialogs. The page loads in its
 * constructor, so rows and files must be in place before it is built. Searching and paging reload
 * at once, whereas a refresh reloads after REFRESH_DELAY; tests that wait for one first set that
 * delay to zero and then run the event loop by hand. Modal dialogs are answered by a
 * DialogRecorder, which must exist before the call that opens them.
 */
#include "asset_library/gallery/AddAssetDialog.h"
#include "asset_library/gallery/AssetCardWidget.h"
#include "asset_library/gallery/AssetsPage.h"
#include "core/base/console.h"
#include "tests/asset_library/gallery/asset_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"
#include "viewers/image/FloatingImageViewer.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/shared/viewer_openers.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

using asset_library::AssetCardWidget;
using asset_library::AssetsPage;
using testing_support::DialogRecorder;
using testing_support::wait_until;

namespace
{

// The cards of the grid in grid order: "<name>/<type>@<row>,<column>".
QStringList cards_of(const AssetsPage& page)
{
    QStringList out;
    QGridLayout* grid = page.grid_layout();
    for (int i = 0; i < grid->count(); ++i) {
        // The grid also holds plain labels, such as the one for an empty table; the cast gives
        // null for those and they are skipped.
        if (auto* card = qobject_cast<AssetCardWidget*>(grid->itemAt(i)->widget())) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            out << QStringLiteral("%1/%2@%3,%4").arg(card->asset_name(), card->asset_type()).arg(row).arg(column);
        }
    }
    return out;
}

QString grid_label(const AssetsPage& page)
{
    QGridLayout* grid = page.grid_layout();
    for (int i = 0; i < grid->count(); ++i) {
        // Returns the first label in the grid, or an empty string when the grid holds none, so a
        // comparison with a text fails cleanly instead of crashing.
        if (auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget())) {
            return label->text();
        }
    }
    return QString();
}

QString status(const AssetsPage& page)
{
    return page.search_status_label()->text();
}

struct PagingState
{
    // Whether each button is enabled, in the order they are compared in expect_paging; the
    // initialisers below rely on this order.
    bool first, prev, next, last;
    QString info;
};

void expect_paging(const AssetsPage& page, const PagingState& expected)
{
    EXPECT_EQ(page.first_button()->isEnabled(), expected.first);
    EXPECT_EQ(page.prev_button()->isEnabled(), expected.prev);
    EXPECT_EQ(page.next_button()->isEnabled(), expected.next);
    EXPECT_EQ(page.last_button()->isEnabled(), expected.last);
    EXPECT_EQ(page.page_info_label()->text(), expected.info);
}

// A refresh's reload, waited for without its 10 ms.
void wait_for_refresh()
{
    // Works only while REFRESH_DELAY is overridden with zero, because processEvents does not wait
    // for a timer that is not yet due. The second pass runs what the first one queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(AssetsPage, AnEmptyTableShowsItsLabelAndAZeroCount)
{
    AssetProject p;
    AssetsPage page(p.path());
    EXPECT_FALSE(page.offers(ui::PageAbility::RefreshData));
    EXPECT_FALSE(page.offers(ui::PageAbility::UpdateSectionFilter));
    EXPECT_EQ(page.total_assets(), 0);
    EXPECT_EQ(grid_label(page), "No assets found in database");
    EXPECT_EQ(status(page), "Showing 0 assets");
    // With no assets the page number stays 1 although there are 0 pages. The range starts at 1 and
    // ends at the total, hence 1-0.
    expect_paging(page, {false, false, false, false, "Page 1 of 0 (1-0 of 0 assets)"});
}

TEST(AssetsPage, CardsComeCharactersFirstThenLocationsThenTheRestInColumns)
{
    AssetProject p;
    p.add("Zed", "character");
    p.add("Alpha", "location");
    p.add("Bob", "character");
    p.add("alice", "character");
    p.add("Crate", "other");
    p.add("Bob", "other"); // same name, other type: its own card, counted once
    // Never shown, the grid counts with 1200 pixels: 4 columns.
    AssetsPage page(p.path());
    // Within a type, capitals sort before small letters, which puts alice after Zed. The fifth
    // card, at index 4, starts row 1 because there are 4 columns.
    EXPECT_EQ(cards_of(page), QStringList({"Bob/character@0,0", "Zed/character@0,1", "alice/character@0,2",
                                           "Alpha/location@0,3", "Bob/other@1,0", "Crate/other@1,1"}));
    EXPECT_EQ(status(page), "Showing 6 assets");
    EXPECT_EQ(page.total_assets(), 6);
    // The columns in use share the width equally; those beyond them must have stretch 0, or they
    // would take up space while empty.
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(page.grid_layout()->columnStretch(column), column < 4 ? 1 : 0);
    }
}

TEST(AssetsPage, PagesOf50AreReachedWithTheFivePagingControls)
{
    AssetProject p;
    p.add_many(120);
    AssetsPage page(p.path());
    // On the first page the two backward buttons are off, and on the last page the two forward
    // ones.
    expect_paging(page, {false, false, true, true, "Page 1 of 3 (1-50 of 120 assets)"});
    EXPECT_EQ(page.page_input()->maximum(), 3);

    page.next_button()->click();
    expect_paging(page, {true, true, true, true, "Page 2 of 3 (51-100 of 120 assets)"});
    // Page 2 skips 50 assets. The numbers in the names are padded to three digits, so the order by
    // name is also the order by number and Asset051 comes first.
    EXPECT_EQ(cards_of(page).value(0), "Asset051/other@0,0");
    page.last_button()->click();
    expect_paging(page, {true, true, false, false, "Page 3 of 3 (101-120 of 120 assets)"});
    EXPECT_EQ(status(page), "Showing 20 assets");
    page.prev_button()->click();
    EXPECT_EQ(page.current_page(), 2);
    // Setting the number alone loads nothing here; the Go button is what takes the value over.
    page.page_input()->setValue(1);
    page.go_button()->click();
    EXPECT_EQ(page.current_page(), 1);
    EXPECT_EQ(page.page_input()->value(), 1);

    page.go_to_page(4); // outside the count: nothing happens
    page.go_to_page(0);
    EXPECT_EQ(page.current_page(), 1);
}

TEST(AssetsPage, TheSearchFiltersByNameAndPagingKeepsTheSearch)
{
    AssetProject p;
    p.add_many(60, "Tree");
    p.add_many(30, "Rock");
    AssetsPage page(p.path());
    // Setting the text filters at once, with no event loop in between. The match ignores letter
    // case: tree0 finds Tree001 to Tree060, which is all 60 of them, and none of the Rock assets.
    page.search_input()->setText("tree0");
    EXPECT_EQ(status(page), "Showing 50 assets matching 'tree0'");
    EXPECT_EQ(page.total_assets(), 60);
    page.next_button()->click();
    // The status counts the cards on this page, 60 - 50 = 10, while total_assets() counts the
    // matches on all pages.
    EXPECT_EQ(status(page), "Showing 10 assets matching 'tree0'");
    EXPECT_EQ(page.page_info_label()->text(), "Page 2 of 2 (51-60 of 60 assets)");
    EXPECT_EQ(page.search_input()->text(), "tree0");

    page.search_input()->setText("zzz");
    EXPECT_EQ(grid_label(page), "No assets found in database");
    EXPECT_EQ(status(page), "Showing 0 assets matching 'zzz'");
}

TEST(AssetsPage, ARefreshEmptiesTheSearchAndShowsPage1OfEveryAsset)
{
    // Must come before the click, since the refresh takes its delay from this value; the override
    // ends with the test.
    core::ScopedDelay quick(asset_library::REFRESH_DELAY, std::chrono::milliseconds(0));
    AssetProject p;
    p.add_many(120);
    AssetsPage page(p.path());
    page.last_button()->click();
    // Leaves both a page and a search behind, so that the refresh has two things to reset.
    page.search_input()->setText("Asset1");
    page.refresh_button()->click();
    // The field is emptied in the click itself, before the delayed reload has run.
    EXPECT_TRUE(page.search_input()->text().isEmpty());
    wait_for_refresh();
    EXPECT_EQ(page.current_page(), 1);
    EXPECT_EQ(status(page), "Showing 50 assets");
    EXPECT_EQ(page.page_info_label()->text(), "Page 1 of 3 (1-50 of 120 assets)");
}

TEST(AssetsPage, AFailedLoadSaysSoAndLeavesThePagingAsItWas)
{
    testing_support::TempProject bare;
    bare.make_layout();
    core::ConsoleCapture console;
    // The constructor does the first load, so the capture above has to exist already to catch the
    // message. The project has its folders but no database file.
    AssetsPage page(bare.path());
    EXPECT_EQ(status(page), "Error loading assets");
    EXPECT_TRUE(console.contains("Error loading assets data: "));
    EXPECT_TRUE(page.page_info_label()->text().isEmpty());
    // The paging widgets keep the state they were built with: no info text, an enabled button and
    // 99, which is the usual maximum of a QSpinBox.
    EXPECT_TRUE(page.next_button()->isEnabled());
    EXPECT_EQ(page.page_input()->maximum(), 99);
    page.next_button()->click(); // the bound of the last count lets nothing through
    EXPECT_EQ(page.current_page(), 1);
    EXPECT_FALSE(bare.exists("data/shots.db"));
}

// ---- new assets ----

namespace
{

// Answers the add-asset dialog with a name, a type and a chosen file (or none), then Save.
std::function<int(QDialog&)> fill_add_dialog(const QString& name, const QString& type,
                                             const std::optional<QString>& file = std::nullopt, bool save = true)
{
    // Everything is captured by value because the answer runs later, when the dialog opens, and by
    // then the arguments of this function are gone.
    return [=](QDialog& dialog) {
        // The cast to a reference throws std::bad_cast when some other dialog opens, so an
        // unexpected one cannot be filled in unnoticed.
        auto& add = dynamic_cast<asset_library::AddAssetDialog&>(dialog);
        EXPECT_EQ(add.windowTitle(), "Add New Asset");
        EXPECT_EQ(add.file_path_label()->text(), "No file selected");
        add.name_input()->setText(name);
        add.type_combo()->setCurrentText(type);
        if (file) {
            add.file_path_label()->setText(*file);
        }
        // The returned code stands for the button that ended the dialog, so Save itself is not
        // clicked.
        return save ? QDialog::Accepted : QDialog::Rejected;
    };
}

} // namespace

TEST(AssetsPage, ANewAssetIsCreatedAnnouncedAndListed)
{
    core::ScopedDelay quick(asset_library::REFRESH_DELAY, std::chrono::milliseconds(0));
    AssetProject p;
    testing_support::write_png(p.dir.file("pics/hero.png"));
    AssetsPage page(p.path());
    // A search that the new asset does not match; if it survived the refresh, the new card would
    // be missing from the grid below.
    page.search_input()->setText("x");
    DialogRecorder dialogs;
    dialogs.answer_dialog(fill_add_dialog("Hero_A", "character", p.dir.file("pics/hero.png")));
    page.add_asset_button()->click();
    // One request is the add dialog and the other is the message box after it. The assertion also
    // guards the index access that follows.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.requests()[0].dialog_class, "asset_library::AddAssetDialog");
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.last().title, "Success");
    EXPECT_EQ(dialogs.last().text, "Asset \"Hero_A\" created successfully!");
    wait_for_refresh();
    EXPECT_TRUE(page.search_input()->text().isEmpty());
    EXPECT_EQ(cards_of(page), QStringList({"Hero_A/character@0,0"}));
    // The chosen hero.png takes the name of the asset and keeps its extension, and the row stores
    // the path relative to the project.
    EXPECT_EQ(testing_support::scalar(p.dir.file("data/shots.db"), "SELECT file_path FROM assets"),
              "media/characters/Hero_A/Hero_A.png");
}

TEST(AssetsPage, RefusedOrCancelledAssetsWriteNothing)
{
    AssetProject p;
    // A folder without any row is enough to refuse the name, so the check looks at the disk and
    // not just at the table.
    p.dir.mkdir("media/other/Taken");
    AssetsPage page(p.path());
    const struct
    {
        std::function<int(QDialog&)> answer;
        const char* title; // nullptr: no box
        const char* text;
    } cases[] = {
        {fill_add_dialog("with space", "character"), "Invalid Asset Name",
         "Invalid asset name. Use only letters, numbers, underscores, and hyphens."},
        {fill_add_dialog("", "character"), "Invalid Asset Name",
         "Invalid asset name. Use only letters, numbers, underscores, and hyphens."},
        {fill_add_dialog("Taken", "other"), "Asset Already Exists",
         "An asset folder named 'Taken' already exists.\nUse 'View Media' to add files to this existing asset,\n"
         "or choose a different name for a new asset."},
        {fill_add_dialog("Fine", "other", std::nullopt, false), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title ? c.title : "cancel");
        // A new recorder for each case starts the count at zero again: 2 means the dialog and a
        // warning, 1 means the dialog alone.
        DialogRecorder dialogs;
        dialogs.answer_dialog(c.answer);
        page.show_add_asset_dialog();
        if (c.title) {
            ASSERT_EQ(dialogs.count(), 2u);
            EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
            EXPECT_EQ(dialogs.last().title, c.title);
            EXPECT_EQ(dialogs.last().text, c.text);
        } else {
            EXPECT_EQ(dialogs.count(), 1u);
        }
    }
    EXPECT_EQ(testing_support::scalar(p.dir.file("data/shots.db"), "SELECT COUNT(*) FROM assets"), "0");
    EXPECT_FALSE(p.dir.exists("media/other/Fine"));
}

TEST(AssetsPage, AFailedCreationIsAnErrorBoxAndRequestsNoRefresh)
{
    AssetProject p;
    AssetsPage page(p.path());
    QSignalSpy refresh(&page, &AssetsPage::refresh_requested);
    DialogRecorder dialogs;
    core::ConsoleCapture console;
    // Called directly, past the add dialog, so the error box is the only request to be counted.
    // The source file does not exist, which makes the copy fail.
    page.save_new_asset("Ghost", "character", p.dir.file("missing.png"));
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.last().title, "Error");
    EXPECT_TRUE(dialogs.last().text.startsWith("Error saving new asset: "));
    EXPECT_TRUE(console.contains("Error saving new asset: "));
    EXPECT_EQ(refresh.count(), 0);
    // The folder of the asset must not stay behind, or a second try under the same name would be
    // refused as already existing.
    EXPECT_FALSE(p.dir.exists("media/characters/Ghost"));
}

// ---- the media dialog ----

TEST(AssetsPage, TheMediaDialogOfAnAssetOpensModelessAndItsEndReloadsTheGrid)
{
    core::ScopedDelay quick(asset_library::REFRESH_DELAY, std::chrono::milliseconds(0));
    AssetProject p;
    p.add("Crate", "other");
    // Declared before the page because the factory holds a reference to it.
    QStringList built;
    asset_library::MediaDialogFactory factory =
        [&built](const QString& name, const QString& type, const QString& folder,
                 const asset_library::AssetPageActions& actions, QWidget* parent) {
            built << name + "|" + type + "|" + folder;
            EXPECT_TRUE(actions.refresh_assets && actions.view_image && actions.view_3d_model);
            // The dialog is given the page as its parent; the page shows it and keeps it in
            // open_modals().
            return new QDialog(parent);
        };
    AssetsPage page(p.path(), factory);
    ASSERT_EQ(cards_of(page).size(), 1);
    // Opens the dialog once through the card's button and once by a direct call. Both must reach
    // the factory with the same three values, and the second does not replace the first.
    qobject_cast<AssetCardWidget*>(page.grid_layout()->itemAt(0)->widget())->view_button()->click();
    page.show_media_viewer("Crate", "other");
    EXPECT_EQ(built, QStringList(2, "Crate|other|" + p.dir.file("media/other/Crate")));
    const QList<QDialog*> open = page.open_modals();
    ASSERT_EQ(open.size(), 2);
    EXPECT_TRUE(open[0]->isVisible());
    EXPECT_EQ(open[0]->windowModality(), Qt::NonModal);
    EXPECT_EQ(open[0]->parent(), &page);

    page.search_input()->setText("zzz");
    // A QPointer turns null when its object is destroyed, so the end of the dialog can be checked
    // without touching freed memory.
    QPointer<QDialog> first = open[0];
    // Even a rejected dialog triggers the reload, since files may have changed while it was open.
    first->reject();
    wait_for_refresh();
    EXPECT_TRUE(page.search_input()->text().isEmpty());
    EXPECT_EQ(cards_of(page).size(), 1);
    EXPECT_EQ(page.open_modals(), QList<QDialog*>({open[1]}));
    // Deferred deletions are not handled by the processEvents calls above when no event loop is
    // running, so they are sent here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(AssetsPage, AMissingFolderOrDialogIsReportedAndOpensNothing)
{
    AssetProject p;
    AssetsPage page(p.path());
    {
        DialogRecorder dialogs;
        page.show_media_viewer("Gone", "location");
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().title, "Asset Not Found");
        EXPECT_EQ(dialogs.last().text, "Asset folder not found for 'Gone' at:\n" + p.dir.file("media/locations/Gone"));
    }
    {
        // A name from the database that would lead out of the media folder is not followed.
        DialogRecorder dialogs;
        // From media/other this name leads to data/x in the project. The folder is made so that
        // the refusal cannot come from its absence.
        p.dir.mkdir("data/x");
        page.show_media_viewer("../../data/x", "other");
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().title, "Asset Not Found");
    }
    {
        p.dir.mkdir("media/other/Crate");
        DialogRecorder dialogs;
        // This folder exists, so the call gets past the folder check and fails only because the
        // page was built without a dialog factory.
        page.show_media_viewer("Crate", "other");
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.last().title, "Error");
        EXPECT_EQ(dialogs.last().text, "Error showing media viewer: the asset media dialog is not part of this build");
    }
    EXPECT_TRUE(page.open_modals().isEmpty());
}

TEST(AssetsPage, TheFactoryBuildsAPageWithoutAParent)
{
    AssetProject p;
    // Without a parent no other widget deletes the page, so the caller has to own it.
    std::unique_ptr<QWidget> page(asset_library::create_assets_page(p.path()));
    ASSERT_NE(qobject_cast<AssetsPage*>(page.get()), nullptr);
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(qobject_cast<AssetsPage*>(page.get())->get_project_path(), p.path());
}

// ---- the floating viewers ----

TEST(AssetsPage, OnlyOneOfTheTwoFloatingViewersIsOpenAfterARequest)
{
    AssetProject p;
    p.add("Hero", "character", "hero.png");
    p.dir.write("media/other/Chair/chair.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The viewers are passed in as openers; the empty second argument means no media dialog, which
    // this test does not need.
    AssetsPage page(p.path(), {}, nullptr, viewers::floating_viewers());
    const QString image = p.dir.file("media/characters/Hero/hero.png");
    const QString model = p.dir.file("media/other/Chair/chair.obj");

    page.view_image_in_floating_viewer(image);
    EXPECT_TRUE(viewers::FloatingImageViewer::is_open());
    page.view_3d_model_in_floating_viewer(model);
    EXPECT_FALSE(viewers::FloatingImageViewer::is_open());
    ASSERT_TRUE(viewers::Floating3DViewer::is_open());
    viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
    EXPECT_EQ(viewer->project_path(), p.path());
    // The model path is waited for because it need not be set yet when the opening call returns.
    ASSERT_TRUE(wait_until([viewer, &model] { return viewer->current_model_path() == model; }));

    // A second model goes into the same window.
    page.view_3d_model_in_floating_viewer(model);
    EXPECT_EQ(viewers::Floating3DViewer::get_instance(), viewer);

    page.view_image_in_floating_viewer(image);
    EXPECT_FALSE(viewers::Floating3DViewer::is_open());
    EXPECT_TRUE(viewers::FloatingImageViewer::is_open());
    // Whether a viewer is open is kept per class and not per page, so it would outlast this test.
    // Closing it and sending the deferred deletions leaves the next test without a window.
    viewers::FloatingImageViewer::close_viewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
