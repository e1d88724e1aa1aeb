// What a printer file or device that goes wrong ends in: the failure code
// that the error trap then names.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "print_report.h"
#include "reports/printer.h"
#include "support/temp_folder.h"
#include "ui/failure.h"

namespace tarven::reports {
namespace {

using testing_support::TempFolder;

// Every report line is a full rule, so that a few thousand fill a pipe.
const std::string rule(78, '=');

TEST(PrinterFailures, APathThatCannotBeAFileIsNamedForWhatItIs) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "REPORTS");
  const struct {
    std::string setting;
    int code;
  } cases[] = {
      {(folder / "no-such-folder" / "PRINTER.TXT").string(), failure::fileNotFound},
      {(folder / "REPORTS").string(), failure::pathAccessError},
  };
  for (const auto& c : cases) {
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
    EXPECT_EQ(printReport(*port, 1, rule), c.code) << c.setting;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}

TEST(PrinterFailures, ADeviceThatStopsTakingDataTimesOut) {
  TempFolder folder;
  // A named pipe whose reader takes nothing: once the pipe is full, the
  // printer waits for room that never comes.
  const std::filesystem::path device = folder / "lp";
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
  const int reader = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<PrinterPort> port = makePrinterPort(device.string(), folder.path(), std::chrono::milliseconds(100));
  EXPECT_EQ(printReport(*port, 10000, rule), failure::deviceTimeout);
  ::close(reader);
}

bool writeWhole(const char* path, const std::string& text) {
  const int descriptor = ::open(path, O_WRONLY);
  if (descriptor < 0) return false;
  const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(descriptor);
  return written;
}

// PRINTER.TXT on a disk that fills: a small file system of its own, mounted
// in a child process's own namespaces so that no privilege is needed.
TEST(PrinterFailures, AFullDiskUnderPrinterTxtIsADiskFullFailure) {
  TempFolder folder;
  constexpr int cannotMount = 200;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files are made as the user itself, mapped into the new namespace.
    const std::string userMap = "0 " + std::to_string(getuid()) + " 1";
    const std::string groupMap = "0 " + std::to_string(getgid()) + " 1";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeWhole("/proc/self/setgroups", "deny") ||
        !writeWhole("/proc/self/uid_map", userMap) || !writeWhole("/proc/self/gid_map", groupMap) ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
      _exit(cannotMount);
    }
    std::unique_ptr<PrinterPort> port = makePrinterPort("", folder.path());
    _exit(printReport(*port, 1000, rule));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == cannotMount) GTEST_SKIP() << "no namespaces here to mount a small file system in";
  EXPECT_EQ(WEXITSTATUS(status), failure::diskFull);
}

}  // namespace
}  // namespace tarven::reports
