/*
 * Checks the HTML text that describes one row of the routing tree, and that a double click shows
 * it in a message box. Most tests build a node, either by hand or through the matrix's own
 * category builders, and compare the text as a whole or just its information list. The type stored
 * in a node's data decides which fields that list has. The last test goes through a real page,
 * where rows without a node must open nothing.
 */
#include "health/routing/LightweightRoutingMatrix.h"
#include "health/routing/item_details.h"

#include "tests/health/routing/routing_fixture.h"
#include "tests/support/DialogRecorder.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using health::LightweightRoutingMatrix;
using health::List;
using health::Record;
using health::RoutingItem;
using health::RoutingNode;
using health::RoutingStatus;
using health::Value;
using namespace routing_testing;

namespace
{

// Also serves as the search mark for information below, so it has to match the produced markup to
// the letter.
const QString INFO_OPEN =
    QStringLiteral("<div style='margin-bottom: 10px;'><b>Information:</b></div><ul style='margin-left: 20px;'>");

QString heading(const char* icon, const char* name, const char* kind, const char* status)
{
    // The single arg call with four texts replaces all places in one pass, so a percent sign with
    // a digit in a name would not be taken for another place. Nothing is escaped here, so callers
    // pass names without markup characters.
    return QStringLiteral("<h3 style='margin-bottom: 10px;'>%1 %2</h3>"
                          "<div style='margin-bottom: 15px;'><b>Type:</b> %3</div>"
                          "<div style='margin-bottom: 15px;'><b>Status:</b> %4</div>")
        .arg(QString::fromUtf8(icon), QString::fromUtf8(name), QLatin1String(kind), QLatin1String(status));
}

RoutingItem node_with(const QString& type, Record data)
{
    // The name does not matter to the callers, which look only at parts of the text that come from
    // the data.
    RoutingItem item(QStringLiteral("n"), type);
    item.data = std::move(data);
    return item;
}

// The "Information" list items of a details text.
QString information(const QString& text)
{
    // A text without the block gives "(none)", while a block without items gives an empty text, so
    // tests can tell the two apart.
    const qsizetype start = text.indexOf(INFO_OPEN);
    if (start < 0) {
        return QStringLiteral("(none)");
    }
    const qsizetype end = text.indexOf(QStringLiteral("</ul>"), start + INFO_OPEN.size());
    return text.mid(start + INFO_OPEN.size(), end - start - INFO_OPEN.size());
}

} // namespace

TEST(ItemDetails, TheRootShowsItsHeadingKindAndStatusOnly)
{
    const RoutingItem root(QStringLiteral("shots.db"), QStringLiteral("database"));
    // Compared as a whole, which proves that a node without data gets neither a summary nor an
    // information block.
    EXPECT_EQ(health::item_details_text(root), heading("ℹ️", "shots.db", "database", "Info"));
}

TEST(ItemDetails, CategoriesListTheirRecordWithoutTheirEntriesAndCountTheirLists)
{
    const Value result = make_result({});
    const RoutingNode shots = LightweightRoutingMatrix::create_shots_category(result);
    const QString text = health::item_details_text(*shots);
    EXPECT_TRUE(text.startsWith(
        heading("✅", "🎬 shots (0 total)", "category", "Healthy") +
        QStringLiteral("<div style='margin-bottom: 15px;'><b>Summary:</b> 0 healthy | 0 missing</div>")));
    // The entries themselves are left out of the list, and only the counts of the category remain.
    EXPECT_EQ(information(text),
              QStringLiteral("<li><b>total:</b> 0</li><li><b>valid:</b> 0</li><li><b>missing:</b> 0</li>"));
    const RoutingNode assets = LightweightRoutingMatrix::create_assets_category(record_entry(result, "assets"));
    // A list value is shown by its length and not by its content. Only the end is compared, since
    // the other fields do not matter here.
    EXPECT_TRUE(information(health::item_details_text(*assets))
                    .endsWith(QStringLiteral("<li><b>empty_folders:</b> 0 items</li>")));
    // Three empty records are enough, because only their number is shown.
    const Value folders(List{Value(Record{}), Value(Record{}), Value(Record{})});
    const RoutingNode orphaned_folders = LightweightRoutingMatrix::create_orphaned_asset_folders_category(folders);
    EXPECT_EQ(information(health::item_details_text(*orphaned_folders)),
              QStringLiteral("<li><b>folders:</b> 3 items</li>"));
    const RoutingNode orphaned = LightweightRoutingMatrix::create_orphaned_category(
        Value(List{Value(Record{{QStringLiteral("file_path"), "media\\12\\a.png"},
                                {QStringLiteral("size"), 0},
                                {QStringLiteral("created"), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))}})}));
    // Empty and not "(none)": the block is there, but the category has nothing besides its entries
    // to list.
    EXPECT_EQ(information(health::item_details_text(*orphaned)), QString());
    // The file's row lies two levels down, below a group row inside the category. Its record is
    // printed in one piece, so the backslashes of the path appear doubled. The entities in the
    // expected text are turned into plain single quotes, because the details leave those
    // unescaped.
    EXPECT_EQ(information(health::item_details_text(*orphaned->children[0]->children[0])),
              QStringLiteral("<li><b>file_info:</b> {&#x27;file_path&#x27;: &#x27;media\\\\12\\\\a.png&#x27;, "
                             "&#x27;size&#x27;: 0, &#x27;created&#x27;: &#x27;2025-01-02 03:04:05&#x27;}</li>")
                  .replace(QStringLiteral("&#x27;"), QStringLiteral("'")));
}

TEST(ItemDetails, ShotTakeAndAssetRowsShowTheirItemsFieldsWithDefaults)
{
    const struct
    {
        const char* name;
        const char* kind;
        // What is absent here decides the defaults. Most fields fall back to "Unknown" and the two
        // existence flags to "No", while an absent folder or file path drops its line altogether.
        // A file path that is present without a value keeps its line and reads "None", which is
        // how a NULL from the database shows.
        Record connection;
        // The complete list in its fixed order, so an additional or misplaced line fails the case
        // as well.
        QString expected;
    } cases[] = {
        {"shot without folder", "shot_details",
         Record{{QStringLiteral("shot_name"), "Intro"},
                {QStringLiteral("shot_id"), 12},
                {QStringLiteral("status"), "valid"}},
         "<li><b>Shot Name:</b> Intro</li><li><b>Shot ID:</b> 12</li><li><b>Status:</b> valid</li>"},
        {"shot with folder", "shot_details", Record{{QStringLiteral("folder_path"), "/p/media/12"}},
         "<li><b>Shot Name:</b> Unknown</li><li><b>Shot ID:</b> Unknown</li><li><b>Status:</b> Unknown</li>"
         "<li><b>Folder Path:</b> /p/media/12</li>"},
        {"take", "take_details",
         Record{{QStringLiteral("take_id"), "t1"},
                {QStringLiteral("shot_name"), "Intro"},
                {QStringLiteral("shot_id"), 12},
                {QStringLiteral("file_path"), "media/12/a.png"}},
         "<li><b>Take ID:</b> t1</li><li><b>Shot:</b> Intro (12)</li><li><b>Take Type:</b> Unknown</li>"
         "<li><b>Status:</b> Unknown</li><li><b>File Path:</b> media/12/a.png</li>"},
        {"asset with a NULL path", "asset_details",
         Record{{QStringLiteral("asset_name"), "Hero"},
                {QStringLiteral("file_path"), Value()},
                {QStringLiteral("folder_exists"), true},
                {QStringLiteral("file_exists"), false}},
         "<li><b>Asset Name:</b> Hero</li><li><b>Asset Type:</b> Unknown</li><li><b>Status:</b> Unknown</li>"
         "<li><b>Folder Exists:</b> Yes</li><li><b>File Exists:</b> No</li><li><b>File Path:</b> None</li>"},
        {"asset without a path", "asset_details", Record{},
         "<li><b>Asset Name:</b> Unknown</li><li><b>Asset Type:</b> Unknown</li><li><b>Status:</b> Unknown</li>"
         "<li><b>Folder Exists:</b> No</li><li><b>File Exists:</b> No</li>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The item's own type is "shot" in all cases, takes and assets included, so the layout
        // must come from the type in the data.
        const RoutingItem item =
            node_with(QStringLiteral("shot"),
                      Record{{QStringLiteral("type"), c.kind}, {QStringLiteral("connection"), c.connection}});
        EXPECT_EQ(information(health::item_details_text(item)), c.expected);
    }
}

TEST(ItemDetails, EmptyFolderRecordsListUpToTenFoldersAndEndWithTheNote)
{
    // Makes n records numbered from 0, so twelve folders are F0 to F11.
    const auto folders = [](int n) {
        List list;
        for (int i = 0; i < n; ++i) {
            list.push_back(Value(Record{{QStringLiteral("folder_path"), QStringLiteral("characters/F%1").arg(i)}}));
        }
        return Value(list);
    };
    const QString note =
        QStringLiteral("Empty folders under characters/, locations/, and other/ are normal and expected. "
                       "These folders are created when you define assets in the database but haven't "
                       "added media files yet. They will be populated when you add asset media files.");
    const struct
    {
        const char* name;
        Record data;
        // With twelve folders, F0 to F9 are listed and the remaining two become "(and 2 more...)",
        // so F10 must not appear. Exactly ten are listed in full without such a line. Without any
        // folder the whole "Folders" part is left out, and the count still says 0.
        QStringList present;
        // Guards the limit from the other side: a text that listed too much would still pass the
        // checks for present parts.
        QStringList absent;
    } cases[] = {
        {"twelve under characters",
         Record{{QStringLiteral("type"), "empty_folders"},
                {QStringLiteral("parent_dir"), "characters"},
                {QStringLiteral("folders"), folders(12)}},
         {"<li><b>Location:</b> Characters directory</li>",
          "These are empty folders under the 'characters' asset directory", "<li><b>Count:</b> 12 empty folders</li>",
          "📁 characters/F9</li>", "(and 2 more...)"},
         {"📁 characters/F10"}},
        {"ten at the root",
         Record{{QStringLiteral("type"), "empty_folders"},
                {QStringLiteral("parent_dir"), "root"},
                {QStringLiteral("folders"), folders(10)}},
         {"<li><b>Location:</b> Root-level folders (directly under media/)</li>",
          "These are empty folders at the root of your media directory", "📁 characters/F9</li>"},
         {"more..."}},
        {"the category record",
         Record{{QStringLiteral("type"), "empty_folders"}, {QStringLiteral("folders"), folders(0)}},
         {"<li><b>Location:</b> Unknown directory</li>", "<li><b>Count:</b> 0 empty folders</li>"},
         {"<b>Folders:</b>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The location comes from parent_dir and not from the folder paths: the second case says
        // "root" although its paths begin with characters/, and the third has no parent_dir and
        // reads "Unknown directory".
        const QString text = health::item_details_text(node_with(QStringLiteral("subcategory"), c.data));
        for (const QString& part : c.present) {
            EXPECT_TRUE(text.contains(part)) << part.toStdString();
        }
        for (const QString& part : c.absent) {
            EXPECT_FALSE(text.contains(part)) << part.toStdString();
        }
        // The note closes the text in all three cases, even when there is no folder to list.
        EXPECT_TRUE(text.endsWith(note + QStringLiteral("</div>")));
    }
}

TEST(ItemDetails, ValuesAreEscapedAfterTheyAreFormed)
{
    // Markup characters are placed in the name, the summary text and the data, since each of them
    // reaches the HTML by its own way.
    RoutingItem item(QStringLiteral("📄 <b>a&b</b>.png"), QStringLiteral("orphaned_file"), RoutingStatus::ERROR,
                     {QStringLiteral("Path: /p/<x>")});
    item.data = Record{{QStringLiteral("type"), "orphaned_file_details"},
                       {QStringLiteral("file_info"), Record{{QStringLiteral("file_path"), "it's <a>"}}}};
    const QString text = health::item_details_text(item);
    EXPECT_TRUE(text.contains(QStringLiteral("❌ 📄 &lt;b&gt;a&amp;b&lt;/b&gt;.png</h3>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Summary:</b> Path: /p/&lt;x&gt;</div>")));
    // The printed form first puts a backslash before the quote in "it's <a>", and the angle
    // brackets then become entities. The single quotes around key and value come through
    // unchanged.
    EXPECT_TRUE(text.contains(QStringLiteral("<li><b>file_info:</b> {'file_path': 'it\\'s &lt;a&gt;'}</li>")))
        << text.toStdString();
}

TEST(ItemDetails, ADoubleClickedRowOfANodeOpensTheBoxWhicheverColumnAndOtherRowsNothing)
{
    const auto page = page_with(make_result({}));
    QTreeWidgetItem* root = root_row(*page);
    // Has to be in place before the double click, so that the message box is recorded.
    testing_support::DialogRecorder dialogs;
    // Column 2 stands for a click away from the name: the row alone decides what is shown.
    page->on_item_double_clicked(root, 2);
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().kind, testing_support::DialogRequest::Kind::MessageBox);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Item Details"));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::NoIcon);
    EXPECT_EQ(dialogs.last().text, heading("ℹ️", "shots.db", "database", "Info"));
    EXPECT_EQ(dialogs.last().buttons, QStringList{"OK"});
    // Starts a new run, during which a placeholder row without a node stands in the tree. The row
    // is therefore fetched again below, and the earlier root pointer is not used any more.
    page->refresh_button()->click();
    page->on_item_double_clicked(page->tree_widget()->topLevelItem(0), 0); // the placeholder row
    // Still the one box from before, so the placeholder row opened nothing.
    EXPECT_EQ(dialogs.count(), 1u);
    // Lets the run started by the click come to its end before the page is destroyed.
    EXPECT_TRUE(wait_for_run(*page));
}
