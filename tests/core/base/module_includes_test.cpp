// Each module includes only the modules below it: core, then ui, then viewers, then the feature
// modules (which include none of each other), then project (which uses validation), then app.
// This reads the product sources and lists each include that reaches sideways or upwards.

#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace
{

const QStringList BASE_MODULES = {QStringLiteral("core"), QStringLiteral("ui"), QStringLiteral("viewers")};

// The modules each module may include besides itself; app may include every module.
QHash<QString, QSet<QString>> allowed_includes()
{
    const QSet<QString> base(BASE_MODULES.begin(), BASE_MODULES.end());
    QHash<QString, QSet<QString>> allowed;
    allowed.insert(QStringLiteral("core"), {});
    allowed.insert(QStringLiteral("ui"), {QStringLiteral("core")});
    allowed.insert(QStringLiteral("viewers"), {QStringLiteral("core"), QStringLiteral("ui")});
    for (const char* feature : {"shots", "storyboard", "asset_library", "health", "validation", "cleanup"}) {
        allowed.insert(QString::fromLatin1(feature), base);
    }
    QSet<QString> project = base;
    project.insert(QStringLiteral("validation"));
    allowed.insert(QStringLiteral("project"), project);
    return allowed;
}

// The first folder of an include path in quotes ("shots/page/x.h" gives "shots"), or nothing.
QString included_module(const QString& line)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([a-z_]+)/)re"));
    const QRegularExpressionMatch match = include.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

// "path:line: module" for each include of `module`'s sources that its rule does not allow.
QStringList misplaced_includes(const QDir& source, const QString& module, const QSet<QString>& allowed,
                               const QSet<QString>& modules, int& files)
{
    QStringList found;
    files += testing_support::read_source_lines(
        source, module, [&](const QString& relative, int number, const QString& line) {
            const QString target = number == 0 ? QStringLiteral("unreadable") : included_module(line);
            if (number == 0 || (modules.contains(target) && target != module && !allowed.contains(target))) {
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(target);
            }
        });
    return found;
}

} // namespace

TEST(ModuleIncludes, TheCheckReadsQuotedIncludesOnly)
{
    const std::pair<const char*, const char*> lines[] = {
        {R"l(#include "shots/page/ShotsManagementPage.h")l", "shots"},
        {R"l(  #  include "core/base/clock.h")l", "core"},
        {R"l(#include <QString>)l", ""},
        {R"l(// #include "shots/x.h" would be wrong here)l", ""},
        {R"l(#include "local_header.h")l", ""},
    };
    for (const auto& [line, module] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(included_module(QString::fromUtf8(line)), QString::fromLatin1(module));
    }
}

TEST(ModuleIncludes, NoModuleIncludesASiblingOrAModuleAboveIt)
{
    const QDir source(QStringLiteral(ZEPRA_SOURCE_DIR));
    const QHash<QString, QSet<QString>> allowed = allowed_includes();
    QSet<QString> modules(allowed.keyBegin(), allowed.keyEnd());
    modules.insert(QStringLiteral("app"));
    QStringList misplaced;
    int files = 0;
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        ASSERT_TRUE(source.exists(it.key())) << it.key().toStdString();
        misplaced << misplaced_includes(source, it.key(), it.value(), modules, files);
    }
    EXPECT_GT(files, 200);
    EXPECT_TRUE(misplaced.isEmpty()) << "Includes against the module order:\n"
                                     << misplaced.join(QLatin1Char('\n')).toStdString();
}
