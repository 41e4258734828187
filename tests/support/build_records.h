#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace testing_support
{

// What a Ninja build folder records of what it made, read from the build itself rather than from
// the CMake files: every compile with its object, source, command and the files the compiler read
// (Ninja's dependency log), every library and executable with the files its command reads, and the
// members of every static library. The guards judge these, so that no spelling in a CMake file or
// a source escapes them.

// The programs that read the records: the build's own Ninja, nm and ar.
struct BuildTools
{
    QString ninja;
    QString nm;
    QString ar;
};

// One compile of the build.
struct BuiltObject
{
    QString object;        // absolute
    QString source;        // absolute and canonical
    QString target;        // the CMake target that compiles it
    QString module;        // the top folder of the target's folder ("" for the top folder itself)
    QStringList command;   // the compile command, split into its arguments
    QStringList includes;  // every file the compiler read for it (the source too), absolute and canonical
    bool recorded = false; // whether the dependency log holds a valid record of it
};

// One static library, shared library, loadable module or executable of the build.
struct BuiltArtifact
{
    enum class Kind {
        Archive,
        SharedLibrary,
        Executable,
    };
    Kind kind = Kind::Archive;
    QString path;   // absolute
    QString target; // the CMake target that makes it
    QString module; // the module of the target's own objects; null when it compiles none
    // What its command takes in, each an absolute path where it resolves to a file: for an archive
    // the objects its archive command names, for an executable or a shared library everything its
    // link command names (objects, archives, libraries, -l names looked up in the -L folders).
    QStringList inputs;
    // Archives: the names of the members the archive file holds, as `ar t` lists them.
    QStringList members;
    // What it takes in that is not compiled for its own target: objects of other targets or none,
    // absolute, and "<archive>[<member>]" for a member that no object of its command accounts for.
    QStringList foreign_objects;
};

struct BuildRecords
{
    QString source_dir; // canonical
    QString build_dir;  // canonical
    std::vector<BuiltObject> objects;
    std::vector<BuiltArtifact> artifacts;
    QStringList problems; // what could not be read; a guard that met any is not to be trusted

    // The top folder of the source tree that the file `absolute` lies in: "shots" for
    // <source>/shots/page/x.h and for <build>/shots/zepra_shots_autogen/x.h (the build folder mirrors
    // the source folders), "" for a file right in either top folder, and the null string for a file
    // outside both.
    QString place(const QString& absolute) const;
    // The path of `absolute` inside its tree ("shots/page/x.h"), or the path itself outside both.
    QString relative(const QString& absolute) const;
};

// Whether the top folder `module` (BuildRecords::place) holds product code: tests and benchmarks
// do not, nor anything outside the trees.
bool is_product_place(const QString& module);

// One object that a product target holds, as the guards of symbols judge it: an object the target
// compiles, or one it takes in without compiling it (an object of another target on its command, an
// archive member that its archive command does not account for).
struct ProductObject
{
    QString file;     // the object's path, or "<archive>[<member>]" (the key of read_symbols())
    QString target;   // the target that compiles or takes it in
    QString module;   // that target's module; null for an archive of no objects of its own
    QString relative; // its source inside its tree, or the object itself when taken in
    bool own = true;  // compiled by its target from a source of the target's own module
};

// Every compiled product object, then every object a product target takes in that no target of its
// own module compiles; an object taken in is never its target's own.
std::vector<ProductObject> product_objects(const BuildRecords& records);

// Reads the records of the Ninja build in `build_dir`, configured from `source_dir`, with its
// objects' dependency records (so it must have been built).
BuildRecords read_build_records(const QString& source_dir, const QString& build_dir, const BuildTools& tools);

// The global symbols of one object: those it defines and those it uses without defining them.
struct ObjectSymbols
{
    QSet<QString> defined;
    QSet<QString> undefined;
};

// The symbols of each object file or archive member in `files`, keyed by the object's absolute
// path, or for an archive by "<archive>[<member>]" (all members of one name together). Adds what
// could not be read to `problems`.
QHash<QString, ObjectSymbols> read_symbols(const QStringList& files, const QString& nm, QStringList* problems);

// The symbols of the build's product objects (by object path), and of the objects that product
// artifacts take in without compiling them (by path or archive member).
QHash<QString, ObjectSymbols> read_product_symbols(const BuildRecords& records, const BuildTools& tools,
                                                   QStringList* problems);

} // namespace testing_support
