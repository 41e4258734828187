#pragma once

#include "tests/support/TempProject.h"
#include "tests/support/build_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

namespace testing_support
{

// The build tools of the product's own build (its CMake cache), which the guards use.
BuildTools product_build_tools();
// The records of the product's own build folder.
BuildRecords product_build_records();

// A small CMake tree laid out as the product is, built in a temporary folder with the product's
// CMake, Ninja and compiler, so that the guards can be tried on planted forms: the module folders
// core/ (core::now()), viewers/ (a mesh function and a floating window), shots/ (functions, a
// variable, a class, an OBJECT library of its own), storyboard/ and health/ with a clean library
// each, and app/ with the executable `zepra` that links every static library of the tree and calls
// every plant. The build folder lies inside the source folder, as the product's does.
class GuardTree final
{
public:
    GuardTree();
    Q_DISABLE_COPY_MOVE(GuardTree)

    // A library zepra_<folder>_<name> of <folder>/<name>.cpp, which must define `int plant_<name>()`
    // (the program calls it), linking zepra_core; `cmake` follows it in <folder>/CMakeLists.txt,
    // with @ for the library's name.
    void plant(const QString& folder, const QString& name, const QByteArray& source, const QByteArray& cmake = {});
    // Lines of <folder>/CMakeLists.txt ("" for the top one, before app/ is added). A new folder
    // gets a CMakeLists.txt of these lines; it joins the build only where other lines add it.
    void add_cmake(const QString& folder, const QByteArray& lines);
    // A file of the source tree.
    void write(const QString& relative, const QByteArray& text) const;
    // Makes the program call `int plant_<name>()`, defined by a file added otherwise.
    void call(const QString& name);

    // Configures and builds the tree; answers what went wrong, or nothing.
    QString build(const QStringList& cmake_arguments = {});
    BuildRecords records() const;

    QString source_dir() const;
    QString build_dir() const;

private:
    TempProject m_folder;
    QHash<QString, QByteArray> m_cmake; // folder -> its extra lines
    QStringList m_calls;
};

// A library plant as a row of a table: its function returns `value`, after the lines `code`;
// `misplaced` tells whether a guard is to find it.
struct PlantRow
{
    const char* folder;
    const char* name;
    const char* code;
    const char* value;
    const char* cmake;
    bool misplaced;
};

// Plants every row in `tree`; answers the targets of the misplaced ones, sorted.
QStringList plant_rows(GuardTree& tree, std::span<const PlantRow> rows);

} // namespace testing_support
