#pragma once
// The look-up lists of the fields that name a record: the master items, the
// quotes, and the items of one quote, each read from its keyed file through
// the keyed-file operations when the list opens, so that on a shared
// database it shows what is stored at that moment. A walk leaves no record
// current for the screen: every screen looks up the number picked afresh,
// as one typed by hand, and a record deleted meanwhile is missing there.
//
// The screens use these for their number fields.

#include <functional>
#include <string>

#include "state/program.h"
#include "ui/look_up_list.h"

namespace tarven {

// " FIND MASTER ITEM ": number, description, unit and price of each master.
ui::LookUp masterLookUp(Program& program);

// " FIND QUOTE ": number, name and description of each quote.
ui::LookUp quoteLookUp(Program& program);

// " FIND QUOTE ITEM ": item number, description, quantity and price of each
// item of the quote whose number quoteNumber gives when the list opens; no
// list while it gives an empty text.
ui::LookUp quoteItemLookUp(Program& program, std::function<std::string()> quoteNumber);

}  // namespace tarven
