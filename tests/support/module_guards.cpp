/*
 * Checks the records of a build against an order that says which modules each module may use.
 * Separate checks walk the compiled objects and linked artifacts and look at where sources lie,
 * which headers and symbols they reach and what gets linked. Each problem becomes one line of text
 * that starts with the target's name, and the lists are sorted, so the result does not depend on
 * hash order. The checks only read the records and share no state, so they can run in any
 * sequence.
 */
#include "tests/support/module_guards.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace testing_support
{

namespace
{

// The target must stay the first word, because finding_targets cuts it back out of the text. An
// empty module is shown as the top folder.
QString finding(const QString& target, const QString& module, const QString& what)
{
    return QStringLiteral("%1 (%2): %3").arg(target, module.isEmpty() ? QStringLiteral("top folder") : module, what);
}

QString where(const QString& place)
{
    // Null and empty mean different things here: null is a place outside both folders, empty is
    // the top folder itself. The null test has to come first, since a null string is empty too.
    if (place.isNull())
        return QStringLiteral("outside the source and build folders");
    if (place.isEmpty())
        return QStringLiteral("in the top folder, in no module");
    return is_product_place(place) ? QStringLiteral("in ") + place : QStringLiteral("in %1, no module").arg(place);
}

// Only the modules listed directly for this one count; the lists of those modules are not
// followed. A module that the order lacks has an empty list and may use only itself.
bool may_use(const ModuleOrder& order, const QString& module, const QString& other)
{
    return other == module || order.value(module).contains(other);
}

// An option of `command` that changes the compiler's dependency output beyond the -MD -MT <object>
// -MF <file> of CMake's rule: -MMD or -MM leave out the headers of system folders (which an
// include folder marked SYSTEM makes of a module's headers), a second -MF writes the record
// elsewhere, and the preprocessor takes the same options through -Wp and -Xpreprocessor.
QString dependency_option(const QStringList& command)
{
    // The lookahead lets exactly -MD, -MT and -MF through, to be counted below. Anything else that
    // starts with -M matches, so -MMD is caught, and so is -MF joined to its file name.
    static const QRegularExpression other(
        QStringLiteral(R"(^(-M(?!D$|T$|F$).*|--(write-)?(user-)?dependencies.*|--print-missing.*)$)"));
    QHash<QString, int> counts;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QString& argument = command.at(i);
        // Any dependency option given to the preprocessor itself is one of its own.
        QStringList to_preprocessor;
        if (argument.startsWith(QLatin1String("-Wp,")))
            to_preprocessor = argument.mid(4).split(QLatin1Char(','));
        else if (argument == QLatin1String("-Xpreprocessor") && i + 1 < command.size())
            to_preprocessor = QStringList{command.at(i + 1)};
        // Both ways of reaching the preprocessor end up here: -Wp,-MMD,x.d is split into -MMD and
        // x.d, and for -Xpreprocessor the next argument is looked at. The option returned is the
        // one that passes it on.
        if (other.match(argument).hasMatch() ||
            std::any_of(to_preprocessor.cbegin(), to_preprocessor.cend(),
                        [](const QString& option) { return option.startsWith(QLatin1String("-M")); }))
            return argument;
        if (argument == QLatin1String("-MD") || argument == QLatin1String("-MT") || argument == QLatin1String("-MF")) {
            // With -MD -MT a.o -MF a.d each count stays at 1 and nothing is returned; a further
            // -MF b.d brings its count to 2 and is returned.
            if (++counts[argument] > 1)
                return argument;
            // Steps over the value of -MT or -MF, so that a file name is not read as an option.
            if (argument != QLatin1String("-MD"))
                ++i;
        }
    }
    return QString();
}

} // namespace

QHash<QString, QStringList> built_modules(const BuildRecords& records)
{
    // Sets, because a target shows up once for each of its objects and again for its artifact.
    QHash<QString, QSet<QString>> targets;
    for (const BuiltObject& object : records.objects) {
        if (is_product_place(object.module))
            targets[object.module].insert(object.target);
    }
    // Artifacts are added as well, so that a target counts even when no object is recorded for it.
    for (const BuiltArtifact& artifact : records.artifacts) {
        if (is_product_place(artifact.module))
            targets[artifact.module].insert(artifact.target);
    }
    QHash<QString, QStringList> modules;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        QStringList names(it.value().cbegin(), it.value().cend());
        names.sort();
        modules.insert(it.key(), names);
    }
    return modules;
}

QStringList unplaced_modules(const BuildRecords& records, const ModuleOrder& order)
{
    QStringList found;
    const QHash<QString, QStringList> modules = built_modules(records);
    for (auto it = modules.cbegin(); it != modules.cend(); ++it) {
        if (order.contains(it.key()))
            continue;
        // A module missing from the order gives one finding for each of its targets.
        for (const QString& target : it.value()) {
            found << finding(target, it.key(),
                             it.key().isEmpty() ? QStringLiteral("a target of the top folder, of no module")
                                                : it.key() + QStringLiteral(" is built but the module order does "
                                                                            "not place it"));
        }
    }
    found.sort();
    return found;
}

// Works in two passes: first each product object's source must lie in the module of the target
// that compiles it, then the objects that an artifact takes from elsewhere must come from its own
// module.
QStringList misplaced_sources(const BuildRecords& records)
{
    QStringList found;
    for (const BuiltObject& object : records.objects) {
        if (!is_product_place(object.module))
            continue;
        const QString place = records.place(object.source);
        if (place != object.module) {
            found << finding(
                object.target, object.module,
                QStringLiteral("compiles %1, which lies %2").arg(records.relative(object.source), where(place)));
        }
    }
    // An object that another target of the same module compiles (an OBJECT library) is the
    // module's own; any other is not.
    QHash<QString, QString> compiled;
    // Takes in the objects of every module, tests included, so that a finding can name the module
    // an object comes from.
    for (const BuiltObject& object : records.objects)
        compiled.insert(object.object, object.module);
    for (const BuiltArtifact& artifact : records.artifacts) {
        // An artifact with a null module has no objects of its own but is still checked, since it
        // may be put together from the objects of others.
        if (!artifact.module.isNull() && !is_product_place(artifact.module))
            continue;
        const QString module = artifact.module.isNull() ? QStringLiteral("no objects of its own") : artifact.module;
        for (const QString& object : artifact.foreign_objects) {
            const auto found_module = compiled.constFind(object);
            if (found_module != compiled.cend() && found_module.value() == artifact.module)
                continue;
            QString what;
            // A closing bracket marks a member inside an archive rather than an object file, so
            // this is tested before the lookup result is used.
            if (object.endsWith(QLatin1Char(']')))
                what = QStringLiteral("holds %1, a member that its archive command does not put there");
            else if (found_module == compiled.cend())
                what = QStringLiteral("takes in %1, which the build does not compile");
            else
                what = QStringLiteral("takes in %1, an object of ") + found_module.value();
            found << finding(artifact.target, module, what.arg(records.relative(object)));
        }
    }
    found.sort();
    return found;
}

QStringList test_code_in_product_sources(const BuildRecords& records)
{
    QStringList found;
    for (const BuiltObject& object : records.objects) {
        const QString place = records.place(object.source);
        // Leaves only product sources that a target outside the product compiles, such as a test
        // that builds a product file into itself. Sources of the top folder are left out.
        if (is_product_place(object.module) || !is_product_place(place) || place.isEmpty())
            continue;
        for (const QString& include : object.includes) {
            const QString reached = records.place(include);
            if (!reached.isNull() && !is_product_place(reached)) {
                found << finding(object.target, object.module,
                                 QStringLiteral("%1, product code, includes %2 of %3")
                                     .arg(records.relative(object.source), records.relative(include), reached));
                // The first such header settles it, so an object gives at most one finding.
                break;
            }
        }
    }
    found.sort();
    return found;
}

QStringList misplaced_includes(const BuildRecords& records, const ModuleOrder& order, const HeaderRule& narrower)
{
    QStringList found;
    for (const BuiltObject& object : records.objects) {
        if (!is_product_place(object.module))
            continue;
        const QString source = records.relative(object.source);
        // Without a record the list of includes says nothing, so the object is reported instead of
        // passing as one that includes nothing wrong.
        if (!object.recorded) {
            found << finding(
                object.target, object.module,
                QStringLiteral("no dependency record of %1 (not built?)").arg(records.relative(object.object)));
            continue;
        }
        const QString option = dependency_option(object.command);
        // No continue here: the headers that did get recorded are still checked below.
        if (!option.isEmpty()) {
            found << finding(object.target, object.module,
                             QStringLiteral("%1 is compiled with %2, which can leave headers out of its dependency "
                                            "record")
                                 .arg(source, option));
        }
        QSet<QString> seen;
        for (const QString& include : object.includes) {
            const QString place = records.place(include);
            // Headers outside both folders and those of the object's own module are not judged, so
            // the narrower rule is not asked about them either.
            if (place.isNull() || place == object.module || seen.contains(include))
                continue;
            seen.insert(include);
            const QString header = records.relative(include);
            // A place that the order lacks is refused too, and its finding also says where the
            // header lies. A known module that may not be used needs no such addition.
            if (!order.contains(place) || !may_use(order, object.module, place)) {
                found << finding(
                    object.target, object.module,
                    QStringLiteral("%1 includes %2%3")
                        .arg(source, header,
                             order.contains(place) ? QString() : QStringLiteral(", which lies ") + where(place)));
                continue;
            }
            // The narrower rule is optional and can only forbid more: it is asked about headers
            // the order already allows, and an empty reason accepts them.
            const QString reason = narrower ? narrower(object.module, header) : QString();
            if (!reason.isEmpty())
                found << finding(object.target, object.module,
                                 QStringLiteral("%1 includes %2 (%3)").arg(source, header, reason));
        }
    }
    found.sort();
    return found;
}

// Matches the undefined symbols of each product object with the modules that define them. This
// finds uses that no include shows, such as a function declared by hand. An object without an
// entry in the symbol table neither defines nor uses anything here.
SymbolUses symbol_uses(const BuildRecords& records, const ModuleOrder& order,
                       const QHash<QString, ObjectSymbols>& symbols)
{
    // Which modules define each symbol.
    QHash<QString, QSet<QString>> owners;
    // All owners must be collected before any use is judged, as an object may need a symbol that a
    // later one defines. The owners form a set because several modules can define the same symbol,
    // for example an inline function.
    for (const BuiltObject& object : records.objects) {
        if (!is_product_place(object.module))
            continue;
        for (const QString& symbol : symbols.value(object.object).defined)
            owners[symbol].insert(object.module);
    }
    SymbolUses uses;
    for (const BuiltObject& object : records.objects) {
        if (!is_product_place(object.module))
            continue;
        // The first symbol of each module that the object may not use.
        QHash<QString, QString> wrong;
        for (const QString& symbol : symbols.value(object.object).undefined) {
            const auto found = owners.constFind(symbol);
            // A symbol without an owner comes from outside the product modules, and one that the
            // object's own module defines needs no other module.
            if (found == owners.cend() || found.value().contains(object.module))
                continue;
            bool allowed = false;
            // One permitted owner is enough, even if modules that may not be used define the
            // symbol as well.
            for (const QString& owner : found.value())
                allowed = allowed || may_use(order, object.module, owner);
            if (allowed) {
                ++uses.allowed;
                continue;
            }
            for (const QString& owner : found.value()) {
                // Keeps the smallest name, so the finding does not change with the order of the
                // symbols. If an object wrongly uses f and g of one module, only f is reported.
                if (!wrong.contains(owner) || symbol < wrong.value(owner))
                    wrong.insert(owner, symbol);
            }
        }
        for (auto it = wrong.cbegin(); it != wrong.cend(); ++it) {
            uses.misplaced << finding(object.target, object.module,
                                      QStringLiteral("%1 uses %2 of %3")
                                          .arg(records.relative(object.source), demangled(it.value()), it.key()));
        }
    }
    uses.misplaced.sort();
    return uses;
}

QStringList misplaced_link_inputs(const BuildRecords& records, const ModuleOrder& order)
{
    // The pointers refer to elements of the records, which stay unchanged throughout the call.
    QHash<QString, const BuiltArtifact*> artifacts;
    for (const BuiltArtifact& artifact : records.artifacts)
        artifacts.insert(artifact.path, &artifact);
    QSet<QString> objects;
    for (const BuiltObject& object : records.objects)
        objects.insert(object.object);
    QStringList found;
    for (const BuiltArtifact& artifact : records.artifacts) {
        // Archives are skipped because they only collect objects; the check is about what
        // executables and shared libraries link.
        if (artifact.kind == BuiltArtifact::Kind::Archive || !is_product_place(artifact.module))
            continue;
        for (const QString& file : artifact.inputs) {
            if (records.place(file).isNull() || objects.contains(file))
                continue; // a system library, or an object (whose place is misplaced_sources')
            const BuiltArtifact* linked = artifacts.value(file);
            // A path that no artifact has gives a null pointer: the file lies in the source or
            // build folder, yet no recorded target makes it.
            if (!linked) {
                found << finding(artifact.target, artifact.module,
                                 QStringLiteral("links %1, which the build does not make").arg(records.relative(file)));
            } else if (!is_product_place(linked->module) || !order.contains(linked->module) ||
                       !may_use(order, artifact.module, linked->module)) {
                found << finding(artifact.target, artifact.module,
                                 QStringLiteral("links %1 of %2")
                                     .arg(records.relative(file),
                                          linked->module.isNull() ? QStringLiteral("no module") : linked->module));
            }
        }
    }
    found.sort();
    return found;
}

QStringList finding_targets(const QStringList& findings)
{
    // Takes the text before the first space, so "app (core): ..." gives "app". Several findings of
    // one target give its name once.
    QSet<QString> targets;
    for (const QString& finding : findings)
        targets.insert(finding.section(QLatin1Char(' '), 0, 0));
    QStringList names(targets.cbegin(), targets.cend());
    names.sort();
    return names;
}

QString demangled(const QString& symbol)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free and not
    // with delete.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    // A name that is not a mangled C++ name, such as that of a C function, gives a status other
    // than 0 and is returned as it came.
    return status == 0 && name ? QString::fromLatin1(name.get()) : symbol;
}

} // namespace testing_support
