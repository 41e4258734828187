#include "tests/support/thread_starts.h"

#include "tests/support/module_guards.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace testing_support
{

namespace
{

// The sources of core's wrappers, which start threads and reach Qt's global pool by design.
const QStringList WRAPPERS = {QStringLiteral("core/base/thread_priority.cpp"),
                              QStringLiteral("core/base/background_task.cpp")};

bool is_wrapper(const ProductObject& object)
{
    return object.own && object.module == QLatin1String("core") && WRAPPERS.contains(object.relative);
}

// Demangles each symbol once: the objects share most of what they use.
class Names
{
public:
    const QString& of(const QString& symbol)
    {
        auto found = m_names.find(symbol);
        if (found == m_names.end())
            found = m_names.insert(symbol, demangled(symbol));
        return found.value();
    }

private:
    QHash<QString, QString> m_names;
};

const QString ENTER = QStringLiteral("core::enter_background_priority(");

// The classes of the product whose run() enters the background priority: a run() without arguments
// that one object alone defines (out of line, as a template's or an inline run() is defined in every
// object that uses it) and that object uses core::enter_background_priority().
QSet<QString> lowered_run_classes(const std::vector<ProductObject>& objects,
                                  const QHash<QString, ObjectSymbols>& symbols, Names& names)
{
    static const QString RUN = QStringLiteral("::run()");
    QHash<QString, int> definers;
    QSet<QString> entering;
    for (const ProductObject& object : objects) {
        const ObjectSymbols own = symbols.value(object.file);
        const bool enters = std::any_of(own.undefined.cbegin(), own.undefined.cend(),
                                        [&](const QString& symbol) { return names.of(symbol).startsWith(ENTER); });
        for (const QString& symbol : own.defined) {
            const QString& name = names.of(symbol);
            if (!name.endsWith(RUN))
                continue;
            const QString owner = name.chopped(RUN.size());
            ++definers[owner];
            if (enters)
                entering.insert(owner);
        }
    }
    QSet<QString> classes;
    for (const QString& owner : entering) {
        if (definers.value(owner) == 1)
            classes.insert(owner);
    }
    return classes;
}

// Whether `name` is the constructor or the vtable of one of `classes`.
bool makes_one_of(const QString& name, const QSet<QString>& classes)
{
    static const QString VTABLE = QStringLiteral("vtable for ");
    if (name.startsWith(VTABLE))
        return classes.contains(name.mid(VTABLE.size()));
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open < 0)
        return false;
    const QString function = name.left(open);
    const qsizetype last = function.lastIndexOf(QLatin1String("::"));
    if (last < 0)
        return false;
    const QString owner = function.left(last);
    return classes.contains(owner) && function.mid(last + 2) == owner.section(QLatin1String("::"), -1);
}

// What one object's symbols show.
struct Seen
{
    QString start; // the first symbol that starts a thread or hands work to a pool
    bool global_pool = false;
    bool door = false;
};

Seen seen_in(const ObjectSymbols& own, const QSet<QString>& lowered_classes, Names& names)
{
    Seen seen;
    QStringList used(own.undefined.cbegin(), own.undefined.cend());
    used.sort(); // the same first start in every run
    for (const QString& symbol : used) {
        const QString& name = names.of(symbol);
        const QString start = thread_start_of(name);
        if (!start.isEmpty() && seen.start.isEmpty())
            seen.start = start;
        seen.global_pool = seen.global_pool || is_global_pool(name);
        seen.door = seen.door || is_priority_door(name) || makes_one_of(name, lowered_classes);
    }
    // An inline constructor of a lowered class is defined where it is used.
    for (const QString& symbol : own.defined)
        seen.door = seen.door || makes_one_of(names.of(symbol), lowered_classes);
    return seen;
}

QString named(const ProductObject& object)
{
    return QStringLiteral("%1 (%2): %3")
        .arg(object.target, object.module.isNull() ? QStringLiteral("no objects of its own") : object.module,
             object.own ? object.relative : object.relative + QStringLiteral(" (not its module's own)"));
}

} // namespace

QString thread_start_of(const QString& symbol)
{
    static const QStringList members = {
        QStringLiteral("QThread::start("),
        QStringLiteral("QThread::createThreadImpl("), // QThread::create()
        QStringLiteral("QThreadPool::start("),
        QStringLiteral("QThreadPool::tryStart("),
        QStringLiteral("QThreadPool::startOnReservedThread("),
        QStringLiteral("QtConcurrent::ThreadEngineBase::start"), // map, filter, their blocking forms
        QStringLiteral("std::thread::_M_start_thread("),         // std::thread, std::jthread, std::async
    };
    static const QSet<QString> functions = {QStringLiteral("pthread_create"), QStringLiteral("thrd_create"),
                                            QStringLiteral("clone"), QStringLiteral("clone3")};
    if (functions.contains(symbol))
        return symbol;
    for (const QString& member : members) {
        if (symbol.startsWith(member))
            return symbol;
    }
    return QString();
}

bool is_global_pool(const QString& symbol)
{
    return symbol.startsWith(QLatin1String("QThreadPool::globalInstance("));
}

bool is_priority_door(const QString& symbol)
{
    static const QStringList doors = {
        ENTER,
        QStringLiteral("core::background_pool("),
        QStringLiteral("core::window_pool("),
        QStringLiteral("core::background_lane("),
        QStringLiteral("core::pool_at_callers_priority("),
        QStringLiteral("core::background_detail::start("), // core::run_in_background()
    };
    return std::any_of(doors.cbegin(), doors.cend(),
                       [&symbol](const QString& door) { return symbol.startsWith(door); });
}

ThreadStarts thread_starts(const BuildRecords& records, const QHash<QString, ObjectSymbols>& symbols)
{
    const std::vector<ProductObject> objects = product_objects(records);
    Names names;
    const QSet<QString> lowered_classes = lowered_run_classes(objects, symbols, names);
    ThreadStarts starts;
    for (const ProductObject& object : objects) {
        if (is_wrapper(object))
            continue;
        const Seen seen = seen_in(symbols.value(object.file), lowered_classes, names);
        if (seen.global_pool) {
            starts.unlowered << named(object) +
                                    QStringLiteral(" reaches Qt's global pool, whose threads are never lowered "
                                                   "(core::pool_at_callers_priority() hands it out)");
        }
        if (seen.start.isEmpty())
            continue;
        if (seen.door)
            ++starts.through_doors;
        else
            starts.unlowered << named(object) + QStringLiteral(" starts a thread or hands work to a pool (%1) "
                                                               "without entering the background priority")
                                                    .arg(seen.start);
    }
    starts.unlowered.sort();
    return starts;
}

} // namespace testing_support
