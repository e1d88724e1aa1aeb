#pragma once
// Several programs on one shared database: a write of a record that another
// program changed or deleted since this one read it, or an insert of a key
// that another program added since this one looked it up, is refused by the
// record manager. The screens tell the user and start again with what is
// stored now, so that nothing is overwritten or lost unseen.
//
// The screens use it after each write of the current record.

#include <cstdint>

#include "state/program.h"
#include "store/record_manager.h"
#include "ui/messages.h"

namespace tarven {

// Whether the write with this status was refused for another program's
// change. In a data folder, which one program has to itself, a missing
// record or a taken key cannot come from elsewhere.
inline bool changedElsewhere(const Program& program, std::int16_t writeStatus) {
  namespace status = store::status;
  return writeStatus == status::changedElsewhere ||
         (program.sharedDatabase && (writeStatus == status::invalidPositioning || writeStatus == status::duplicateKey));
}

inline void tellChangedElsewhere(Program& program) {
  ui::showMessage(program.console, program.form, "RECORD CHANGED ELSEWHERE!");
}

// The same, telling the user when it was.
inline bool refusedAsChangedElsewhere(Program& program, std::int16_t writeStatus) {
  const bool elsewhere = changedElsewhere(program, writeStatus);
  if (elsewhere) tellChangedElsewhere(program);
  return elsewhere;
}

}  // namespace tarven
