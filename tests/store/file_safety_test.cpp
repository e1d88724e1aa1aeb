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

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "run_file_utility.h"
#include "store/data_copy.h"
#include "store/fault_injection.h"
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

std::set<std::string> visibleNamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const std::string& name : namesIn(folder)) {
    if (!name.starts_with('.')) names.insert(name);
  }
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

// Kills a started utility while writing() says that it is in the middle of
// its writing, asked again once it is stopped. Gives back whether it was
// killed there, not before or after.
template <typename Writing>
bool killedWhile(pid_t child, Writing writing) {
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 10s;) {
    if (bytesWrittenBy(child) < 0) break;
    if (writing()) {
      kill(child, SIGSTOP);
      int waitStatus = 0;
      // A process that ended while it was looked at is not stopped.
      const bool stopped = waitpid(child, &waitStatus, WUNTRACED) == child && WIFSTOPPED(waitStatus);
      const bool stillWriting = stopped && writing();
      return endedByKill(child) && stillWriting;
    }
    std::this_thread::sleep_for(100us);
  }
  endedByKill(child);
  return false;
}

// Kills it once it has written at least from bytes and fewer than below.
bool killedMidWrite(pid_t child, long long from, long long below) {
  return killedWhile(child, [&] {
    const long long written = bytesWrittenBy(child);
    return written >= from && written < below;
  });
}

// How many rows a query gives on the database, as another client sees it.
int rowsOf(const TestDatabase& database, const std::string& sql) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(database.connection().c_str()), &PQfinish);
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db.get(), sql.c_str()), &PQclear);
  return PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PQntuples(result.get()) : -1;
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

// Items 0000 to 9999 of quote 0, then of quote 1 and so on, count in all,
// in one transaction.
void fillItems(DataFiles& files, int count) {
  inOneTransaction(files.quoteItemFile, [&] {
    for (int number = 0; number < count; ++number) {
      char item[8];
      std::snprintf(item, sizeof item, "%04d", number % 10000);
      files.storeQuoteItemRecord(
          {std::to_string(number / 10000), item, "A DESCRIPTION OF THIRTY CHARS.", "EA", 1.25, 2.5, 3.75, 5, 6.25, 10});
      ASSERT_EQ(files.quoteItemFile.call(RecordOperation::insert), 0);
    }
  });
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
  const UtilityRun appended = runFileUtility({"export", "masters"}, folder.path(), {}, folder / "TRVNMAST.DAT");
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
    fillItems(*files, 20000);
    inOneTransaction(files->masterFile, [&] {
      for (int number = 0; number < 20000; ++number) insertMaster(*files, std::to_string(number), "MASTER");
    });
  }

  pid_t startExport(const char* list, const std::filesystem::path& output) {
    return startFileUtility({"export", list, "--output", output.string()}, folder.path(), "/dev/null", "/dev/null",
                            folder / "no-settings");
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

// ---- Copy ----

// A data folder to copy from: enough records that a copy takes a while, and
// both settings files.
class CopyKill : public StoreTest {
 public:
  CopyKill() {
    fillItems(*files, 12000);
    inOneTransaction(files->quoteItemFile, [&] {
      for (int number = 0; number < 2000; ++number) insertMaster(*files, std::to_string(number), "MASTER");
      for (int number = 0; number < 200; ++number) insertQuote(*files, std::to_string(number));
    });
    const SettingsFiles settings(folder.path());
    settings.saveCompanyAddress({"ACME", "555-0100", "1 MAIN ST", "SPRINGFIELD"});
    settings.saveCompanyData({"ACME", 0.1, 0.02, 0, 0, 0, 0, 0.06, 0, 0.15, 14, 0.06});
    for (const KeyedFileLayout& layout : keyedFileLayouts) {
      wholeDumps.push_back(runFileUtility({"dump", std::string(layout.fileName)}, folder.path()).out);
    }
  }

  // Whether the location holds exactly the source's five files.
  bool holdsTheWholeCopy(const StorageLocation& target) {
    for (std::size_t file = 0; file < keyedFileLayouts.size(); ++file) {
      if (runFileUtility({"dump", std::string(keyedFileLayouts[file].fileName)}, target).out != wholeDumps[file]) {
        return false;
      }
    }
    const SettingsFiles source(folder.path());
    const SettingsFiles copied(target);
    for (const char* name : settingsFileNames) {
      if (copied.storedBytes(name) != source.storedBytes(name)) return false;
    }
    return true;
  }

  pid_t startCopy(const std::string& to, const StorageLocation& location) {
    return startFileUtility({"copy", folder.path().string(), to}, location, "/dev/null", "/dev/null",
                            folder / "no-settings");
  }

  // Kills copies to target at points spread over the time one takes, and,
  // given writing, once while it writes its records (writing tells whether
  // it is there yet). After each, the next use of the target finds it as it
  // was or holding the whole copy, with nothing else visible (asOfOld says
  // which), and a copy run again then works or is refused because the copy
  // is whole.
  template <typename AsOfOld, typename Clear>
  void killCopiesAtManyPoints(const std::string& to, const StorageLocation& target, AsOfOld asOfOld, Clear clear,
                              const std::function<bool(pid_t)>& writing = {}) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runFileUtility({"copy", folder.path().string(), to}, target).exitStatus, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(holdsTheWholeCopy(target));
    const int points = writing ? 7 : 6;
    bool metTheWriting = false;
    for (int point = 0; point < points; ++point) {
      for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(::testing::Message() << "kill point " << point << ", attempt " << attempt);
        clear();
        const pid_t child = startCopy(to, target);
        ASSERT_GT(child, 0);
        if (point < 6) {
          killAfter(child, took * point / 6);
        } else {
          metTheWriting = writing(child);
        }
        const bool old = asOfOld();
        const bool whole = !old && holdsTheWholeCopy(target);
        EXPECT_TRUE(old || whole);
        if (point == 6) {
          EXPECT_FALSE(whole) << "the copy was whole although it was killed while it wrote";
        }
        const UtilityRun again = runFileUtility({"copy", folder.path().string(), to}, target);
        EXPECT_EQ(again.exitStatus, whole ? 1 : 0) << again.err;
        EXPECT_TRUE(holdsTheWholeCopy(target));
        if (point < 6 || metTheWriting) break;
      }
    }
    if (writing) {
      EXPECT_TRUE(metTheWriting) << "no kill met the copy while it wrote";
    }
  }

  std::vector<std::string> wholeDumps;  // of the source's keyed files
};

// The folder as the next use of it finds it (here a check), when that is as
// it was: empty, or the three keyed files without records as create makes
// them. The record manager's journal of a file that was being filled in
// place may be left beside it, as a kill leaves one of any write to a keyed
// file; it is not in force, and the next write to the file takes it away
// (the retry's does).
bool folderAsItWas(const std::filesystem::path& folder, bool created) {
  const UtilityRun check = runFileUtility({"check"}, folder);
  std::set<std::string> names = visibleNamesIn(folder);
  if (!created) return check.err.find("holds none of the keyed files") != std::string::npos && names.empty();
  std::erase_if(names, [](const std::string& name) { return name.ends_with(".DAT-journal"); });
  return check.out == "TRVNMAST.DAT: 0 records\nTRVNNAM.DAT: 0 records\nTRVNITM.DAT: 0 records\n" &&
         names == std::set<std::string>{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT"};
}

// Kills while it writes are left to CopyCutShort, which meets every one of
// its steps without waiting on the time.
void killIntoFolder(CopyKill& test, bool created) {
  TempFolder target;
  test.killCopiesAtManyPoints(
      target.path().string(), target.path(), [&] { return folderAsItWas(target.path(), created); },
      [&] {
        std::filesystem::remove_all(target.path());
        std::filesystem::create_directory(target.path());
        if (created) createKeyedFiles(target.path());
      });
  // The retry took away whatever the killed copies had begun.
  EXPECT_EQ(namesIn(target.path()),
            (std::set<std::string>{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT", "TRVNCDTA.DAT", "TRVNNADR.DAT"}));
}

void killIntoDatabase(CopyKill& test, bool created) {
  TestDatabase database;
  TempFolder desk;
  const StorageLocation target(desk.path(), database.connection());
  test.killCopiesAtManyPoints(
      "database", target,
      [&] {
        if (!created) return rowsOf(database, "SELECT 1 FROM pg_namespace WHERE nspname = 'tarven'") == 0;
        return rowsOf(database, "SELECT 1 FROM tarven.settings_files") == 0 &&
               runFileUtility({"check"}, target).out ==
                   "TRVNMAST.DAT: 0 records\nTRVNNAM.DAT: 0 records\nTRVNITM.DAT: 0 records\n";
      },
      [&] {
        database.run("DROP SCHEMA IF EXISTS tarven CASCADE");
        if (created) createKeyedFiles(target);
      },
      [&](pid_t child) {
        // Inside its transaction, and records sent.
        return killedWhile(child, [&] {
          return rowsOf(database,
                        "SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                        "AND xact_start IS NOT NULL AND query LIKE 'INSERT INTO tarven.\"TRVN%'") > 0;
        });
      });
}

TEST_F(CopyKill, IntoANewFolderKilledAtAnyPointLeavesItAsItWasOrWholeAndARetryWorks) { killIntoFolder(*this, false); }

TEST_F(CopyKill, IntoAFolderOfEmptyKeyedFilesKilledAtAnyPointLeavesThemEmptyOrWhole) { killIntoFolder(*this, true); }

TEST_F(CopyKill, IntoANewDatabaseKilledAtAnyPointLeavesItAsItWasOrWholeAndARetryWorks) {
  TARVEN_SKIP_WITHOUT_SERVER();
  killIntoDatabase(*this, false);
}

TEST_F(CopyKill, IntoADatabaseOfEmptyKeyedFilesKilledAtAnyPointLeavesThemEmptyOrWhole) {
  TARVEN_SKIP_WITHOUT_SERVER();
  killIntoDatabase(*this, true);
}

// A small folder to copy from, so that a copy is cut short at every one of
// its steps that change a file in turn: mid-write, at the commit, and
// between the moves of its files into place, wherever a clock would put
// the kill.
class CopyCutShort : public StoreTest {
 protected:
  CopyCutShort() {
    inOneTransaction(files->quoteItemFile, [&] {
      for (const char* number : {"1", "2", "3"}) {
        insertMaster(*files, number, "MASTER");
        insertQuote(*files, number);
        insertItem(*files, number, "0001");
      }
    });
    const SettingsFiles settings(folder.path());
    settings.saveCompanyAddress({"ACME", "555-0100", "1 MAIN ST", "SPRINGFIELD"});
    settings.saveCompanyData({"ACME", 0.1, 0.02, 0, 0, 0, 0, 0.06, 0, 0.15, 14, 0.06});
    reopen();
  }

  bool holdsTheWholeCopy(const std::filesystem::path& target) {
    if (!checkKeyedFiles(target).fault.empty()) return false;
    for (int file = 0; file < 3; ++file) {
      if (imagesOnDisk(target, file) != imagesOnDisk(location(), file)) return false;
    }
    for (const char* name : settingsFileNames) {
      if (SettingsFiles(target).storedBytes(name) != SettingsFiles(location()).storedBytes(name)) return false;
    }
    return true;
  }

  // Copies into a folder, new or of empty keyed files (created), cut short
  // at one step after another by cutAt(step), until a copy is no longer
  // reached by it. cutAt runs the copy and gives whether it was cut short.
  // After each, the next use of the folder finds it as it was or holding
  // the whole copy, and a copy run again works or is refused because the
  // copy is whole. Both outcomes must be met: a cut after the commit leaves
  // a copy that the next use puts in place.
  template <typename CutAt>
  void cutShortAtEveryStep(bool created, CutAt cutAt) {
    int asItWas = 0;
    int whole = 0;
    for (int step = 0;; ++step) {
      SCOPED_TRACE(::testing::Message() << "cut short at step " << step);
      TempFolder target;
      if (created) createKeyedFiles(target.path());
      if (!cutAt(step, target.path())) {
        EXPECT_TRUE(holdsTheWholeCopy(target.path()));
        break;
      }
      // The next use, here a check, settles what the copy left.
      const FilesCheck check = checkKeyedFiles(target.path());
      std::set<std::string> names = visibleNamesIn(target.path());
      std::erase_if(names, [](const std::string& name) { return name.ends_with(".DAT-journal"); });
      const std::set<std::string> createdNames{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT"};
      const bool old = created ? names == createdNames && check.fault.empty() &&
                                     std::all_of(check.reports.begin(), check.reports.end(),
                                                 [](const CheckReport& report) { return report.recordCount == 0; })
                               : names.empty() && !check.fault.empty();
      const bool isWhole = !old && holdsTheWholeCopy(target.path());
      EXPECT_TRUE(old || isWhole) << "names left: " << ::testing::PrintToString(names);
      asItWas += old;
      whole += isWhole;
      const CopyReport again = copyDataFiles(location(), target.path());
      EXPECT_EQ(again.failure.empty(), !isWhole) << again.failure;
      EXPECT_TRUE(holdsTheWholeCopy(target.path()));
      EXPECT_EQ(namesIn(target.path()),
                (std::set<std::string>{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT", "TRVNCDTA.DAT", "TRVNNADR.DAT"}));
    }
    EXPECT_GT(asItWas, 0);
    EXPECT_GT(whole, 0);
  }
};

// Runs the copy in a child process that is killed at the given step.
bool killedAtStep(int step, const StorageLocation& from, const std::filesystem::path& target) {
  const pid_t child = fork();
  if (child == 0) {
    testing::killAtWriteStep(step);
    _exit(copyDataFiles(from, target).failure.empty() ? 0 : 1);
  }
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  if (WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
  return false;
}

TEST_F(CopyCutShort, KilledAtAnyStepIntoANewFolderOrOneOfEmptyKeyedFiles) {
  for (const bool created : {false, true}) {
    SCOPED_TRACE(created ? "into empty keyed files" : "into a new folder");
    cutShortAtEveryStep(created,
                        [&](int step, const std::filesystem::path& target) { return killedAtStep(step, location(), target); });
  }
}

// A step that fails says whether the copy was made all the same: one made
// waits in the folder for its next use, one not made has left it as it was.
TEST_F(CopyCutShort, FailingAtAnyStepSaysWhetherTheCopyIsMadeAndTheNextUseSettlesIt) {
  for (const bool created : {false, true}) {
    SCOPED_TRACE(created ? "into empty keyed files" : "into a new folder");
    cutShortAtEveryStep(created, [&](int step, const std::filesystem::path& target) {
      testing::failWritesWith(testing::WriteFault::deviceError, step);
      const CopyReport report = copyDataFiles(location(), target);
      testing::clearWriteFault();
      if (report.failure.empty()) return false;
      if (!report.madeButNotInPlace) {
        std::set<std::string> names = visibleNamesIn(target);
        std::erase_if(names, [](const std::string& name) { return name.ends_with(".DAT-journal"); });
        EXPECT_EQ(names.size(), created ? 3U : 0U) << report.failure;
      }
      return true;
    });
  }
}

// A folder to copy from: a master item and both settings files.
class CopyTargets : public StoreTest {
 protected:
  CopyTargets() {
    insertMaster(*files, "1", "BRICK");
    SettingsFiles(folder.path()).saveCompanyAddress({"ACME", "555-0100", "1 MAIN ST", "SPRINGFIELD"});
    SettingsFiles(folder.path()).saveCompanyData({"ACME", 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0.06});
  }

  UtilityRun copyTo(const StorageLocation& target) {
    return runFileUtility({"copy", folder.path().string(), target.shared() ? "database" : target.dataFolder.string()},
                          target);
  }

  // The five files of a location as they stand: each keyed file's dump and
  // each settings file's bytes.
  static std::vector<std::string> standing(const StorageLocation& location) {
    std::vector<std::string> state;
    for (const KeyedFileLayout& layout : keyedFileLayouts) {
      const UtilityRun dump = runFileUtility({"dump", std::string(layout.fileName)}, location);
      state.push_back(std::to_string(dump.exitStatus) + dump.out);
    }
    for (const char* name : settingsFileNames) state.push_back(SettingsFiles(location).storedBytes(name).value_or("none"));
    return state;
  }
};

// Settings files alone are another company's data: a copy beside them would
// give it records that are not its own.
TEST_F(CopyTargets, ATargetHoldingOnlySettingsFilesIsRefusedAndLeftAsItWas) {
  TempFolder companyData, companyAddress, desk;
  SettingsFiles(companyData.path()).saveCompanyData({"OTHER", 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0});
  SettingsFiles(companyAddress.path()).saveCompanyAddress({"OTHER", "", "", ""});
  std::vector<StorageLocation> targets{companyData.path(), companyAddress.path()};
  std::optional<TestDatabase> database;
  if (testing_support::testCluster().unavailable.empty()) {
    database.emplace();
    const StorageLocation shared(desk.path(), database->connection());
    ASSERT_EQ(runFileUtility({"create"}, shared).exitStatus, 0);
    SettingsFiles(shared).saveCompanyAddress({"OTHER", "", "", ""});
    targets.push_back(shared);
  }
  for (const StorageLocation& target : targets) {
    SCOPED_TRACE(target.shared() ? "the database" : target.dataFolder.string());
    const auto before = standing(target);
    const auto namesBefore = namesIn(target.dataFolder);
    const UtilityRun run = copyTo(target);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("holds"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was copied"), std::string::npos) << run.err;
    EXPECT_EQ(standing(target), before);
    EXPECT_EQ(namesIn(target.dataFolder), namesBefore);
  }
}

// ---- Check ----

// A location that holds none of the files is one line saying so and what
// makes them, however many files it lacks; no statement of the database's
// language reaches the user.
TEST(CheckOfNothing, SaysOnceWhatIsWrongAndWhatMakesItRight) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TestDatabase fresh;
  TempFolder empty;
  const struct {
    const char* what;
    StorageLocation location;
    const char* said;
  } cases[] = {
      {"a database never prepared", {empty.path(), fresh.connection()}, "tarven-files create makes them"},
      {"an empty folder", {empty.path()}, "tarven-files create "},
      {"a server out of reach", {empty.path(), "host=/nonexistent dbname=office"}, "host=/nonexistent"},
  };
  for (const auto& nothing : cases) {
    SCOPED_TRACE(nothing.what);
    const UtilityRun run = runFileUtility({"check"}, nothing.location);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(nothing.said), std::string::npos) << run.err;
    for (const char* raw : {"ERROR", "LINE", "relation", "SELECT"}) {
      EXPECT_EQ((run.out + run.err).find(raw), std::string::npos) << run.out << run.err;
    }
  }
}

}  // namespace
}  // namespace tarven::store::testing_store
