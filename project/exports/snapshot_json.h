#pragma once

#include "core/base/json_file.h"

#include <QByteArray>

namespace project::exports
{

// The written form of the project snapshot: printable ASCII only (\uXXXX in lower-case hex for
// everything else, surrogate pairs above U+FFFF), an indent of 2, members in their order, "{}"
// and "[]" for empty containers, no line break at the end; reals in their shortest form with a
// point or an exponent (3.0, 1e-05), NaN and the infinities as the bare tokens NaN, Infinity and
// -Infinity, as the snapshot format has them (outside strict JSON).
QByteArray snapshot_json(const core::Json& value);

} // namespace project::exports
