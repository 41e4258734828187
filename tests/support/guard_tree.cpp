/*
 * Lays out a small CMake project in a temporary folder, takes extra libraries from the caller,
 * builds it with the product's CMake, Ninja and compiler, and hands the result to
 * read_build_records(). Source files go to disk as soon as they are given, while CMake lines and
 * the names of plant functions are held in m_cmake and m_calls until build() turns them into
 * CMakeLists.txt files and a main.cpp. So the order is: plant, build once, then ask for the
 * records. The tools and the product's folders come in as ZEPRA_ macros set at compile time.
 */
#include "tests/support/guard_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace testing_support
{

namespace
{

// Only a hung tool is cut off: a tree of Qt plants builds in about 20 s on an idle machine, and many
// times that when every core is busy.
constexpr int BUILD_TIMEOUT_MS = 900000;
// Given to Ninja as -j; without it Ninja would choose a number from the machine's cores.
constexpr int BUILD_JOBS = 4;

// zepra_common carries the source root as an include folder, and zepra_core passes it on as
// PUBLIC, which is why the sources can include "core/base/clock.h" by its path from the root.
// build() adds the caller's top-level lines and app/ after this text.
const char* const TOP_CMAKE = R"cmake(cmake_minimum_required(VERSION 3.25)
project(guard_tree LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
add_library(zepra_common INTERFACE)
target_include_directories(zepra_common INTERFACE ${CMAKE_SOURCE_DIR})
foreach(module core viewers shots storyboard health)
    add_subdirectory(${module})
endforeach()
)cmake";

// The function walks the folders recursively. A CMake function starts with its caller's variables,
// so set(libraries) empties the list first; otherwise a nested call would begin with the libraries
// found so far and list them twice. Only STATIC_LIBRARY targets are taken: the OBJECT library of
// shots/ reaches the program through zepra_shots.
const char* const APP_CMAKE =
    R"cmake(# Every static library of the tree, in one group so that their order does not matter.
function(guard_tree_libraries directory result)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    set(libraries)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            list(APPEND libraries ${target})
        endif()
    endforeach()
    foreach(folder IN LISTS folders)
        guard_tree_libraries(${folder} more)
        list(APPEND libraries ${more})
    endforeach()
    set(${result} ${libraries} PARENT_SCOPE)
endfunction()
guard_tree_libraries(${CMAKE_SOURCE_DIR} libraries)
add_executable(zepra main.cpp)
target_link_libraries(zepra PRIVATE zepra_common -Wl,--start-group ${libraries} -Wl,--end-group)
)cmake";

struct File
{
    // Relative to the source folder, as write() takes it.
    const char* path;
    const char* text;
};

// The files of the tree before any plant.
const File BASE_FILES[] = {
    {"core/CMakeLists.txt", "add_library(zepra_core STATIC base/clock.cpp)\n"
                            "target_link_libraries(zepra_core PUBLIC zepra_common)\n"},
    {"core/base/clock.h", "#pragma once\nnamespace core { int now(); }\n"},
    {"core/base/clock.cpp", "#include \"core/base/clock.h\"\nnamespace core { int now() { return 7; } }\n"},
    {"viewers/CMakeLists.txt", "add_library(zepra_viewers STATIC model/model_mesh.cpp image/FloatingImageViewer.cpp)\n"
                               "target_link_libraries(zepra_viewers PUBLIC zepra_core)\n"},
    {"viewers/model/model_mesh.h", "#pragma once\nnamespace viewers { int mesh_faces(); }\n"},
    {"viewers/model/model_mesh.cpp",
     "#include \"viewers/model/model_mesh.h\"\nnamespace viewers { int mesh_faces() { return 12; } }\n"},
    {"viewers/image/FloatingImageViewer.h", "#pragma once\nnamespace viewers { int open_image_viewer(); }\n"},
    {"viewers/image/FloatingImageViewer.cpp",
     "#include \"viewers/image/FloatingImageViewer.h\"\nnamespace viewers { int open_image_viewer() { return 1; } }\n"},
    {"shots/CMakeLists.txt", "add_library(zepra_shots STATIC page/shot_page.cpp)\n"
                             "target_link_libraries(zepra_shots PUBLIC zepra_core)\n"
                             "add_library(zepra_shots_objects OBJECT bulk/shot_deletion.cpp)\n"
                             "target_link_libraries(zepra_shots_objects PUBLIC zepra_core)\n"
                             "target_sources(zepra_shots PRIVATE $<TARGET_OBJECTS:zepra_shots_objects>)\n"},
    {"shots/page/shot_page.h", R"cpp(#pragma once
#include "core/base/clock.h"
#include <vector>
namespace shots {
int shot_count();
extern int shots_opened;
struct ShotPage
{
    virtual ~ShotPage();
    virtual int rows() const;
};
inline int first_shot() { return core::now() - 6; }
}
extern "C" int shots_c_count();
)cpp"},
    {"shots/page/shot_page.cpp", R"cpp(#include "shots/page/shot_page.h"
namespace shots {
int shots_opened = 0;
int shot_count() { std::vector<long> rows(3); return int(rows.size()) + core::now(); }
ShotPage::~ShotPage() = default;
int ShotPage::rows() const { return 3; }
}
extern "C" int shots_c_count() { return shots::shot_count(); }
)cpp"},
    {"shots/bulk/shot_deletion.cpp", R"cpp(#include "core/base/clock.h"
namespace shots { int delete_shots(int n) { return n - core::now(); } }
)cpp"},
    {"storyboard/CMakeLists.txt", "add_library(zepra_storyboard STATIC gallery/gallery.cpp)\n"
                                  "target_link_libraries(zepra_storyboard PUBLIC zepra_core)\n"},
    {"storyboard/gallery/gallery.h", "#pragma once\nnamespace storyboard { int cards(); }\n"},
    {"storyboard/gallery/gallery.cpp", R"cpp(#include "storyboard/gallery/gallery.h"
#include "core/base/clock.h"
#include <vector>
namespace storyboard { int cards() { std::vector<long> cards(2); return int(cards.size()) * core::now(); } }
)cpp"},
    {"health/CMakeLists.txt", "add_library(zepra_health STATIC analysis/analysis.cpp)\n"
                              "target_link_libraries(zepra_health PUBLIC zepra_core)\n"},
    {"health/analysis/analysis.cpp", R"cpp(#include "core/base/clock.h"
namespace health { int analyse() { return core::now(); } }
)cpp"},
};

} // namespace

// The fields are filled by position and are all strings, so a swapped pair would still compile:
// the order must stay that of BuildTools (ninja, nm, ar).
BuildTools product_build_tools()
{
    return BuildTools{QStringLiteral(ZEPRA_MAKE_PROGRAM), QStringLiteral(ZEPRA_NM), QStringLiteral(ZEPRA_AR)};
}

BuildRecords product_build_records()
{
    return read_build_records(QStringLiteral(ZEPRA_SOURCE_DIR), QStringLiteral(ZEPRA_BUILD_DIR), product_build_tools());
}

QStringList plant_rows(GuardTree& tree, std::span<const PlantRow> rows)
{
    QStringList misplaced;
    for (const PlantRow& row : rows) {
        const QString folder = QString::fromLatin1(row.folder);
        const QString name = QString::fromLatin1(row.name);
        // arg() with three strings fills all places in one pass, so a "%1" inside row.code stays
        // as written.
        tree.plant(folder, name,
                   QStringLiteral("%1\nint plant_%2() { return %3; }\n")
                       .arg(QString::fromLatin1(row.code), name, QString::fromLatin1(row.value))
                       .toUtf8(),
                   row.cmake);
        // Must spell the name just as plant() does: folder "shots" and name "x" give
        // zepra_shots_x.
        if (row.misplaced)
            misplaced << QStringLiteral("zepra_%1_%2").arg(folder, name);
    }
    // Sorted, so that the answer does not depend on the order of the table.
    misplaced.sort();
    return misplaced;
}

GuardTree::GuardTree()
{
    for (const File& file : BASE_FILES)
        write(QString::fromLatin1(file.path), file.text);
}

void GuardTree::plant(const QString& folder, const QString& name, const QByteArray& source, const QByteArray& cmake)
{
    // The target's name holds folder and name, but the function only the name: the same name in
    // two folders makes two targets and a single plant_<name> for the program to call. Keep names
    // unique across the tree.
    const QString target = QStringLiteral("zepra_%1_%2").arg(folder, name);
    write(QStringLiteral("%1/%2.cpp").arg(folder, name), source);
    QByteArray lines = QStringLiteral("add_library(%1 STATIC %2.cpp)\ntarget_link_libraries(%1 PUBLIC zepra_core)\n")
                           .arg(target, name)
                           .toUtf8();
    // Every @ is replaced, so the extra lines cannot use that character for anything else.
    lines += QByteArray(cmake).replace('@', target.toUtf8()) + '\n';
    add_cmake(folder, lines);
    call(name);
}

void GuardTree::add_cmake(const QString& folder, const QByteArray& lines)
{
    // A folder not seen before gets an empty entry here; later lines follow in the order of the
    // calls.
    m_cmake[folder] += lines;
    // Keeps the next lines added from running into the last one.
    if (!lines.endsWith('\n'))
        m_cmake[folder] += '\n';
}

// build() writes the top CMakeLists.txt, app/CMakeLists.txt and app/main.cpp itself, so their
// contents cannot be set from here; use add_cmake() and call().
void GuardTree::write(const QString& relative, const QByteArray& text) const
{
    m_folder.write(QStringLiteral("src/") + relative, text);
}

void GuardTree::call(const QString& name)
{
    m_calls << name;
}

QString GuardTree::build(const QStringList& cmake_arguments)
{
    // The CMake files: the base's lines, then the plants'.
    for (auto it = m_cmake.cbegin(); it != m_cmake.cend(); ++it) {
        // The top folder and app/ have no base file to extend; both are written whole below.
        if (it.key().isEmpty() || it.key() == QLatin1String("app"))
            continue;
        const QString file = it.key() + QStringLiteral("/CMakeLists.txt");
        // Appends to the file on disk, so a second build() of the same tree would define each
        // plant's target twice.
        m_folder.write(QStringLiteral("src/") + file, m_folder.read(QStringLiteral("src/") + file) + it.value());
    }
    // app/ is added last because it collects the libraries while CMake configures: one defined
    // after it would not be linked.
    write(QStringLiteral("CMakeLists.txt"),
          QByteArray(TOP_CMAKE) + m_cmake.value(QString()) + "add_subdirectory(app)\n");
    // The app's own plants come before the program, which links them too.
    write(QStringLiteral("app/CMakeLists.txt"), m_cmake.value(QStringLiteral("app")) + APP_CMAKE);
    // The linker takes an object from an archive only when something needs a symbol of it, so the
    // calls are what bring each plant into the program. For a plant "x", main.cpp declares "int
    // plant_x();" and adds its result to sum.
    QByteArray main;
    for (const QString& name : m_calls)
        main += QStringLiteral("int plant_%1();\n").arg(name).toUtf8();
    main += "int main()\n{\n    int sum = 0;\n";
    for (const QString& name : m_calls)
        main += QStringLiteral("    sum += plant_%1();\n").arg(name).toUtf8();
    main += "    return sum == 0 ? 1 : 0;\n}\n";
    write(QStringLiteral("app/main.cpp"), main);

    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // The caller's arguments come last, so that a -D given there wins over the same one set here.
    cmake.start(QStringLiteral(ZEPRA_CMAKE_COMMAND),
                QStringList{QStringLiteral("-S"), source_dir(), QStringLiteral("-B"), build_dir(), QStringLiteral("-G"),
                            QStringLiteral("Ninja"), QStringLiteral("-DCMAKE_MAKE_PROGRAM=" ZEPRA_MAKE_PROGRAM),
                            QStringLiteral("-DCMAKE_CXX_COMPILER=" ZEPRA_CXX_COMPILER),
                            QStringLiteral("-DCMAKE_BUILD_TYPE=RelWithDebInfo")} +
                    cmake_arguments);
    // waitForFinished() is false when CMake did not start or ran out of time, and the exit code
    // means something only after a normal exit, hence this order. The merged channels put CMake's
    // error text into the answer.
    if (!cmake.waitForFinished(BUILD_TIMEOUT_MS) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0)
        return QStringLiteral("cmake failed: ") + QString::fromLocal8Bit(cmake.readAll());
    // Ninja gets a time limit of its own, so a whole build may take up to twice 900000 ms, which
    // is 30 minutes.
    QProcess ninja;
    ninja.setProcessChannelMode(QProcess::MergedChannels);
    ninja.start(QStringLiteral(ZEPRA_MAKE_PROGRAM),
                {QStringLiteral("-C"), build_dir(), QStringLiteral("-j"), QString::number(BUILD_JOBS)});
    if (!ninja.waitForFinished(BUILD_TIMEOUT_MS) || ninja.exitStatus() != QProcess::NormalExit || ninja.exitCode() != 0)
        return QStringLiteral("the build failed: ") + QString::fromLocal8Bit(ninja.readAll());
    // Success is the null string; a failure always has its prefix, even when the tool printed
    // nothing.
    return QString();
}

// Needs a build() that succeeded, since the dependency records come from the compiles.
BuildRecords GuardTree::records() const
{
    return read_build_records(source_dir(), build_dir(), product_build_tools());
}

QString GuardTree::source_dir() const
{
    return m_folder.file(QStringLiteral("src"));
}

QString GuardTree::build_dir() const
{
    return m_folder.file(QStringLiteral("src/out"));
}

} // namespace testing_support
