#pragma once
// Faults at the storage seam, for tests: from the moment a fault is set,
// every step that changes a keyed file on disk (a write, a truncation, a
// flush to the device, the removal of a journal, a copy's move of a file
// into place) fails as the fault says, once a given number of such steps has
// gone through, until the fault is cleared. It acts on every keyed file of
// the process, open or not.
//
// Tests of every folder may use this header; the program never does.

namespace tarven::store::testing {

enum class WriteFault {
  diskFull,     // as a full disk answers
  deviceError,  // as a failing device answers
};

void failWritesWith(WriteFault fault, int stepsBeforeFault = 0);
// As a system call that fails with this error number (errno): each failing
// step answers as the operating system layer answers a failed call of its
// kind (an input/output error of the write, truncation, flush or removal)
// and gives the number as the system's error, as a disk that fills during a
// flush gives ENOSPC.
void failSystemCallsWith(int errorNumber, int stepsBeforeFault = 0);
// As failWritesWith, but the step the fault meets ends the process at once
// (SIGKILL) instead of failing, as a kill or a power cut may end a program
// between any two of its steps: for a test that runs the work in a child
// process and looks at what it left.
void killAtWriteStep(int stepsBeforeKill);
void clearWriteFault();

// How long a keyed file held by another process, or a record of a shared
// database held by another program, is waited for before the operation gives
// up; the program waits five seconds. A database connection takes the wait
// when it is made.
void setLockWait(int milliseconds);

}  // namespace tarven::store::testing
