#pragma once

#include "tests/support/build_records.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace testing_support
{

// The guards of the module order, judged on what a build made (tests/support/build_records.h).
// `order` gives each module the modules it may use besides itself (module_uses() of
// tests/support/product_sources.h for the product). Each finding reads
// "<target> (<module>): <what>", so that a caller can tell which target broke the order.
using ModuleOrder = QHash<QString, QSet<QString>>;

// The modules the build makes: the top folders where its product targets (libraries and
// executables) lie, each with those targets.
QHash<QString, QStringList> built_modules(const BuildRecords& records);

// A product target of a module that the order does not place, or of the top folder itself.
QStringList unplaced_modules(const BuildRecords& records, const ModuleOrder& order);

// A product target that compiles a source outside its own module folder (in the source tree, or in
// the build folder's mirror of it), or takes in an object it does not compile (an archive member,
// an object on a link command).
QStringList misplaced_sources(const BuildRecords& records);

// Why a module that may use the module of `header` (its path inside its tree, "viewers/x/y.h")
// may still not include it, or nothing.
using HeaderRule = std::function<QString(const QString& module, const QString& header)>;

// A product object that read, directly or through other files, a file of a module its own may not
// use, or of no module at all (the top folder, tests), as the dependency log records it; an
// object without a record is a finding too.
QStringList misplaced_includes(const BuildRecords& records, const ModuleOrder& order,
                               const HeaderRule& narrower = HeaderRule());

// A product source that a target of the tests or benchmarks compiles and that reads a file of theirs
// there: product code never includes test code, whichever target compiles it.
QStringList test_code_in_product_sources(const BuildRecords& records);

// Uses of one module by another as the symbols show them: an undefined symbol of a product object
// that only objects of modules its own may not use define.
struct SymbolUses
{
    QStringList misplaced;
    int allowed = 0; // symbols taken from another module that the order allows
};
SymbolUses symbol_uses(const BuildRecords& records, const ModuleOrder& order,
                       const QHash<QString, ObjectSymbols>& symbols);

// A product executable or shared library whose link command takes in a library of a module its own
// may not use, or a file of the trees that the build does not make.
QStringList misplaced_link_inputs(const BuildRecords& records, const ModuleOrder& order);

// The targets that `findings` name, sorted, each once.
QStringList finding_targets(const QStringList& findings);

QString demangled(const QString& symbol);

} // namespace testing_support
