#include "tests/support/build_records.h"

#include "core/base/json_file.h"
#include "tests/support/product_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace testing_support
{

namespace
{

constexpr int TOOL_TIMEOUT_MS = 240000;
// nm is given this many files at a time, well within the command-line limit.
constexpr qsizetype NM_BATCH = 200;

// Runs `program` with `arguments` and answers its standard output, or adds why it failed to
// `problems` and answers nothing.
QByteArray run_tool(const QString& program, const QStringList& arguments, QStringList* problems)
{
    QProcess tool;
    tool.start(program, arguments);
    const bool finished = tool.waitForFinished(TOOL_TIMEOUT_MS);
    const QByteArray output = tool.readAllStandardOutput();
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        *problems << QStringLiteral("%1 %2 failed: %3")
                         .arg(program, arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(tool.readAllStandardError()).trimmed());
        return {};
    }
    return output;
}

QString canonical_or_clean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Canonical absolute paths of the paths a build writes relative to its folder, remembered: the
// dependency records name the same headers thousands of times.
class PathResolver
{
public:
    explicit PathResolver(const QString& directory) : m_directory(directory) {}

    QString resolve(const QString& path)
    {
        const auto found = m_known.constFind(path);
        if (found != m_known.cend())
            return found.value();
        const QString resolved = canonical_or_clean(QDir(m_directory).absoluteFilePath(path));
        m_known.insert(path, resolved);
        return resolved;
    }

private:
    QString m_directory;
    QHash<QString, QString> m_known;
};

QString under(const QString& dir, const QString& absolute)
{
    const QString prefix = dir + QLatin1Char('/');
    return absolute.startsWith(prefix) ? absolute.mid(prefix.size()) : QString();
}

// output -> rule, from `ninja -t targets all` ("<output>: <rule>").
QHash<QString, QString> read_rules(const BuildRecords& records, const BuildTools& tools, QStringList* problems)
{
    QHash<QString, QString> rules;
    const QByteArray text = run_tool(tools.ninja,
                                     {QStringLiteral("-C"), records.build_dir, QStringLiteral("-t"),
                                      QStringLiteral("targets"), QStringLiteral("all")},
                                     problems);
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
        if (colon > 0)
            rules.insert(QDir::cleanPath(QDir(records.build_dir).absoluteFilePath(line.left(colon))),
                         line.mid(colon + 2).trimmed());
    }
    return rules;
}

// object (absolute) -> the files its dependency record names, from `ninja -t deps`. -n keeps Ninja
// from rewriting its log, since other tests may read it at the same time.
QHash<QString, QStringList> read_dependency_records(const BuildRecords& records, const BuildTools& tools,
                                                    PathResolver& resolver, QStringList* problems)
{
    QHash<QString, QStringList> deps;
    const QByteArray text = run_tool(
        tools.ninja,
        {QStringLiteral("-n"), QStringLiteral("-C"), records.build_dir, QStringLiteral("-t"), QStringLiteral("deps")},
        problems);
    static const QRegularExpression head(QStringLiteral(R"(^(\S.*): #deps \d+, deps mtime \d+ \((\w+)\)$)"));
    QStringList* current = nullptr;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char(' '))) {
            const QRegularExpressionMatch match = head.match(line);
            current = nullptr;
            if (match.hasMatch() && match.captured(2) == QLatin1String("VALID")) {
                current = &deps[QDir::cleanPath(QDir(records.build_dir).absoluteFilePath(match.captured(1)))];
            }
            continue;
        }
        if (current)
            *current << resolver.resolve(line.trimmed());
    }
    return deps;
}

// The segments of an edge's shell line (": && c++ ... -o out ... && post-build && :").
QList<QStringList> command_segments(const QStringList& tokens)
{
    QList<QStringList> segments(1);
    for (const QString& token : tokens) {
        if (token == QLatin1String("&&") || token == QLatin1String("||") || token == QLatin1String(";"))
            segments.append(QStringList());
        else
            segments.last() << token;
    }
    return segments;
}

// The linker's own arguments in one link command's segment (the compiler left out): -Wl,a,b and
// -Xlinker a give a and b, "-L dir" and "-l name" join up, -o and its file are left out.
QStringList linker_items(const QStringList& segment)
{
    QStringList items;
    for (qsizetype i = 1; i < segment.size(); ++i) {
        const QString& token = segment.at(i);
        const bool takes_next = token == QLatin1String("-o") || token == QLatin1String("-Xlinker") ||
                                token == QLatin1String("-L") || token == QLatin1String("-l");
        if (takes_next && i + 1 < segment.size()) {
            if (token != QLatin1String("-o"))
                items << (token == QLatin1String("-Xlinker") ? segment.at(i + 1) : token + segment.at(i + 1));
            ++i;
        } else if (token.startsWith(QLatin1String("-Wl,"))) {
            items << token.mid(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            items << token;
        }
    }
    return items;
}

// What one link command names, each resolved to an absolute path where it is a file: the segment
// of the edge's shell line that writes `output` with -o. -lname and -l:file are looked up in the
// -L folders as the linker does; a name found in none stays as written.
QStringList linked_files(const QStringList& tokens, const QString& directory, const QString& output)
{
    const QDir dir(directory);
    const auto absolute = [&dir](const QString& path) { return QDir::cleanPath(dir.absoluteFilePath(path)); };
    for (const QStringList& segment : command_segments(tokens)) {
        const qsizetype o = segment.indexOf(QStringLiteral("-o"));
        if (o < 0 || o + 1 >= segment.size() || absolute(segment.at(o + 1)) != output)
            continue;
        QStringList search;
        QStringList linked;
        for (const QString& item : linker_items(segment)) {
            if (item.startsWith(QLatin1String("-L"))) {
                search << absolute(item.mid(2));
            } else if (item.startsWith(QLatin1String("-l"))) {
                const QString name = item.mid(2);
                const QStringList files =
                    name.startsWith(QLatin1Char(':'))
                        ? QStringList{name.mid(1)}
                        : QStringList{QStringLiteral("lib%1.so").arg(name), QStringLiteral("lib%1.a").arg(name)};
                QString found = item;
                for (const QString& folder : search) {
                    for (const QString& file : files) {
                        if (found == item && QFileInfo(QDir(folder).filePath(file)).isFile())
                            found = canonical_or_clean(QDir(folder).filePath(file));
                    }
                }
                linked << found;
            } else if (!item.startsWith(QLatin1Char('-'))) {
                linked << (QFileInfo(absolute(item)).isFile() ? canonical_or_clean(absolute(item)) : item);
            }
        }
        return linked;
    }
    return {};
}

// The files that the archive command of `output` puts into it: what follows the archive on the
// segment of the archiver `ar`.
QStringList archived_files(const QStringList& tokens, const QString& directory, const QString& output,
                           const QString& ar)
{
    const QDir dir(directory);
    for (const QStringList& segment : command_segments(tokens)) {
        if (segment.isEmpty() || QFileInfo(segment.first()).fileName() != QFileInfo(ar).fileName())
            continue;
        QStringList files;
        bool after = false;
        for (qsizetype i = 1; i < segment.size(); ++i) {
            const QString path = QDir::cleanPath(dir.absoluteFilePath(segment.at(i)));
            if (!after) {
                after = path == output;
            } else if (!segment.at(i).startsWith(QLatin1Char('-'))) {
                files << (QFileInfo(path).isFile() ? canonical_or_clean(path) : path);
            }
        }
        if (after)
            return files;
    }
    return {};
}

bool is_object_file(const QString& path)
{
    return path.endsWith(QLatin1String(".o")) || path.endsWith(QLatin1String(".obj"));
}

// One link edge of the build, before its objects are known.
struct Link
{
    BuiltArtifact artifact;
    QString directory;
    QStringList tokens;
};

// The compile of `output`, from its edge; its target and folder come from where CMake keeps the
// target's objects: <folder>/CMakeFiles/<target>.dir/...
void read_compile(BuildRecords& records, PathResolver& resolver, const core::Json& edge, const QString& output,
                  const QStringList& tokens)
{
    static const QRegularExpression object_folder(QStringLiteral(R"(^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/)"));
    const QRegularExpressionMatch match = object_folder.match(under(records.build_dir, output));
    if (!match.hasMatch()) {
        records.problems << QStringLiteral("%1: no target folder of the object").arg(output);
        return;
    }
    BuiltObject object;
    object.object = output;
    object.source = resolver.resolve(QDir(QString::fromStdString(edge.value("directory", std::string())))
                                         .absoluteFilePath(QString::fromStdString(edge.value("file", std::string()))));
    object.command = tokens;
    object.target = match.captured(2);
    // A target of the top folder keeps its objects in <build>/CMakeFiles.
    object.module =
        match.captured(1).isEmpty() ? QStringLiteral("") : match.captured(1).section(QLatin1Char('/'), 0, 0);
    records.objects.push_back(object);
}

// The names of the members of the archive `path`, as `ar t` lists them.
QStringList archive_members(const QString& path, const BuildTools& tools, QStringList* problems)
{
    QStringList members;
    for (const QByteArray& raw : run_tool(tools.ar, {QStringLiteral("t"), path}, problems).split('\n')) {
        if (!raw.trimmed().isEmpty())
            members << QString::fromUtf8(raw.trimmed());
    }
    return members;
}

// Fills in what `link` takes in, given the objects compiled for each target.
void read_artifact(BuildRecords& records, const BuildTools& tools, Link& link,
                   const QHash<QString, std::vector<const BuiltObject*>>& own, const QSet<QString>& compiled)
{
    BuiltArtifact& artifact = link.artifact;
    const std::vector<const BuiltObject*> objects = own.value(artifact.target);
    if (!objects.empty())
        artifact.module = objects.front()->module;
    QSet<QString> own_objects;
    for (const BuiltObject* object : objects)
        own_objects.insert(object->object);
    if (artifact.kind == BuiltArtifact::Kind::Archive) {
        artifact.inputs = archived_files(link.tokens, link.directory, artifact.path, tools.ar);
        // Only the product's archives are read: the tests' need not have been built.
        if (artifact.module.isNull() || is_product_place(artifact.module)) {
            if (QFileInfo::exists(artifact.path))
                artifact.members = archive_members(artifact.path, tools, &records.problems);
            else
                records.problems << artifact.path + QStringLiteral(": not built");
        }
        // A member that no file of the archive command accounts for was put there otherwise.
        QHash<QString, int> accounted;
        for (const QString& input : artifact.inputs)
            ++accounted[QFileInfo(input).fileName()];
        for (const QString& member : artifact.members) {
            if (accounted.value(member) > 0)
                --accounted[member];
            else
                artifact.foreign_objects << QStringLiteral("%1[%2]").arg(artifact.path, member);
        }
    } else {
        artifact.inputs = linked_files(link.tokens, link.directory, artifact.path);
        if (artifact.inputs.isEmpty())
            records.problems << artifact.path + QStringLiteral(": no link command that writes it");
    }
    for (const QString& file : artifact.inputs) {
        if ((is_object_file(file) || compiled.contains(file)) && !own_objects.contains(file))
            artifact.foreign_objects.prepend(file);
    }
}

// Every compile and link of the build: `ninja -t compdb` gives each edge's command, and the rule
// of each output (`ninja -t targets all`) tells a compile from a link and names the target.
void read_edges(BuildRecords& records, const BuildTools& tools, PathResolver& resolver)
{
    const QHash<QString, QString> rules = read_rules(records, tools, &records.problems);
    const QByteArray text = run_tool(
        tools.ninja,
        {QStringLiteral("-C"), records.build_dir, QStringLiteral("-t"), QStringLiteral("compdb"), QStringLiteral("-x")},
        &records.problems);
    const core::Json edges = core::Json::parse(text.toStdString(), nullptr, false);
    if (!edges.is_array()) {
        records.problems << QStringLiteral("ninja -t compdb gave no list of commands");
        return;
    }
    static const QRegularExpression compile(QStringLiteral(R"(^\w+_COMPILER__)"));
    static const QRegularExpression link(
        QStringLiteral(R"(^\w+?_(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)_LINKER__(.+)$)"));
    std::vector<Link> links;
    for (const core::Json& edge : edges) {
        const QString directory = QString::fromStdString(edge.value("directory", std::string()));
        const QString output = QDir::cleanPath(
            QDir(directory).absoluteFilePath(QString::fromStdString(edge.value("output", std::string()))));
        const QString rule = rules.value(output);
        const QStringList tokens = QProcess::splitCommand(QString::fromStdString(edge.value("command", std::string())));
        if (compile.match(rule).hasMatch()) {
            read_compile(records, resolver, edge, output, tokens);
            continue;
        }
        const QRegularExpressionMatch match = link.match(rule);
        if (!match.hasMatch())
            continue;
        Link found{{}, directory, tokens};
        const QString kind = match.captured(1);
        found.artifact.kind = kind == QLatin1String("STATIC_LIBRARY") ? BuiltArtifact::Kind::Archive
                              : kind == QLatin1String("EXECUTABLE")   ? BuiltArtifact::Kind::Executable
                                                                      : BuiltArtifact::Kind::SharedLibrary;
        found.artifact.path = output;
        // <target>_<configuration>; the configuration is one word (or none).
        const QString rest = match.captured(2);
        found.artifact.target = rest.left(rest.lastIndexOf(QLatin1Char('_')));
        links.push_back(found);
    }
    QHash<QString, std::vector<const BuiltObject*>> own;
    QSet<QString> compiled;
    for (const BuiltObject& object : records.objects) {
        own[object.target].push_back(&object);
        compiled.insert(object.object);
    }
    for (Link& link : links) {
        read_artifact(records, tools, link, own, compiled);
        records.artifacts.push_back(link.artifact);
    }
}

} // namespace

QString BuildRecords::place(const QString& absolute) const
{
    for (const QString& tree : {build_dir, source_dir}) {
        const QString inside = under(tree, absolute);
        if (!inside.isNull())
            return inside.contains(QLatin1Char('/')) ? inside.section(QLatin1Char('/'), 0, 0) : QStringLiteral("");
    }
    return QString();
}

QString BuildRecords::relative(const QString& absolute) const
{
    for (const QString& tree : {build_dir, source_dir}) {
        const QString inside = under(tree, absolute);
        if (!inside.isNull())
            return inside;
    }
    return absolute;
}

bool is_product_place(const QString& module)
{
    return !module.isNull() && is_product_folder(module);
}

std::vector<ProductObject> product_objects(const BuildRecords& records)
{
    std::vector<ProductObject> objects;
    QHash<QString, QString> compiled; // object -> module
    for (const BuiltObject& object : records.objects) {
        if (!is_product_place(object.module))
            continue;
        compiled.insert(object.object, object.module);
        objects.push_back({object.object, object.target, object.module, records.relative(object.source),
                           records.place(object.source) == object.module});
    }
    for (const BuiltArtifact& artifact : records.artifacts) {
        if (!artifact.module.isNull() && !is_product_place(artifact.module))
            continue;
        for (const QString& foreign : artifact.foreign_objects) {
            if (!artifact.module.isNull() && compiled.value(foreign) == artifact.module)
                continue;
            objects.push_back({foreign, artifact.target, artifact.module, records.relative(foreign), false});
        }
    }
    return objects;
}

BuildRecords read_build_records(const QString& source_dir, const QString& build_dir, const BuildTools& tools)
{
    BuildRecords records;
    records.source_dir = canonical_or_clean(source_dir);
    records.build_dir = canonical_or_clean(build_dir);
    if (!QFileInfo::exists(QDir(records.build_dir).filePath(QStringLiteral("build.ninja")))) {
        records.problems << records.build_dir + QStringLiteral(" holds no build.ninja: the guards read a Ninja build");
        return records;
    }
    PathResolver resolver(records.build_dir);
    read_edges(records, tools, resolver);
    const QHash<QString, QStringList> deps = read_dependency_records(records, tools, resolver, &records.problems);
    for (BuiltObject& object : records.objects) {
        const auto found = deps.constFind(object.object);
        object.recorded = found != deps.cend();
        if (object.recorded)
            object.includes = found.value();
    }
    return records;
}

QHash<QString, ObjectSymbols> read_symbols(const QStringList& files, const QString& nm, QStringList* problems)
{
    QHash<QString, ObjectSymbols> symbols;
    // "<file>: <symbol> <type> ..." or "<archive>[<member>]: <symbol> <type> ..."
    static const QRegularExpression line(QStringLiteral(R"(^(.*?)(\[[^\]]+\])?: (\S+) (\S))"));
    static const QString defined_types = QStringLiteral("ABCDGRSTVWiu");
    for (qsizetype first = 0; first < files.size(); first += NM_BATCH) {
        const QStringList batch = files.mid(first, NM_BATCH);
        const QByteArray text = run_tool(nm, QStringList{QStringLiteral("-A"), QStringLiteral("-P")} + batch, problems);
        for (const QByteArray& raw : text.split('\n')) {
            const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
            if (!match.hasMatch())
                continue;
            ObjectSymbols& object = symbols[match.captured(1) + match.captured(2)];
            const QString symbol = match.captured(3).section(QLatin1Char('@'), 0, 0);
            const QChar type = match.captured(4).at(0);
            // w and v: a weak reference, which the linker fills from any object that defines it.
            if (type == QLatin1Char('U') || type == QLatin1Char('w') || type == QLatin1Char('v'))
                object.undefined.insert(symbol);
            else if (defined_types.contains(type))
                object.defined.insert(symbol);
        }
    }
    return symbols;
}

QHash<QString, ObjectSymbols> read_product_symbols(const BuildRecords& records, const BuildTools& tools,
                                                   QStringList* problems)
{
    QStringList files;
    for (const BuiltObject& object : records.objects) {
        if (is_product_place(object.module)) {
            if (QFileInfo::exists(object.object))
                files << object.object;
            else
                *problems << object.object + QStringLiteral(": not built");
        }
    }
    // The members an archive holds beyond its own objects come from the archive itself.
    QSet<QString> archives;
    for (const BuiltArtifact& artifact : records.artifacts) {
        if (!is_product_place(artifact.module) && !artifact.module.isNull())
            continue;
        for (const QString& foreign : artifact.foreign_objects) {
            if (foreign.endsWith(QLatin1Char(']')))
                archives.insert(artifact.path);
            else if (!files.contains(foreign))
                files << foreign;
        }
    }
    files << QStringList(archives.cbegin(), archives.cend());
    QHash<QString, ObjectSymbols> symbols = read_symbols(files, tools.nm, problems);
    // An object without symbols is listed by nm with none; it is still read.
    for (const QString& file : files)
        symbols[file];
    return symbols;
}

} // namespace testing_support
