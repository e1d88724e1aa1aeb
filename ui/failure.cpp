/*
 * Maps operating-system error numbers onto the program's failure codes, throws them as a Failure,
 * and rewrites outside text so that it fits one line. raiseSystemFailure joins the steps: the code
 * comes from failureCodeForErrno, the wording from strerror.
 */
#include "ui/failure.h"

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
    // Zero and any number without a case of its own end here too, so the caller gets a code
    // whatever it passes.
    default: return failure::deviceIoError;
  }
}

std::string oneLineText(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  const auto escape = [](std::string& line, unsigned char byte) {
    line += "\\x";
    line += digits[byte >> 4];
    line += digits[byte & 0xf];
  };
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // At the last byte next is 0, which lies outside 0x80 to 0x9f, so a final 0xc2 is copied as it
    // stands.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7f) {
      // An escape byte, 0x1b, gives digits[1] and digits[11] and so becomes the four characters
      // \x1b.
      escape(line, byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // The controls of the second set in UTF-8, which some terminals obey.
      escape(line, byte);
      escape(line, next);
      ++i;
    } else {
      line += text[i];
    }
  }
  return line;
}

void raiseSystemFailure(int errorNumber, const std::string& whatWasDone) {
  throw Failure(failureCodeForErrno(errorNumber), whatWasDone + ": " + std::strerror(errorNumber));
}

}  // namespace tarven
