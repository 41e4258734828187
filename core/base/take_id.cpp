/*
 * Derives ids from their text alone, so equal inputs give equal ids.
 */
#include "core/base/take_id.h"

#include <QUuid>

namespace core
{

QString uuid5_dns(const QString& name)
{
    static const QUuid dns_namespace(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(dns_namespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

QString make_take_id(qint64 shot_id, const QString& take_type, const QString& name)
{
    // The two-argument arg() fills both places in one pass, so a "%3" inside take_type stays
    // literal.
    return uuid5_dns(QStringLiteral("%1_%2_%3").arg(shot_id).arg(take_type, name));
}

} // namespace core
