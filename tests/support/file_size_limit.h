#pragma once
// A child process whose files may not grow past a few bytes: a real failing
// write for the printer tests, which no other process sees.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace tarven::testing_support {

// Runs body in a child process whose files may grow to limit bytes, where a
// write past it fails with EFBIG instead of raising SIGXFSZ, and returns the
// child's exit status: body's result, or 250 when the limit could not be
// set. Nothing when the child could not start or did not exit.
inline std::optional<int> exitStatusUnderFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, RLIM_INFINITY};
    ::_exit(::setrlimit(RLIMIT_FSIZE, &fileSize) == 0 ? body() : 250);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace tarven::testing_support
