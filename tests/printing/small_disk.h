#pragma once
// A real full disk for the printer tests: a tmpfs of a few pages mounted on a
// folder in a child process's own mount namespace, so that nothing outside
// the child sees it. With the right to mount the namespace is made directly;
// without it, inside a user namespace of its own, where the user may mount.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarven::printing {

namespace small_disk_detail {

inline bool writeWhole(const char* path, const std::string& text) {
  const int descriptor = ::open(path, O_WRONLY);
  if (descriptor < 0) return false;
  const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(descriptor);
  return written;
}

// A mount namespace of its own for the calling process, in a user namespace
// of its own when the user may not mount; files are made as the user itself,
// mapped into the new namespace.
inline bool ownMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const std::string userMap = "0 " + std::to_string(::getuid()) + " 1";
  const std::string groupMap = "0 " + std::to_string(::getgid()) + " 1";
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeWhole("/proc/self/setgroups", "deny") &&
         writeWhole("/proc/self/uid_map", userMap) && writeWhole("/proc/self/gid_map", groupMap);
}

}  // namespace small_disk_detail

// Runs body in a child process that sees folder as an empty file system of
// the size ("16k", "64k"), and gives back what body returned (0 to 255), or
// -1 when the child could not start or did not exit; nothing when no file
// system could be mounted there.
inline std::optional<int> onSmallDisk(const std::filesystem::path& folder, const std::string& size,
                                      const std::function<int()>& body) {
  constexpr int cannotMount = 200;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!small_disk_detail::ownMountNamespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarven-test", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      ::_exit(cannotMount);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == cannotMount) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace tarven::printing
