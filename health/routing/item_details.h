#pragma once

#include "health/routing/RoutingItem.h"

#include <QString>

namespace health
{

// The rich text of the "Item Details" box of a node: a heading with its status icon and name, its
// kind, its status, the summary of its details texts, an "Information" list laid out by the kind
// of its record, and for empty-folder records a note on why empty asset folders are normal. Every
// value is HTML-escaped after it is formed, so names and paths read as written.
QString item_details_text(const RoutingItem& routing_item);

} // namespace health
