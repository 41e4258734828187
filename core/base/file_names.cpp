/*
 * Both public functions cut the path down to its last component and split it at the same dot, so
 * stem plus extension always gives that component back.
 */
#include "core/base/file_names.h"

namespace core
{
namespace
{

QString file_name(const QString& file_path)
{
    QString path = file_path;
    // Without this, "shots/a.png/" would give an empty name instead of "a.png". The size test
    // stops at a lone "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

qsizetype extension_start(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 || dot == name.size() - 1 ? -1 : dot;
}

} // namespace

QString file_extension(const QString& file_path)
{
    const QString name = file_name(file_path);
    const qsizetype dot = extension_start(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString file_stem(const QString& file_path)
{
    const QString name = file_name(file_path);
    const qsizetype dot = extension_start(name);
    return dot < 0 ? name : name.left(dot);
}

} // namespace core
