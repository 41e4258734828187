#pragma once

#include "core/store/shot_records.h"

namespace shots
{

// One row of a table as read from the project database (the project store's record type), used
// for the shot record and the take records of the shot details editor.
using Record = core::Record;
using RecordList = core::RecordList;

// True when the take record counts as starred: a `starred` entry present, not NULL-as-zero and
// not equal to 0. (A NULL value counts as starred, as any value other than 0 does.)
bool record_is_starred(const Record& take);

// The shot's takes ordered for display: starred first, then by take_id in code-point order;
// stable. A record without take_id sorts as empty text.
RecordList sort_takes_for_display(const RecordList& takes);

} // namespace shots
