/*
 * Turns a system error number into one of the program's own failure codes and throws it as a
 * Failure that carries the system's wording.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace tarven {

int failureCodeForErrno(int errorNumber) {
  switch (errorNumber) {
    case ENOENT: return failure::fileNotFound;
    case ENOTDIR: return failure::pathNotFound;
    case ENOSPC:
    case EDQUOT: return failure::diskFull;
    case EACCES:
    case EPERM:
    case EROFS: return failure::permissionDenied;
    case ENOMEM: return failure::outOfMemory;
    case EEXIST: return failure::fileAlreadyExists;
    case EMFILE:
    case ENFILE: return failure::tooManyFiles;
    case ENAMETOOLONG:
    case EINVAL: return failure::badFileName;
    case EBADF: return failure::badFileNumber;
    case ETIMEDOUT: return failure::deviceTimeout;
    case ENXIO:
    case ENODEV:
    case EBUSY: return failure::deviceUnavailable;
    case EPIPE: return failure::deviceFault;
    case EISDIR:
    case ELOOP: return failure::pathAccessError;
    case EIO:
    // EIO shares the default, so a number not listed above, even 0, still gives a device error.
    default: return failure::deviceIoError;
  }
}

// Never returns. The number comes by value, so strerror describes the same error the code was
// chosen from.
void raiseSystemFailure(int errorNumber, const std::string& whatWasDone) {
  throw Failure(failureCodeForErrno(errorNumber), whatWasDone + ": " + std::strerror(errorNumber));
}

}  // namespace tarven
