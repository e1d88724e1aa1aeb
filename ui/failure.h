#pragma once
// Unexpected failures. Anything that goes wrong and that no screen handles
// itself is raised as one Failure carrying a failure code; the error trap
// (messages.h) names it and ends the program. Ending the program is itself an
// exception, ProgramExit, so that every way out passes through main, which
// restores the terminal and returns the status.
//
// Other folders may use everything here.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarven {

namespace failure {
inline constexpr int badArgument = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int divisionByZero = 11;
inline constexpr int outOfTextRoom = 14;
inline constexpr int deviceTimeout = 24;
inline constexpr int deviceFault = 25;
inline constexpr int outOfPaper = 27;
inline constexpr int badFileNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;
inline constexpr int fileAlreadyOpen = 55;
inline constexpr int deviceIoError = 57;
inline constexpr int fileAlreadyExists = 58;
inline constexpr int diskFull = 61;
inline constexpr int pastEndOfFile = 62;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int mediumError = 72;
inline constexpr int pathAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace failure

class Failure : public std::runtime_error {
 public:
  Failure(int code, const std::string& detail) : std::runtime_error(detail), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The failure code for an operating-system error number (errno).
int failureCodeForErrno(int errorNumber);

// Raises the Failure for an operating-system error, naming what was being done.
[[noreturn]] void raiseSystemFailure(int errorNumber, const std::string& whatWasDone);

// The text as one line that a terminal shows as it stands: every control
// character, line ends and escapes included, written as \xNN. For texts
// that come from outside, such as what a printer command said.
std::string oneLineText(std::string_view text);

// Thrown to end the program with an exit status; caught only by main. A
// farewell is printed on standard error once the terminal is restored, so that
// the last words of the program are not lost with its screen.
struct ProgramExit {
  int status;
  std::string farewell;
};

}  // namespace tarven
