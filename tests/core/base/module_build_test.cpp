// The modules are what the build makes, and each compiles only its own sources. From the build's
// own records (tests/support/build_records.h): every top folder whose targets the build compiles
// or links is a module, and the module order (tests/support/product_sources.h) places each one;
// every product target compiles sources of its own module folder only (in the source tree, or the
// build folder's mirror of it for generated files) and takes in no object that another module
// compiles, whether by a source path, $<TARGET_OBJECTS:...>, archiver options, an archive appended
// to after the build, or a link command.

#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

namespace
{

using testing_support::GuardTree;

std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(ModuleBuild, TheProductsModulesAreTheOrdersAndCompileOnlyTheirOwnSources)
{
    const testing_support::BuildRecords records = testing_support::product_build_records();
    ASSERT_TRUE(records.problems.isEmpty()) << lines(records.problems);
    // Hundreds of objects and every module of the order: records of few were not the product's.
    EXPECT_GT(records.objects.size(), 300u);
    const QHash<QString, QStringList> modules = testing_support::built_modules(records);
    QStringList built = modules.keys();
    QStringList ordered = testing_support::module_uses().keys();
    built.sort();
    ordered.sort();
    EXPECT_EQ(lines(built), lines(ordered));
    EXPECT_TRUE(modules.value(QStringLiteral("storyboard")).contains(QStringLiteral("zepra_storyboard")));
    const QStringList unplaced = testing_support::unplaced_modules(records, testing_support::module_uses());
    EXPECT_TRUE(unplaced.isEmpty()) << lines(unplaced);
    const QStringList misplaced = testing_support::misplaced_sources(records);
    EXPECT_TRUE(misplaced.isEmpty()) << lines(misplaced);
}

TEST(ModuleBuild, TheChecksFindEveryPlantedModuleAndForeignSource)
{
    GuardTree tree;
    // Sources that storyboard plants compile or take in from elsewhere.
    tree.write(QStringLiteral("loose.cpp"), "int loose_part() { return 1; }\n");
    tree.write(QStringLiteral("tests/support/test_tools.cpp"), "int test_tools_part() { return 1; }\n");
    tree.write(QStringLiteral("extras/CMakeLists.txt"), "add_library(zepra_extras STATIC extras.cpp)\n");
    tree.write(QStringLiteral("extras/extras.cpp"), "int plant_extras() { return 1; }\n");
    tree.call(QStringLiteral("extras"));
    struct Plant
    {
        const char* name;
        const char* cmake;
        bool misplaced;
    };
    const Plant plants[] = {
        {"shots_source", "target_sources(@ PRIVATE ${CMAKE_SOURCE_DIR}/shots/bulk/shot_deletion.cpp)", true},
        {"target_objects", "target_sources(@ PRIVATE $<TARGET_OBJECTS:zepra_shots_objects>)", true},
        {"archiver_options",
         "set_target_properties(@ PROPERTIES STATIC_LIBRARY_OPTIONS $<TARGET_OBJECTS:zepra_shots_objects>)\n"
         "add_dependencies(@ zepra_shots_objects)",
         true},
        {"appended_member",
         "add_custom_command(TARGET @ POST_BUILD COMMAND ${CMAKE_AR} q $<TARGET_FILE:@> "
         "$<TARGET_OBJECTS:zepra_shots_objects> VERBATIM)\nadd_dependencies(@ zepra_shots_objects)",
         true},
        {"top_source", "target_sources(@ PRIVATE ${CMAKE_SOURCE_DIR}/loose.cpp)", true},
        {"tests_source", "target_sources(@ PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/test_tools.cpp)", true},
        {"shots_build_folder",
         "file(WRITE ${CMAKE_BINARY_DIR}/shots/generated_part.cpp \"int generated_part() { return 1; }\\n\")\n"
         "target_sources(@ PRIVATE ${CMAKE_BINARY_DIR}/shots/generated_part.cpp)",
         true},
        // What a module may compile: its own sources, listed by an area, or generated in its build folder.
        {"own_generated",
         "file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/generated_card.cpp \"int generated_card() { return 1; }\\n\")\n"
         "target_sources(@ PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated_card.cpp)",
         false},
        {"area", "add_subdirectory(area)", false},
    };
    tree.write(QStringLiteral("storyboard/area/CMakeLists.txt"),
               "target_sources(zepra_storyboard_area PRIVATE cards.cpp)\n");
    tree.write(QStringLiteral("storyboard/area/cards.cpp"), "int area_cards() { return 2; }\n");
    QStringList misplaced;
    for (const Plant& plant : plants) {
        const QString name = QString::fromLatin1(plant.name);
        tree.plant(QStringLiteral("storyboard"), name,
                   QStringLiteral("int plant_%1() { return 1; }\n").arg(name).toUtf8(), plant.cmake);
        if (plant.misplaced)
            misplaced << QStringLiteral("zepra_storyboard_") + name;
    }
    // A folder of elsewhere added from storyboard, compiled there; an executable of storyboard that
    // links another module's object.
    tree.write(QStringLiteral("storyboard/objects_tool.cpp"), "int main() { return 0; }\n");
    tree.add_cmake(
        QStringLiteral("storyboard"),
        "add_subdirectory(${CMAKE_SOURCE_DIR}/extras ${CMAKE_CURRENT_BINARY_DIR}/extras)\n"
        "add_executable(zepra_storyboard_objects_tool objects_tool.cpp $<TARGET_OBJECTS:zepra_shots_objects>)\n"
        "target_link_libraries(zepra_storyboard_objects_tool PRIVATE zepra_core)\n");
    misplaced << QStringLiteral("zepra_extras") << QStringLiteral("zepra_storyboard_objects_tool");
    // Modules the order does not place: a new folder that links and includes shots and storyboard,
    // a folder of one executable, and a target of the top folder.
    tree.write(QStringLiteral("exports/CMakeLists.txt"),
               "add_library(zepra_exports STATIC exports.cpp)\n"
               "target_link_libraries(zepra_exports PUBLIC zepra_shots zepra_storyboard)\n");
    tree.write(QStringLiteral("exports/exports.cpp"),
               "#include \"shots/page/shot_page.h\"\n#include \"storyboard/gallery/gallery.h\"\n"
               "int plant_exports() { return shots::shot_count() + storyboard::cards(); }\n");
    tree.call(QStringLiteral("exports"));
    tree.write(QStringLiteral("tools/CMakeLists.txt"), "add_executable(zepra-export-tool export_tool.cpp)\n");
    tree.write(QStringLiteral("tools/export_tool.cpp"), "int main() { return 0; }\n");
    tree.write(QStringLiteral("storyboard/loose_card.cpp"), "int plant_loose_card() { return 1; }\n");
    tree.call(QStringLiteral("loose_card"));
    tree.add_cmake(QString(), "add_subdirectory(exports)\nadd_subdirectory(tools)\n"
                              "add_library(zepra_loose STATIC storyboard/loose_card.cpp)\n");
    misplaced << QStringLiteral("zepra_loose");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << lines(records.problems);

    const QStringList unplaced = testing_support::unplaced_modules(records, testing_support::module_uses());
    EXPECT_EQ(lines(testing_support::finding_targets(unplaced)), "zepra-export-tool\nzepra_exports\nzepra_loose")
        << lines(unplaced);
    const QStringList sources = testing_support::misplaced_sources(records);
    misplaced.sort();
    EXPECT_EQ(lines(testing_support::finding_targets(sources)), lines(misplaced)) << lines(sources);
}
