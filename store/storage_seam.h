#pragma once
// The storage seam: every keyed file is reached through one thin layer over
// the operating system's file interface, which passes every call on unchanged
// unless a test has asked it to make the next writes fail
// (fault_injection.h).
//
// Only store/ uses this header.

namespace tarven::store {

// The name of the seam's file layer, registered with SQLite on first use.
const char* storageSeamName();

}  // namespace tarven::store
