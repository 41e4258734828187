/*
 * Checks the nodes that LightweightRoutingMatrix makes from an analysis result. Some tests load a
 * whole page and read its rows; the others pass hand-made sections straight to the static create
 * functions and read the name, status, details, data and children of the returned node. The status
 * follows from the counts in the input, and the details spell those counts out. The order of
 * categories, groups and data keys is compared as well, so reordering them makes these tests fail.
 */
#include "health/routing/LightweightRoutingMatrix.h"

#include "tests/health/routing/routing_fixture.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using health::LightweightRoutingMatrix;
using health::List;
using health::Record;
using health::RoutingNode;
using health::RoutingStatus;
using health::Value;
using namespace routing_testing;

namespace
{

Value with(std::initializer_list<Record::Entry> entries)
{
    return Value(Record(entries));
}

// The two optional counts are stored only when they are given, because an absent key and a zero
// are different inputs. section(0, 0, 0, 0) holds an orphaned_count of 0, while section(0, 0, 0)
// has no such key. There is no connections list either, so the category functions have to cope
// without one.
Value section(qint64 total, qint64 valid, qint64 missing, std::optional<qint64> orphaned = std::nullopt,
              std::optional<qint64> shots_with_orphaned_files = std::nullopt)
{
    Record record{{QStringLiteral("total_count"), total},
                  {QStringLiteral("valid_count"), valid},
                  {QStringLiteral("missing_count"), missing}};
    if (orphaned) {
        record.set(QStringLiteral("orphaned_count"), *orphaned);
    }
    if (shots_with_orphaned_files) {
        record.set(QStringLiteral("shots_with_orphaned_files"), *shots_with_orphaned_files);
    }
    return Value(record);
}

// An empty Value leaves the "shots" key out, which stands for a result without that section. The
// summary is written in both cases, since create_shots_category cannot do without it.
Value shots_result(const Value& shots, qint64 take_issues)
{
    Record result{{QStringLiteral("summary"), with({{QStringLiteral("take_issues"), take_issues}})}};
    if (!shots.is_none()) {
        result.set(QStringLiteral("shots"), shots);
    }
    return Value(result);
}

} // namespace

TEST(RoutingTree, TheRootHoldsTheCategoriesInTheirOrderAndTheOrphanedFoldersCountAsOrphanedAssets)
{
    ResultParts parts;
    // The page adds the number of folder entries to this count: 2 + 3 = 5. Two entries share the
    // parent "characters" and still count separately. The sum makes the assets category an error
    // although it holds 0 assets.
    parts.assets_orphaned = 2;
    parts.orphaned_asset_folders = {with({{QStringLiteral("parent_dir"), "characters"}}),
                                    with({{QStringLiteral("parent_dir"), "locations"}}),
                                    with({{QStringLiteral("parent_dir"), "characters"}})};
    parts.orphaned_files = {with({{QStringLiteral("file_type"), "image"}})};
    // An empty folder gets no category of its own under the root; the four names expected below do
    // not include one.
    parts.empty_folders = {with({{QStringLiteral("folder_path"), "characters/Hero"}})};
    const auto page = page_with(make_result(parts));
    QTreeWidgetItem* root = root_row(*page);
    ASSERT_TRUE(root);
    EXPECT_EQ(row_texts(root), (QStringList{"ℹ️ shots.db", "Info", ""}));
    EXPECT_FALSE(root->isExpanded());
    // With ShowIndicator, Qt draws the expand arrow whether or not the row has children.
    EXPECT_EQ(root->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(child_names(root),
              (QStringList{"✅ 🎬 shots (0 total)", "❌ 📦 assets (0 total)", "❌ ⚠️ orphaned asset folders (3)",
                           "❌ ⚠️ orphaned files (1)"}));
    // The sum has to reach two places, the node behind the row and the result that the page keeps.
    EXPECT_EQ(health::node_of(root->child(1))->data.get(QStringLiteral("orphaned")), Value(5));
    EXPECT_EQ(health::int_entry(record_entry(page->analysis_results(), QStringLiteral("assets")),
                                QStringLiteral("orphaned_count")),
              5);

    // Without orphaned lists only shots and assets; a section without orphaned_count stays without it.
    Value result = make_result({});
    // make_result writes an orphaned_count for assets even when it is 0, so the section is
    // replaced to get one without the key. The single folder then still has its category, but the
    // assets row stays Info, since there is no count to add it to.
    result.as_record().set(QStringLiteral("assets"), section(0, 0, 0));
    result.as_record().at(QStringLiteral("orphaned_asset_folders")).as_list().push_back(Value(Record{}));
    const auto other = page_with(result);
    EXPECT_EQ(child_names(root_row(*other)), (QStringList{"✅ 🎬 shots (0 total)", "ℹ️ 📦 assets (0 total)",
                                                          "❌ ⚠️ orphaned asset folders (1)"}));
    EXPECT_FALSE(record_entry(result, QStringLiteral("assets")).as_record().contains(QStringLiteral("orphaned_count")));
    const auto plain = page_with(make_result({}));
    EXPECT_EQ(root_row(*plain)->childCount(), 2);
}

TEST(RoutingCategories, TheShotsCategoryIsAnErrorForMissingShotsOrMissingTakes)
{
    // Either count above zero makes the category an error: 2 missing shots, or 3 missing takes
    // while all 12 shots are valid. The part about missing takes appears in the details only when
    // there are some. Without a section the numbers read as 0 and the status is Healthy, unlike
    // the empty takes and assets categories, which are Info.
    const struct
    {
        const char* name;
        Value shots;
        qint64 take_issues;
        const char* title;
        QString status;
        const char* details;
    } cases[] = {
        {"healthy", section(12, 12, 0), 0, "🎬 shots (12 total)", RoutingStatus::HEALTHY, "12 healthy | 0 missing"},
        {"missing takes", section(12, 12, 0), 3, "🎬 shots (12 total)", RoutingStatus::ERROR,
         "12 healthy | 0 missing | 3 missing takes"},
        {"missing shots", section(12, 10, 2), 0, "🎬 shots (12 total)", RoutingStatus::ERROR, "10 healthy | 2 missing"},
        {"no section", Value(), 0, "🎬 shots (0 total)", RoutingStatus::HEALTHY, "0 healthy | 0 missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutingNode node = LightweightRoutingMatrix::create_shots_category(shots_result(c.shots, c.take_issues));
        EXPECT_EQ(node->name, QString::fromUtf8(c.title));
        EXPECT_EQ(node->type, QStringLiteral("category"));
        EXPECT_EQ(node->status, c.status);
        EXPECT_EQ(node->details.join(" | "), QString::fromUtf8(c.details));
        // The keys are compared as a list, so their order counts. The connections entry has to be
        // a list even when the input has none.
        EXPECT_EQ(node->data.keys(), (QStringList{"type", "total", "valid", "missing", "connections"}));
        EXPECT_TRUE(node->data.at(QStringLiteral("connections")).is_list());
        // The function makes the category alone; its shot rows are added when it is opened.
        EXPECT_TRUE(node->children.empty());
    }
    // The case without a shots section passes above, so what raises the exception for an empty
    // record is the missing summary.
    EXPECT_THROW(LightweightRoutingMatrix::create_shots_category(Value(Record{})), std::out_of_range);
}

TEST(RoutingCategories, TheShotsSummaryCountsTheRowsItShowsUnderTheCauseOfTheirErrors)
{
    // One shape serves for shots and takes alike; the shared shot_id is what ties a take to its
    // shot.
    const auto item = [](qint64 id, const char* status) {
        return Value(Record{{QStringLiteral("shot_id"), id}, {QStringLiteral("status"), status}});
    };
    // Twenty shots with their folders and files, one folder with a file too many, and one shot whose
    // folder is sound but whose video is missing: two error rows.
    ResultParts reported;
    // Of 21 shots, number 21 has a file too many and number 5 lacks its video, which leaves 21 - 2
    // = 19 healthy rows. The section made by the fixture says 20 valid and 1 missing, because it
    // counts whatever is not valid as missing. The expected 19 and 0 therefore have to come from
    // the entries and not from those two counts.
    for (qint64 id = 1; id <= 21; ++id) {
        reported.shots.push_back(item(id, id == 21 ? "orphaned_files" : "valid"));
        reported.takes.push_back(item(id, id == 5 ? "missing" : "valid"));
    }
    // This is set by hand because make_result copies the number and does not derive it from the
    // takes.
    reported.take_issues = 1;
    ResultParts without_shot;
    // Entry 99 is a folder that no shot belongs to. It is listed under its own cause and not as a
    // missing folder.
    without_shot.shots = {item(1, "valid"), item(99, "orphaned")};
    without_shot.takes = {item(1, "valid")};
    ResultParts missing_folder;
    // Shot 2 lacks both its folder and its video, so it appears under both causes. The numbers 1,
    // 1 and 1 add up to 3 for 2 rows, which means the parts of the summary need not sum to the row
    // count.
    missing_folder.shots = {item(1, "valid"), item(2, "missing")};
    missing_folder.takes = {item(1, "valid"), item(2, "missing")};
    missing_folder.take_issues = 1;
    ResultParts sound;
    sound.shots = {item(1, "valid"), item(2, "valid")};
    sound.takes = {item(1, "valid"), item(2, "valid")};
    const struct
    {
        const char* name;
        ResultParts parts;
        const char* details;
        qint64 healthy_rows;
        qint64 missing_folders;
    } cases[] = {
        {"a file too many and a missing take", reported,
         "19 healthy | 0 missing | 1 with orphaned files | 1 missing takes", 19, 0},
        {"a folder without a shot", without_shot, "1 healthy | 0 missing | 1 folders without a shot", 1, 0},
        {"a missing folder", missing_folder, "1 healthy | 1 missing | 1 missing takes", 1, 1},
        {"all sound", sound, "2 healthy | 0 missing", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = page_with(make_result(c.parts));
        QTreeWidgetItem* shots = root_row(*page)->child(0);
        const RoutingNode category = health::node_of(shots);
        EXPECT_EQ(category->details.join(" | "), QString::fromUtf8(c.details));
        EXPECT_EQ(category->data.get(QStringLiteral("valid")), Value(c.healthy_rows));
        EXPECT_EQ(category->data.get(QStringLiteral("missing")), Value(c.missing_folders));
        // Opened, the category shows as many healthy rows as its summary says, and errors for the rest.
        shots->setExpanded(true);
        // Every entry gets a row, the folder without a shot included. The test stops here if the
        // number differs, as the count of healthy rows would then mean nothing.
        ASSERT_EQ(shots->childCount(), int(c.parts.shots.size()));
        qint64 healthy = 0;
        for (int i = 0; i < shots->childCount(); ++i) {
            healthy += shots->child(i)->text(1) == QStringLiteral("Healthy") ? 1 : 0;
        }
        EXPECT_EQ(healthy, c.healthy_rows);
        EXPECT_EQ(shots->text(1), healthy == shots->childCount() ? QStringLiteral("Healthy") : QStringLiteral("Error"));
    }
}

TEST(RoutingCategories, TheTakesAndAssetsCategoriesTakeTheFirstMatchingStatus)
{
    // A total of 0 gives Info and not Healthy. One shot with orphaned files is enough for an error
    // even when all 4 takes are valid. An absent shots_with_orphaned_files reads as 0 but is still
    // printed in the details.
    const struct
    {
        const char* name;
        Value section;
        QString status;
        const char* details;
    } takes[] = {
        {"empty", section(0, 0, 0), RoutingStatus::INFO, "0 healthy | 0 missing | 0 shots with orphaned files"},
        {"orphan media", section(4, 4, 0, std::nullopt, 1), RoutingStatus::ERROR,
         "4 healthy | 0 missing | 1 shots with orphaned files"},
        {"healthy", section(4, 4, 0), RoutingStatus::HEALTHY, "4 healthy | 0 missing | 0 shots with orphaned files"},
    };
    for (const auto& c : takes) {
        SCOPED_TRACE(c.name);
        const RoutingNode node = LightweightRoutingMatrix::create_takes_category(c.section);
        EXPECT_EQ(node->status, c.status);
        EXPECT_EQ(node->details.join(" | "), QString::fromUtf8(c.details));
        EXPECT_EQ(node->data.keys(),
                  (QStringList{"type", "total", "valid", "missing", "shots_with_orphaned_files", "connections"}));
    }
    // Only the length of this list matters for the details, so two blank records are enough to get
    // "2 empty folders".
    const Value two_empty = Value(List{Value(Record{}), Value(Record{})});
    Value warned = section(3, 3, 0, 0);
    warned.as_record().set(QStringLiteral("empty_folders"), two_empty);
    Value orphaned_and_empty = section(3, 2, 0, 1);
    orphaned_and_empty.as_record().set(QStringLiteral("empty_folders"), two_empty);
    // Orphans are tested before empty folders: with 1 orphan and 2 empty folders the status is
    // Error, and only without orphans does it drop to Warning. The details list all four numbers
    // in either case, zeros included.
    const struct
    {
        const char* name;
        Value section;
        QString status;
        const char* details;
    } assets[] = {
        {"empty folders", warned, RoutingStatus::WARNING, "3 healthy | 0 missing | 0 orphaned | 2 empty folders"},
        {"orphaned first", orphaned_and_empty, RoutingStatus::ERROR,
         "2 healthy | 0 missing | 1 orphaned | 2 empty folders"},
        {"none", section(0, 0, 0, 0), RoutingStatus::INFO, "0 healthy | 0 missing | 0 orphaned | 0 empty folders"},
        {"healthy", section(2, 2, 0, 0), RoutingStatus::HEALTHY,
         "2 healthy | 0 missing | 0 orphaned | 0 empty folders"},
    };
    for (const auto& c : assets) {
        SCOPED_TRACE(c.name);
        const RoutingNode node = LightweightRoutingMatrix::create_assets_category(c.section);
        EXPECT_EQ(node->name,
                  QStringLiteral("📦 assets (%1 total)").arg(c.section.as_record().at("total_count").to_int()));
        EXPECT_EQ(node->status, c.status);
        EXPECT_EQ(node->details.join(" | "), QString::fromUtf8(c.details));
        EXPECT_EQ(node->data.keys(),
                  (QStringList{"type", "total", "valid", "missing", "orphaned", "empty_folders", "connections"}));
    }
}

TEST(RoutingCategories, OrphanedFilesAreGroupedByTypeInTheOrderOfTheirFirstFile)
{
    // The second file uses backslashes and the fourth has neither a type nor a file_path. The name
    // is the last part of file_path for both kinds of separator, and the path in the details comes
    // from full_path. Whichever of the two is absent shows as Unknown, and a file without a type
    // goes to the "other" group.
    const Value files(List{
        with({{QStringLiteral("file_path"), "media/12/clip.mp4"},
              {QStringLiteral("file_type"), "video"},
              {QStringLiteral("full_path"), "/p/media/12/clip.mp4"}}),
        with({{QStringLiteral("file_path"), "media\\12\\base_03.png"},
              {QStringLiteral("file_type"), "image"},
              {QStringLiteral("full_path"), "/p/media/12/base_03.png"},
              {QStringLiteral("status"), "orphaned_video_png_missing_video"}}),
        with({{QStringLiteral("file_path"), "media/13/b.mp4"}, {QStringLiteral("file_type"), "video"}}),
        with({{QStringLiteral("full_path"), "/p/x"}}),
    });
    const RoutingNode category = LightweightRoutingMatrix::create_orphaned_category(files);
    EXPECT_EQ(category->name, QStringLiteral("⚠️ orphaned files (4)"));
    EXPECT_EQ(category->status, RoutingStatus::ERROR);
    EXPECT_EQ(category->details, QStringList{"4 files without database references"});
    EXPECT_EQ(category->data.keys(), (QStringList{"type", "files"}));
    // The loop below indexes the children by the position of the expected group, so a wrong number
    // has to end the test here.
    ASSERT_EQ(category->children.size(), 3u);
    const struct
    {
        const char* name;
        const char* details;
        QStringList files;
        QStringList paths;
    } groups[] = {
        {"Video files (2)",
         "2 orphaned video files",
         {"📄 clip.mp4", "📄 b.mp4"},
         {"Path: /p/media/12/clip.mp4", "Path: Unknown"}},
        {"Image files (1)", "1 orphaned image files", {"📄 base_03.png"}, {"Path: /p/media/12/base_03.png"}},
        {"Other files (1)", "1 orphaned other files", {"📄 Unknown"}, {"Path: /p/x"}},
    };
    for (size_t i = 0; i < std::size(groups); ++i) {
        SCOPED_TRACE(groups[i].name);
        const RoutingNode subcategory = category->children[i];
        EXPECT_EQ(subcategory->name, QString::fromUtf8(groups[i].name));
        EXPECT_EQ(subcategory->type, QStringLiteral("subcategory"));
        EXPECT_EQ(subcategory->status, RoutingStatus::ERROR);
        EXPECT_EQ(subcategory->details, QStringList{QString::fromUtf8(groups[i].details)});
        QStringList names;
        QStringList paths;
        for (const RoutingNode& file : subcategory->children) {
            names << file->name;
            paths << file->details.join(" | ");
            EXPECT_EQ(file->status, RoutingStatus::ERROR);
            EXPECT_EQ(file->data.get(QStringLiteral("type")), Value("orphaned_file_details"));
        }
        EXPECT_EQ(names, groups[i].files);
        EXPECT_EQ(paths, groups[i].paths);
    }
}

TEST(RoutingCategories, FolderBranchesGroupByTheirParentFolder)
{
    // Groups are keyed by the exact text of parent_dir, so "characters" and "Characters" stay
    // apart although both get the title "Characters folders". The third entry has no folder_name
    // and the last has no keys at all, which puts it in a group named Unknown.
    const Value folders(List{
        with({{QStringLiteral("parent_dir"), "characters"},
              {QStringLiteral("folder_name"), "Ghost"},
              {QStringLiteral("full_path"), "/p/media/characters/Ghost"}}),
        with({{QStringLiteral("parent_dir"), "locations"}, {QStringLiteral("folder_name"), "Old"}}),
        with({{QStringLiteral("parent_dir"), "characters"}}),
        with({{QStringLiteral("parent_dir"), "Characters"}}),
        with({}),
    });
    const RoutingNode orphaned = LightweightRoutingMatrix::create_orphaned_asset_folders_category(folders);
    EXPECT_EQ(orphaned->name, QStringLiteral("⚠️ orphaned asset folders (5)"));
    EXPECT_EQ(orphaned->details, QStringList{"5 asset folders without database entries"});
    QStringList groups;
    for (const RoutingNode& group : orphaned->children) {
        // The raw parent_dir is printed next to the title because only it tells the two groups
        // with the same title apart.
        groups << group->name + " / " + group->details.join("") + " / " + printed_form(group->data.get("parent_dir"));
        EXPECT_EQ(group->status, RoutingStatus::ERROR);
    }
    EXPECT_EQ(groups, (QStringList{"Characters folders (2) / 2 orphaned asset folders / characters",
                                   "Locations folders (1) / 1 orphaned asset folders / locations",
                                   "Characters folders (1) / 1 orphaned asset folders / Characters",
                                   "Unknown folders (1) / 1 orphaned asset folders / Unknown"}));
    const RoutingNode ghost = orphaned->children[0]->children[0];
    EXPECT_EQ(ghost->name, QStringLiteral("📁 Ghost"));
    EXPECT_EQ(ghost->type, QStringLiteral("orphaned_asset_folder"));
    EXPECT_EQ(ghost->details, QStringList{"Path: /p/media/characters/Ghost"});
    EXPECT_EQ(orphaned->children[0]->children[1]->name, QStringLiteral("📁 Unknown"));
    EXPECT_EQ(orphaned->children[1]->children[0]->details, QStringList{"Path: Unknown"});

    // Here the group is the first part of folder_path, split at either separator.
    // "characters/Hero" and "characters\Villain/refs" make a group of 2. "locations" has no parent
    // and the last record no path, so both count under root, which gives the other 2.
    const Value empty(List{with({{QStringLiteral("folder_path"), "characters/Hero"}}),
                           with({{QStringLiteral("folder_path"), "locations"}}),
                           with({{QStringLiteral("folder_path"), "characters\\Villain/refs"}}), with({})});
    const RoutingNode category = LightweightRoutingMatrix::create_empty_folders_category(empty);
    EXPECT_EQ(category->name, QStringLiteral("🗂️ empty folders (4)"));
    EXPECT_EQ(category->status, RoutingStatus::WARNING);
    EXPECT_EQ(category->details, QStringList{"4 folders without media files"});
    ASSERT_EQ(category->children.size(), 2u);
    EXPECT_EQ(category->children[0]->name, QStringLiteral("Characters folders (2)"));
    EXPECT_EQ(category->children[0]->details, QStringList{"2 empty folders"});
    EXPECT_EQ(category->children[1]->name, QStringLiteral("Root folders (2)"));
    EXPECT_EQ(category->children[1]->data.get(QStringLiteral("parent_dir")), Value("root"));
    // The Root group reports its 2 folders in the title only and has no rows for them.
    EXPECT_TRUE(category->children[1]->children.empty());

    // An empty list still yields a category with a count of 0; the function does not leave it out
    // by itself.
    const RoutingNode none = LightweightRoutingMatrix::create_empty_folders_category(Value(List{}));
    EXPECT_EQ(none->name, QStringLiteral("🗂️ empty folders (0)"));
    EXPECT_TRUE(none->children.empty());
}
