#pragma once
// The storage seam: every keyed file is reached through one thin layer over
// the operating system's file interface, which passes every call on unchanged
// unless a test has asked it to make the next writes fail, or end the
// process (fault_injection.h).
//
// Only store/ uses this header.

namespace tarven::store {

// The name of the seam's file layer, registered with SQLite on first use.
const char* storageSeamName();

// The system error number (errno) of the first step that changes a file on
// disk and failed since forgetFailedChange, 0 if none. SQLite gives the
// number of a failed flush or write only for some of the steps of a commit,
// and a full disk must be told from a failing device at any of them.
int failedChangeError();
void forgetFailedChange();

// A step that changes the data files other than through SQLite (a copy
// moving a file into place), counted with the seam's own steps so that a
// test's fault meets it too: 0 to go ahead, else the system error number it
// is to fail with.
int outsideChangeStep();

// How long an operation waits for a keyed file that another process holds:
// five seconds, unless a test has set it shorter (fault_injection.h).
int lockWaitMilliseconds();

}  // namespace tarven::store
