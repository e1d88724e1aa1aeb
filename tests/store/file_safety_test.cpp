// The file utility never harms the data: an export never lands on a data
// file and a regular file appears only whole, a copy is all or nothing
// however it is cut short, and a database without the files says so.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "run_file_utility.h"
#include "store/settings.h"
#include "store_fixture.h"

namespace tarven::store::testing_store {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in folder, hidden ones too.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// What every file in folder holds, by name: a digest of its bytes, so that
// a difference shows without the bytes.
std::map<std::string, std::size_t> contentsOf(const std::filesystem::path& folder) {
  std::map<std::string, std::size_t> contents;
  for (const std::string& name : namesIn(folder)) contents[name] = std::hash<std::string>{}(readWhole(folder / name));
  return contents;
}

// How many bytes the process has written so far; -1 once it is gone.
long long bytesWrittenBy(pid_t process) {
  std::ifstream io("/proc/" + std::to_string(process) + "/io");
  for (std::string word; io >> word;) {
    long long value = 0;
    io >> value;
    if (word == "wchar:") return value;
  }
  return -1;
}

bool endedByKill(pid_t child) {
  kill(child, SIGKILL);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL;
}

// Kills a started utility after a delay.
void killAfter(pid_t child, std::chrono::microseconds delay) {
  std::this_thread::sleep_for(delay);
  endedByKill(child);
}

// Kills a started utility in the middle of its writing, once it has written
// at least from bytes and fewer than below. Gives back whether it was killed
// there, not before or after.
bool killedMidWrite(pid_t child, long long from, long long below) {
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 30s;) {
    const long long written = bytesWrittenBy(child);
    if (written < 0) break;
    if (written >= from) {
      kill(child, SIGSTOP);
      int waitStatus = 0;
      // A process that ended while it was looked at is not stopped.
      const bool stopped = waitpid(child, &waitStatus, WUNTRACED) == child && WIFSTOPPED(waitStatus);
      const long long atKill = bytesWrittenBy(child);
      return endedByKill(child) && stopped && atKill < below;
    }
    std::this_thread::sleep_for(100us);
  }
  endedByKill(child);
  return false;
}

// What the named pipe gets while run runs, which sets its outcome. The pipe
// has its reader before run starts; reading never waits for a writer that
// does not come.
template <typename Run>
std::string readWhileRunning(const std::filesystem::path& pipe, Run run, UtilityRun& outcome) {
  const int reading = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  std::atomic<bool> done{false};
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(reading, buffer, sizeof buffer);
      if (count > 0) {
        got.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 && done) {
        break;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  });
  outcome = run();
  done = true;
  reader.join();
  close(reading);
  return got;
}

// ---- Export ----

class ExportOutput : public StoreTest {
 protected:
  ExportOutput() {
    for (const char* number : {"1", "2", "3"}) insertMaster(*files, number, "BRICK");
    SettingsFiles(folder.path()).saveCompanyAddress({"ACME", "555-0100", "1 MAIN ST", "SPRINGFIELD"});
    wholeExport = runFileUtility({"export", "masters"}, folder.path()).out;
  }

  UtilityRun exportTo(const std::filesystem::path& output) {
    return runFileUtility({"export", "masters", "--output", output.string()}, folder.path());
  }

  TempFolder elsewhere;
  std::string wholeExport;
};

TEST_F(ExportOutput, ADataFileIsRefusedByAnyPathOrLinkAndLeftAsItWas) {
  ASSERT_NE(wholeExport.find("BRICK"), std::string::npos);
  std::filesystem::create_symlink(folder / "TRVNMAST.DAT", elsewhere / "link.csv");
  std::filesystem::create_hard_link(folder / "TRVNITM.DAT", elsewhere / "hard.csv");
  std::filesystem::create_directory_symlink(folder.path(), elsewhere / "data");
  const struct {
    const char* what;
    std::filesystem::path output;
    const char* dataFile;
  } cases[] = {
      {"the master file by its path", folder / "TRVNMAST.DAT", "TRVNMAST.DAT"},
      {"a symbolic link to it", elsewhere / "link.csv", "TRVNMAST.DAT"},
      {"a hard link of the item file", elsewhere / "hard.csv", "TRVNITM.DAT"},
      {"the quote file through a link to the folder", elsewhere / "data" / "TRVNNAM.DAT", "TRVNNAM.DAT"},
      {"a settings file", folder / "TRVNNADR.DAT", "TRVNNADR.DAT"},
      {"the place of a settings file not saved yet", elsewhere / "data" / "TRVNCDTA.DAT", "TRVNCDTA.DAT"},
  };
  const auto dataBefore = contentsOf(folder.path());
  const auto elsewhereBefore = namesIn(elsewhere.path());
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    const UtilityRun run = exportTo(refused.output);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(refused.dataFile), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(contentsOf(folder.path()), dataBefore);
    EXPECT_EQ(namesIn(elsewhere.path()), elsewhereBefore);
  }
  // Nor does standard output reach one, opened on it by the shell.
  const UtilityRun appended = runFileUtility({"export", "masters"}, folder.path(), folder / "TRVNMAST.DAT");
  EXPECT_EQ(appended.exitStatus, 1);
  EXPECT_NE(appended.err.find("TRVNMAST.DAT"), std::string::npos) << appended.err;
  EXPECT_EQ(contentsOf(folder.path()), dataBefore);
  EXPECT_EQ(runFileUtility({"check"}, folder.path()).exitStatus, 0);
}

TEST_F(ExportOutput, AFileThatIsNoRegularFileIsWrittenStraightThrough) {
  // A terminal, in raw mode so that its line ends are passed as they are.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminalPath = ptsname(terminal);
  const int terminalEnd = open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  tcgetattr(terminalEnd, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminalEnd, TCSANOW, &raw);
  const UtilityRun toTerminal = exportTo(terminalPath);
  EXPECT_EQ(toTerminal.exitStatus, 0) << toTerminal.err;
  std::string shown(wholeExport.size() + 100, '\0');
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  const ssize_t got = read(terminal, shown.data(), shown.size());
  shown.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_EQ(shown, wholeExport);
  close(terminalEnd);
  close(terminal);

  // A named pipe with a reader stays a named pipe.
  const std::filesystem::path pipe = elsewhere / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  UtilityRun toPipe;
  const std::string piped = readWhileRunning(pipe, [&] { return exportTo(pipe); }, toPipe);
  EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
  EXPECT_EQ(piped, wholeExport);
  struct stat status {};
  ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"pipe"});
}

TEST_F(ExportOutput, ALinkIsFollowedAndTheFileItLeadsToReplacedKeepingItsPermissions) {
  TempFolder target;
  writeFile(target / "prices.csv", "OLD\r\n");
  ASSERT_EQ(chmod((target / "prices.csv").c_str(), 0640), 0);
  std::filesystem::create_symlink(target / "prices.csv", elsewhere / "link.csv");
  const UtilityRun run = exportTo(elsewhere / "link.csv");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(elsewhere / "link.csv"));
  EXPECT_EQ(readWhole(target / "prices.csv"), wholeExport);
  struct stat status {};
  ASSERT_EQ(stat((target / "prices.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"link.csv"});
  EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"prices.csv"});
}

// Enough items that an export takes a while to write.
class LargeExport : public StoreTest {
 protected:
  LargeExport() {
    inOneTransaction(files->quoteItemFile, [&] {
      for (int number = 0; number < 20000; ++number) {
        char item[8];
        std::snprintf(item, sizeof item, "%04d", number % 10000);
        files->storeQuoteItemRecord(
            {std::to_string(number / 10000), item, "A DESCRIPTION OF THIRTY CHARS.", "EA", 1.25, 2.5, 3.75, 5, 6.25, 10});
        ASSERT_EQ(files->quoteItemFile.call(RecordOperation::insert), 0);
      }
    });
    inOneTransaction(files->masterFile, [&] {
      for (int number = 0; number < 20000; ++number) insertMaster(*files, std::to_string(number), "MASTER");
    });
  }

  pid_t startExport(const char* list, const std::filesystem::path& output) {
    return startFileUtility({"export", list, "--output", output.string()}, folder.path(), "/dev/null",
                            "/dev/null");
  }

  TempFolder out;
};

TEST_F(LargeExport, KilledAtAnyPointItLeavesTheOldFileOrTheWholeNewOneAndNothingElse) {
  const std::string whole = runFileUtility({"export", "items"}, folder.path()).out;
  ASSERT_GT(whole.size(), 1'000'000u);
  const std::filesystem::path output = out / "items.csv";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runFileUtility({"export", "items", "--output", output.string()}, folder.path()).exitStatus, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  // Ten kills spread over the time an export takes, and one in the middle
  // of its writing (tried again when the export got past it first).
  bool metTheWriting = false;
  for (int point = 0; point <= 10; ++point) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      SCOPED_TRACE(::testing::Message() << "kill point " << point << ", attempt " << attempt);
      writeFile(output, "OLD\r\n");
      const pid_t child = startExport("items", output);
      ASSERT_GT(child, 0);
      if (point < 10) {
        killAfter(child, took * point / 10);
      } else {
        metTheWriting = killedMidWrite(child, 1, static_cast<long long>(whole.size()));
      }
      EXPECT_EQ(namesIn(out.path()), std::set<std::string>{"items.csv"});
      const std::string left = readWhole(output);
      EXPECT_TRUE(left == "OLD\r\n" || left == whole) << left.size() << " bytes";
      if (point < 10 || metTheWriting) break;
    }
  }
  EXPECT_TRUE(metTheWriting) << "no kill met the export while it wrote";
}

TEST_F(LargeExport, TwoExportsToOneFileNeverMixAndOneOfThemStaysWhole) {
  const std::string masters = runFileUtility({"export", "masters"}, folder.path()).out;
  const std::string items = runFileUtility({"export", "items"}, folder.path()).out;
  const std::filesystem::path output = out / "both.csv";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const pid_t first = startExport("masters", output);
    const pid_t second = startExport("items", output);
    for (const pid_t child : {first, second}) {
      int waitStatus = 0;
      waitpid(child, &waitStatus, 0);
      EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
    }
    const std::string left = readWhole(output);
    EXPECT_TRUE(left == masters || left == items) << left.size() << " bytes";
    EXPECT_EQ(namesIn(out.path()), std::set<std::string>{"both.csv"});
  }
}

}  // namespace
}  // namespace tarven::store::testing_store
