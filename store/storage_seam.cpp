#include "store/storage_seam.h"

#include <sqlite3.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "store/fault_injection.h"

namespace tarven::store {

namespace {

// 0 while no fault is set, else the SQLite code that failing steps return;
// or, with a system error number, the input/output error of each step's kind.
std::atomic<int> faultCode{0};
std::atomic<int> faultSystemError{0};
std::atomic<int> stepsBeforeFault{0};
// Whether the step the fault meets ends the process instead of failing.
std::atomic<bool> faultKills{false};
// See failedChangeError; SQLite asks for it too, when it asks at all. One
// connection is only ever used by one thread.
thread_local int firstFailedChange = 0;

// Passes a change step's result on, noting the system error of a failure.
int noted(int rc, int systemError) {
  if (rc != SQLITE_OK && firstFailedChange == 0) firstFailedChange = systemError;
  return rc;
}

// SQLITE_OK, or the fault's code once its countdown has run out. ioErrorCode
// is the code of the step's own kind of input/output error.
int nextChangeResult(int ioErrorCode) {
  const int code = faultCode.load(std::memory_order_relaxed);
  if (code == SQLITE_OK || stepsBeforeFault.fetch_sub(1, std::memory_order_relaxed) > 0) return SQLITE_OK;
  if (faultKills.load(std::memory_order_relaxed)) ::raise(SIGKILL);
  const int systemError = faultSystemError.load(std::memory_order_relaxed);
  return noted(systemError != 0 ? ioErrorCode : code, systemError);
}

// Another process holds a file only for the moment of one write; waiting this
// long covers that and still ends a real deadlock.
std::atomic<int> lockWait{5000};

sqlite3_vfs* lowerLayer = nullptr;
sqlite3_vfs seam;

// A file of the seam: its own methods first, the lower layer's file after it.
struct SeamFile {
  sqlite3_file base;
  sqlite3_file* lower() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

SeamFile* seamFile(sqlite3_file* file) { return reinterpret_cast<SeamFile*>(file); }
sqlite3_file* lowerFile(sqlite3_file* file) { return seamFile(file)->lower(); }

// Version 1 of the file methods: without shared memory SQLite never turns to
// its write-ahead log, whose changes would escape the seam's rules anyway.
const sqlite3_io_methods seamFileMethods = {
    1,
    [](sqlite3_file* file) { return lowerFile(file)->pMethods->xClose(lowerFile(file)); },
    [](sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
      return lowerFile(file)->pMethods->xRead(lowerFile(file), buffer, amount, offset);
    },
    [](sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
      const int injected = nextChangeResult(SQLITE_IOERR_WRITE);
      if (injected != SQLITE_OK) return injected;
      const int rc = lowerFile(file)->pMethods->xWrite(lowerFile(file), buffer, amount, offset);
      return noted(rc, errno);
    },
    [](sqlite3_file* file, sqlite3_int64 size) {
      const int injected = nextChangeResult(SQLITE_IOERR_TRUNCATE);
      if (injected != SQLITE_OK) return injected;
      const int rc = lowerFile(file)->pMethods->xTruncate(lowerFile(file), size);
      return noted(rc, errno);
    },
    [](sqlite3_file* file, int flags) {
      const int injected = nextChangeResult(SQLITE_IOERR_FSYNC);
      if (injected != SQLITE_OK) return injected;
      const int rc = lowerFile(file)->pMethods->xSync(lowerFile(file), flags);
      return noted(rc, errno);
    },
    [](sqlite3_file* file, sqlite3_int64* size) {
      return lowerFile(file)->pMethods->xFileSize(lowerFile(file), size);
    },
    [](sqlite3_file* file, int lock) { return lowerFile(file)->pMethods->xLock(lowerFile(file), lock); },
    [](sqlite3_file* file, int lock) { return lowerFile(file)->pMethods->xUnlock(lowerFile(file), lock); },
    [](sqlite3_file* file, int* reserved) {
      return lowerFile(file)->pMethods->xCheckReservedLock(lowerFile(file), reserved);
    },
    [](sqlite3_file* file, int operation, void* argument) {
      return lowerFile(file)->pMethods->xFileControl(lowerFile(file), operation, argument);
    },
    [](sqlite3_file* file) { return lowerFile(file)->pMethods->xSectorSize(lowerFile(file)); },
    [](sqlite3_file* file) { return lowerFile(file)->pMethods->xDeviceCharacteristics(lowerFile(file)); },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int seamOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  SeamFile* opened = seamFile(file);
  const int rc = lowerLayer->xOpen(lowerLayer, name, opened->lower(), flags, outFlags);
  // SQLite closes a file whose methods are set, even after a failed open; the
  // seam's file needs closing exactly when the lower one does.
  opened->base.pMethods = opened->lower()->pMethods ? &seamFileMethods : nullptr;
  return rc;
}

void registerSeam() {
  lowerLayer = sqlite3_vfs_find(nullptr);
  seam = sqlite3_vfs{};
  seam.iVersion = 2;
  seam.szOsFile = static_cast<int>(sizeof(SeamFile)) + lowerLayer->szOsFile;
  seam.mxPathname = lowerLayer->mxPathname;
  seam.zName = "tarven-seam";
  seam.xOpen = seamOpen;
  seam.xDelete = [](sqlite3_vfs*, const char* name, int syncDirectory) {
    const int injected = nextChangeResult(SQLITE_IOERR_DELETE);
    if (injected != SQLITE_OK) return injected;
    const int rc = lowerLayer->xDelete(lowerLayer, name, syncDirectory);
    return noted(rc, errno);
  };
  seam.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* result) {
    return lowerLayer->xAccess(lowerLayer, name, flags, result);
  };
  seam.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
    return lowerLayer->xFullPathname(lowerLayer, name, size, out);
  };
  seam.xDlOpen = [](sqlite3_vfs*, const char* name) { return lowerLayer->xDlOpen(lowerLayer, name); };
  seam.xDlError = [](sqlite3_vfs*, int size, char* out) { lowerLayer->xDlError(lowerLayer, size, out); };
  seam.xDlSym = [](sqlite3_vfs*, void* library, const char* symbol) {
    return lowerLayer->xDlSym(lowerLayer, library, symbol);
  };
  seam.xDlClose = [](sqlite3_vfs*, void* library) { lowerLayer->xDlClose(lowerLayer, library); };
  seam.xRandomness = [](sqlite3_vfs*, int size, char* out) { return lowerLayer->xRandomness(lowerLayer, size, out); };
  seam.xSleep = [](sqlite3_vfs*, int microseconds) { return lowerLayer->xSleep(lowerLayer, microseconds); };
  seam.xCurrentTime = [](sqlite3_vfs*, double* now) { return lowerLayer->xCurrentTime(lowerLayer, now); };
  seam.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
    return firstFailedChange != 0 ? firstFailedChange : lowerLayer->xGetLastError(lowerLayer, size, out);
  };
  seam.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) {
    return lowerLayer->xCurrentTimeInt64(lowerLayer, now);
  };
  sqlite3_vfs_register(&seam, 0);
}

}  // namespace

int failedChangeError() { return firstFailedChange; }
void forgetFailedChange() { firstFailedChange = 0; }

int outsideChangeStep() {
  const int result = nextChangeResult(SQLITE_IOERR);
  if (result == SQLITE_OK) return 0;
  const int systemError = faultSystemError.load(std::memory_order_relaxed);
  return systemError != 0 ? systemError : result == SQLITE_FULL ? ENOSPC : EIO;
}

int lockWaitMilliseconds() { return lockWait.load(std::memory_order_relaxed); }

const char* storageSeamName() {
  static std::once_flag registered;
  std::call_once(registered, registerSeam);
  return seam.zName;
}

namespace testing {

void failWritesWith(WriteFault fault, int steps) {
  stepsBeforeFault.store(steps, std::memory_order_relaxed);
  faultKills.store(false, std::memory_order_relaxed);
  faultSystemError.store(0, std::memory_order_relaxed);
  faultCode.store(fault == WriteFault::diskFull ? SQLITE_FULL : SQLITE_IOERR, std::memory_order_relaxed);
}

void failSystemCallsWith(int errorNumber, int steps) {
  stepsBeforeFault.store(steps, std::memory_order_relaxed);
  faultKills.store(false, std::memory_order_relaxed);
  faultSystemError.store(errorNumber, std::memory_order_relaxed);
  faultCode.store(SQLITE_IOERR, std::memory_order_relaxed);
}

void killAtWriteStep(int steps) {
  failWritesWith(WriteFault::deviceError, steps);
  faultKills.store(true, std::memory_order_relaxed);
}

void clearWriteFault() {
  faultCode.store(SQLITE_OK, std::memory_order_relaxed);
}

void setLockWait(int milliseconds) { lockWait.store(milliseconds, std::memory_order_relaxed); }

}  // namespace testing

}  // namespace tarven::store
