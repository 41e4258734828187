#pragma once

#include <QString>

namespace core
{

// The text form of the UUID version 5 in the DNS namespace of `name`.
QString uuid5_dns(const QString& name);

// A take's id: uuid5_dns("<shot_id>_<take_type>_<name>").
QString make_take_id(qint64 shot_id, const QString& take_type, const QString& name);

} // namespace core
