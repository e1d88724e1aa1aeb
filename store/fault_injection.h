#pragma once
// Faults at the storage seam, for tests: from the moment a fault is set,
// every step that changes a keyed file on disk (a write, a truncation, a
// flush to the device, the removal of a journal) fails as the fault says,
// once a given number of such steps has gone through, until the fault is
// cleared. It acts on every keyed file of the process, open or not.
//
// Tests of every folder may use this header; the program never does.

namespace tarven::store::testing {

enum class WriteFault {
  diskFull,     // as a full disk answers
  deviceError,  // as a failing device answers
};

void failWritesWith(WriteFault fault, int stepsBeforeFault = 0);
void clearWriteFault();

}  // namespace tarven::store::testing
