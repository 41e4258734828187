#pragma once

#include "health/analysis/routing_record.h"

#include <QString>

// Texts of the Routing page's rows.
namespace health::routing_text
{

// Every letter that begins the text or follows a character that is not a letter becomes upper
// case, every other letter lower case ("orphaned_files" gives "Orphaned_Files").
QString title_case(const QString& text);

// The numeric order key of an id: its whole-number value when its text form consists of the digits
// 0 to 9 only, otherwise 999999.
qint64 id_order_key(const Value& id);

// The file name of a stored path: its last non-empty component, "/" and "\" both separating.
QString file_name_of(const QString& path);

} // namespace health::routing_text
