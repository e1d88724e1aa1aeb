// The printer destinations on real files, devices and commands.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "print_report.h"
#include "reports/printer.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "ui/failure.h"
#include "ui/scripted_console.h"

namespace tarven::reports {
namespace {

using testing_support::TempFolder;
using testing_support::fileBytes;
using testing_support::fileText;
using testing_support::writeFile;

TEST(PrinterPortTest, AppendsToPrinterTxtInTheDataFolderByDefault) {
  TempFolder folder;
  writeFile(folder / "PRINTER.TXT", "EARLIER\r\n");
  std::unique_ptr<PrinterPort> port = makePrinterPort("", folder.path());
  ReportPrinter printer(*port);
  printer.printLine("   ");
  printer.printLine("");
  printer.endReport();
  printer.printLine("SECOND");
  printer.endReport();
  EXPECT_EQ(fileText(folder / "PRINTER.TXT"), "EARLIER\r\n   \r\n\r\nSECOND\r\n");
}

TEST(PrinterPortTest, AppendsToTheFileThatThePathNames) {
  TempFolder folder;
  std::filesystem::path path = folder / "office.prn";
  std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder / "unused");
  EXPECT_EQ(printReport(*port, 2), 0);
  EXPECT_EQ(printReport(*port, 1), 0);
  EXPECT_EQ(fileText(path), "LINE\r\nLINE\r\nLINE\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "unused" / "PRINTER.TXT"));
}

TEST(PrinterPortTest, PipesEachReportToItsOwnRunOfTheCommand) {
  TempFolder folder;
  std::string out = "'" + (folder / "piped.txt").string() + "'";
  // The command marks the end of every run, so the file shows each job.
  std::unique_ptr<PrinterPort> port = makePrinterPort("|cat >> " + out + "; echo JOB >> " + out, folder.path());
  ReportPrinter printer(*port);
  printer.printLine("FIRST");
  printer.printLine("");
  printer.endReport();
  // The job is over once endReport returns, not at some later time.
  EXPECT_EQ(fileText(folder / "piped.txt"), "FIRST\r\n\r\nJOB\n");
  printer.printLine("SECOND");
  printer.endReport();
  EXPECT_EQ(fileText(folder / "piped.txt"), "FIRST\r\n\r\nJOB\nSECOND\r\nJOB\n");
}

// An environment variable set for one test and put back as it was after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* earlier = std::getenv(name)) earlier_ = earlier;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (earlier_) {
      ::setenv(name_, earlier_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> earlier_;
};

// The names of the variables in the output of env, one a line.
std::set<std::string> variableNames(const std::string& environment) {
  std::set<std::string> names;
  std::istringstream lines(environment);
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find('=')));
  return names;
}

TEST(PrinterPortTest, ACommandGetsItsJobsTitleAndNoneOfTheDatabaseSecrets) {
  TempFolder folder;
  const ScopedVariable database("TARVEN_DATABASE", "postgresql://estimator:secret@server/office");
  const ScopedVariable password("PGPASSWORD", "secret");
  const ScopedVariable passwordFile("PGPASSFILE", "/home/estimator/.pgpass");
  const ScopedVariable serviceFile("PGSERVICEFILE", "/home/estimator/.pg_service.conf");
  const ScopedVariable host("PGHOST", "server");
  // One the program was started with is not the job's.
  const ScopedVariable staleJob("TARVEN_JOB", "an-earlier-job");
  // Each job's environment goes to a file named after the job.
  std::unique_ptr<PrinterPort> port =
      makePrinterPort("|cd '" + folder.path().string() + "' && cat > /dev/null; env > \"$TARVEN_JOB.environment\"",
                      folder.path());
  ReportPrinter printer(*port);
  for (const JobName& job : {JobName{"proposal", "1042 ", "ACME"}, JobName{"master-list", "", "ACME"}}) {
    printer.nameReport(job);
    printer.printLine("LINE");
    printer.endReport();
  }
  for (const std::string title : {"proposal-1042", "master-list"}) {
    SCOPED_TRACE(title);
    const std::string environment = fileText(folder / (title + ".environment"));
    const std::set<std::string> names = variableNames(environment);
    for (const char* withheld : {"TARVEN_DATABASE", "PGPASSWORD", "PGPASSFILE", "PGSERVICEFILE"}) {
      EXPECT_EQ(names.count(withheld), 0u) << withheld;
    }
    EXPECT_EQ(environment.find("secret"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nTARVEN_JOB=" + title + "\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("an-earlier-job"), std::string::npos) << environment;
    // The rest of the environment is the command's as the program's.
    EXPECT_EQ(names.count("PGHOST"), 1u);
    EXPECT_EQ(names.count("PATH"), 1u);
  }
}

TEST(PrinterPortTest, AFullDeviceIsAPrinterOutOfPaper) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePrinterPort("/dev/full", folder.path());
  EXPECT_EQ(printReport(*port, 1), failure::outOfPaper);
}

TEST(PrinterPortTest, ADeviceThatWillNotOpenIsAPrinterFailure) {
  TempFolder folder;
  // A named pipe that nobody reads refuses a non-blocking open, as a device
  // with no printer behind it does.
  const std::filesystem::path pipe = folder / "lp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::unique_ptr<PrinterPort> port = makePrinterPort(pipe.string(), folder.path());
  EXPECT_EQ(printReport(*port, 1), failure::deviceIoError);
}

struct FailingCommandCase {
  const char* what;
  const char* setting;
  int lineCount;
  // What the failure must say, in words, after the command's name.
  std::vector<std::string> cause;
  const char* needs = nullptr;  // a program the case runs, if any
};

void PrintTo(const FailingCommandCase& c, std::ostream* out) { *out << c.what; }

class FailingCommand : public testing::TestWithParam<FailingCommandCase> {};

TEST_P(FailingCommand, IsAWriteFaultThatSaysWhyAndLeavesThePortReady) {
  const FailingCommandCase& c = GetParam();
  if (c.needs && std::system(("command -v " + std::string(c.needs) + " > /dev/null").c_str()) != 0) {
    GTEST_SKIP() << c.needs << " is not installed here";
  }
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
  const PrintFailure failed = printReportFailure(*port, c.lineCount, std::string(78, '='));
  EXPECT_EQ(failed.code, failure::deviceFault) << failed.cause;
  const std::string named = "the printer command '" + std::string(c.setting + 1) + "' ";
  EXPECT_EQ(failed.cause.rfind(named, 0), 0u) << failed.cause;
  for (const std::string& words : c.cause) EXPECT_NE(failed.cause.find(words), std::string::npos) << failed.cause;
  EXPECT_EQ(failed.cause.find('\n'), std::string::npos) << "one line: " << failed.cause;
  // A failed job leaves the port ready for the next one, and the program
  // ready for a command that works.
  EXPECT_EQ(printReport(*port, 0), 0);
  EXPECT_EQ(printReport(*makePrinterPort("|cat > /dev/null", folder.path()), 3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PrinterPortTest, FailingCommand,
    testing::Values(
        FailingCommandCase{"a command that exits with 3", "|cat > /dev/null; exit 3", 1, {"ended with exit status 3"}},
        // Gone before it reads, or after: either way its status is known.
        FailingCommandCase{"a command that exits at once with 3", "|exit 3", 1, {"ended with exit status 3"}},
        FailingCommandCase{"a command that does not exist",
                           "|tarven-no-such-printer-command",
                           1,
                           {"ended with exit status 127: ", "tarven-no-such-printer-command: not found"}},
        FailingCommandCase{"a queue that does not exist",
                           "|lp -d tarven-no-such-queue",
                           1,
                           {"ended with exit status 1: ", "The printer or class does not exist."},
                           "lp"},
        FailingCommandCase{"a command ended by a signal", "|cat > /dev/null; kill -KILL $$", 1,
                           {"was ended by signal 9 (Killed)"}},
        // Its first lines that are not blank, each shown as it stands but
        // for control characters.
        FailingCommandCase{"a command that says why over several lines",
                           "|cat > /dev/null; printf 'first\\n\\n  second\\r\\n\\033[2Jthird\\nfourth\\n' >&2; exit 1",
                           1,
                           {"ended with exit status 1: first / second / \\x1b[2Jthird"}},
        // Far more than a pipe holds on its standard error: the command is
        // never kept waiting for room to say it.
        FailingCommandCase{"a command that says a great deal",
                           "|cat > /dev/null; head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 1",
                           1,
                           {"ended with exit status 1: " + std::string(200, 'x') + "..."}},
        // Far more than a pipe holds, for a command that reads
        // nothing: the pipe breaks, and the program must outlive
        // the SIGPIPE.
        FailingCommandCase{"a command that reads none of 5000 lines", "|exit 0", 5000,
                           {"ended with exit status 0 before it took the whole report"}}),
    testing_support::NamedByWhat());

TEST(PrinterPortTest, APrinterThatTakesNothingTimesOut) {
  TempFolder folder;
  // The command never reads, so once the pipe is full nothing more goes in;
  // it is stopped when the time-out comes, so the test does not wait for it.
  std::unique_ptr<PrinterPort> port = makePrinterPort("|sleep 30", folder.path(), std::chrono::milliseconds(100));
  EXPECT_EQ(printReport(*port, 100000, std::string(78, '-')), failure::deviceTimeout);
}

const char* const dataFileNames[] = {"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT", "TRVNCDTA.DAT", "TRVNNADR.DAT"};

struct DataFilePathCase {
  const char* what;
  const char* setting;  // a path in the folder; "" is PRINTER.TXT there
  bool relative;        // the setting as it stands, from the folder itself
};

void PrintTo(const DataFilePathCase& c, std::ostream* out) { *out << c.what; }

// A folder of the five data files, a symbolic and a hard link to two of
// them, and PRINTER.TXT a link to a third; the folder is the current one.
class PrinterPathToADataFile : public testing::TestWithParam<DataFilePathCase> {
 protected:
  PrinterPathToADataFile() {
    for (const char* name : dataFileNames) writeFile(folder / name, std::string("DATA OF ") + name);
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "TRVNITM.DAT", folder / "items.prn");
    std::filesystem::create_hard_link(folder / "TRVNCDTA.DAT", folder / "sub" / "rates.prn");
    std::filesystem::create_symlink(folder / "TRVNMAST.DAT", folder / "PRINTER.TXT");
    std::filesystem::current_path(folder.path());
  }
  ~PrinterPathToADataFile() override { std::filesystem::current_path(before); }

  const std::filesystem::path before = std::filesystem::current_path();
  TempFolder folder;
};

TEST_P(PrinterPathToADataFile, IsRefusedAndTheFileLeftAlone) {
  const DataFilePathCase& c = GetParam();
  const bool asGiven = c.relative || *c.setting == '\0';
  std::unique_ptr<PrinterPort> port = makePrinterPort(asGiven ? std::string(c.setting) : (folder / c.setting).string(),
                                                      c.relative ? std::filesystem::path(".") : folder.path());
  EXPECT_EQ(printReport(*port, 1), failure::deviceIoError);
  for (const char* name : dataFileNames) EXPECT_EQ(fileText(folder / name), std::string("DATA OF ") + name) << name;
}

INSTANTIATE_TEST_SUITE_P(
    PrinterPortTest, PrinterPathToADataFile,
    testing::Values(DataFilePathCase{"the file by its own path", "TRVNMAST.DAT", false},
                    DataFilePathCase{"a roundabout path", "sub/../TRVNNAM.DAT", false},
                    DataFilePathCase{"a symbolic link", "items.prn", false},
                    DataFilePathCase{"a hard link", "sub/rates.prn", false},
                    DataFilePathCase{"a relative path", "TRVNNADR.DAT", true},
                    DataFilePathCase{"PRINTER.TXT as a link", "", false}),
    testing_support::NamedByWhat());

// Whether a process is still there and not merely a zombie waiting for its
// parent to collect it.
bool processRuns(pid_t process) {
  const std::optional<std::string> stat = fileBytes("/proc/" + std::to_string(process) + "/stat");
  if (!stat) return false;
  const std::size_t nameEnd = stat->rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat->size() && (*stat)[nameEnd + 2] != 'Z';
}

// The process numbers a printer command wrote to its files; waits for them.
std::vector<pid_t> writtenProcesses(const TempFolder& folder, std::initializer_list<const char*> names) {
  std::vector<pid_t> processes;
  for (const char* name : names) {
    std::string text;
    for (int tries = 0; tries < 500 && (text = fileText(folder / name)).find('\n') == std::string::npos; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    processes.push_back(static_cast<pid_t>(std::atol(text.c_str())));
  }
  return processes;
}

// Each process must be gone within a short while: one that was ended may
// take a moment to be collected by its new parent.
void expectGone(const std::vector<pid_t>& processes, const std::string& what) {
  for (pid_t process : processes) {
    ASSERT_GT(process, 0) << what << ": the command never wrote its process number";
    bool runs = true;
    for (int tries = 0; tries < 200 && (runs = processRuns(process)); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(runs) << what << ": process " << process << " of the printer command outlived its job";
  }
}

// A command with a child of its own that would outlive it, which takes
// every line (or none) and then never finishes; its shell and the child
// write their process numbers to a.pid and b.pid. With the trap both ignore
// SIGTERM.
std::string hangingCommand(const TempFolder& folder, bool ignoresTerm, bool takesLines = true) {
  const std::string a = "'" + (folder / "a.pid").string() + "'", b = "'" + (folder / "b.pid").string() + "'";
  return std::string("|") + (ignoresTerm ? "trap '' TERM; " : "") + "echo $$ > " + a + "; sleep 100000 & echo $! > " +
         b + (takesLines ? "; cat > /dev/null" : "") + "; wait";
}

// Whether the hanging command also ignores SIGTERM.
class NeverFinishingCommand : public testing::TestWithParam<bool> {};

TEST_P(NeverFinishingCommand, TimesOutAndIsEndedWhole) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port =
      makePrinterPort(hangingCommand(folder, GetParam()), folder.path(), std::chrono::milliseconds(200));
  EXPECT_EQ(printReport(*port, 3), failure::deviceTimeout);
  expectGone(writtenProcesses(folder, {"a.pid", "b.pid"}), "the job timed out");
}

INSTANTIATE_TEST_SUITE_P(PrinterPortTest, NeverFinishingCommand, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ACommandThatIgnoresSIGTERM" : "ACommandThatHangs");
                         });

// Makes a named pipe and opens its reading end, which the test holds; -1
// when either fails. A reader that never reads keeps the pipe open, as a
// printer device that takes nothing stays open.
int namedPipeWithReader(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) return -1;
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Each wait on a printer that takes nothing asks now and then whether to
// stop, and ends the job as the time-out would once it is told to: a device
// that takes nothing, a command that reads nothing, and one that takes every
// line but never finishes.
TEST(PrinterPortTest, AWaitForAPrinterThatTakesNothingEndsWhenAskedToStop) {
  TempFolder folder;
  TempFolder readsNothing;
  TempFolder neverFinishes;
  const std::filesystem::path device = folder / "lp";
  const int reader = namedPipeWithReader(device);
  ASSERT_GE(reader, 0);
  const struct {
    const char* what;
    std::string setting;
    int lineCount;
    const TempFolder* processes;  // where the command wrote its process numbers
  } cases[] = {
      {"a device", device.string(), 100000, nullptr},
      {"a command that reads nothing", hangingCommand(readsNothing, false, false), 100000, &readsNothing},
      {"a command that never finishes", hangingCommand(neverFinishes, false), 3, &neverFinishes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The time-out only bounds a wait that never asks.
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path(), std::chrono::seconds(5));
    int asked = 0;
    port->setStopRequest([&asked] { return ++asked == 3; });
    EXPECT_EQ(printReport(*port, c.lineCount, std::string(78, '-')), failure::deviceTimeout);
    EXPECT_EQ(asked, 3) << "the wait did not ask to stop, or went on after it was told to";
    if (c.processes) expectGone(writtenProcesses(*c.processes, {"a.pid", "b.pid"}), c.what);
  }
  ::close(reader);
}

TEST(PrinterPortTest, DestroyingThePortInTheMiddleOfAJobEndsTheCommand) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port =
      makePrinterPort(hangingCommand(folder, false), folder.path(), std::chrono::milliseconds(200));
  ReportPrinter printer(*port);
  printer.printLine("LINE");
  const std::vector<pid_t> processes = writtenProcesses(folder, {"a.pid", "b.pid"});
  // The port goes, as it does when the program ends with a job open.
  port.reset();
  expectGone(processes, "the port destroyed");
}

struct EndingSignal {
  int number;
  const char* name;
};

void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

class ProgramEndedBySignal : public testing::TestWithParam<EndingSignal> {};

TEST_P(ProgramEndedBySignal, InTheMiddleOfAJobEndsTheCommand) {
  const int signalNumber = GetParam().number;
  TempFolder folder;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<PrinterPort> port = makePrinterPort(hangingCommand(folder, false), folder.path());
    ReportPrinter printer(*port);
    printer.printLine("LINE");
    for (;;) pause();
  }
  const std::vector<pid_t> processes = writtenProcesses(folder, {"a.pid", "b.pid"});
  kill(child, signalNumber);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
  expectGone(processes, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(PrinterPortTest, ProgramEndedBySignal,
                         testing::Values(EndingSignal{SIGTERM, "SIGTERM"}, EndingSignal{SIGINT, "SIGINT"},
                                         EndingSignal{SIGHUP, "SIGHUP"}, EndingSignal{SIGKILL, "SIGKILL"}),
                         [](const testing::TestParamInfo<EndingSignal>& info) { return std::string(info.param.name); });

// What reaches the reading end of a device or pipe within a short while; a
// line held back until the end of the job never comes.
std::string arrivedAt(int reader, std::size_t wanted) {
  std::string arrived;
  for (int tries = 0; tries < 300 && arrived.size() < wanted; ++tries) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(reader, bytes, sizeof bytes);
    if (got > 0) arrived.append(bytes, static_cast<std::size_t>(got));
  }
  return arrived;
}

// A printer that is not a file gets each line as it is printed, not at the
// end of the job: a named pipe, a terminal device and a printer command.
TEST(PrinterPortTest, ADeviceOrAPipeGetsEachLineAsItIsPrinted) {
  TempFolder folder;
  const std::filesystem::path pipe = folder / "lp";
  const int pipeReader = namedPipeWithReader(pipe);
  ASSERT_GE(pipeReader, 0);
  int terminalReader = -1;
  int terminalDevice = -1;
  ASSERT_EQ(::openpty(&terminalReader, &terminalDevice, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(terminalDevice, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(terminalDevice, TCSANOW, &raw);
  const std::string terminalPath = ::ttyname(terminalDevice);
  const std::filesystem::path commandOutput = folder / "out";
  const int commandReader = namedPipeWithReader(commandOutput);
  ASSERT_GE(commandReader, 0);
  const struct {
    const char* what;
    std::string setting;
    int reader;
  } cases[] = {
      {"a named pipe", pipe.string(), pipeReader},
      {"a terminal device", terminalPath, terminalReader},
      {"a printer command", "|cat > '" + commandOutput.string() + "'", commandReader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
    ReportPrinter printer(*port);
    printer.printLine("FIRST");
    EXPECT_EQ(arrivedAt(c.reader, 7), "FIRST\r\n");
    printer.printLine("SECOND");
    EXPECT_EQ(arrivedAt(c.reader, 8), "SECOND\r\n");
    printer.endReport();
  }
  for (int descriptor : {pipeReader, terminalReader, terminalDevice, commandReader}) ::close(descriptor);
}

// A console that notes what the printer file holds whenever a key is polled.
class FileWatchingConsole : public ui::ScriptedConsole {
 public:
  explicit FileWatchingConsole(std::filesystem::path path) : path_(std::move(path)) {}
  std::optional<ui::Key> pollKey() override {
    seenAtPoll = fileText(path_);
    return ScriptedConsole::pollKey();
  }
  std::string seenAtPoll;

 private:
  std::filesystem::path path_;
};

// Lines stay held while no key waits, and all that ended go out before a
// waiting key is read.
TEST(PrinterPortTest, APrinterFileHandsOverEveryEndedLineBeforeAWaitingKeyIsRead) {
  TempFolder folder;
  const std::filesystem::path path = folder / "office.prn";
  std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder.path());
  ReportPrinter printer(*port);
  FileWatchingConsole console(path);
  printer.printLine("ONE");
  EXPECT_FALSE(pollCancelKey(console, printer, 'C'));
  EXPECT_EQ(fileText(path), "") << "a poll with no key waiting wrote the held lines";
  printer.printLine("TWO");
  printer.printText("NOT ENDED");
  console.type("x");
  EXPECT_FALSE(pollCancelKey(console, printer, 'C'));
  EXPECT_EQ(console.seenAtPoll, "ONE\r\nTWO\r\n");
  printer.endLine();
  printer.endReport();
  EXPECT_EQ(fileText(path), "ONE\r\nTWO\r\nNOT ENDED\r\n");
}

// A printer file that may grow no further fails a write of held-back lines
// at the next key poll: with the code of its error, before the key is taken,
// and with the job let go, so that the next line opens the file afresh.
TEST(PrinterPortTest, AFailedWriteOfHeldBackLinesComesBeforeTheKeyWithItsCode) {
  TempFolder folder;
  const std::filesystem::path path = folder / "small.prn";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(250);
    std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder.path());
    ReportPrinter printer(*port);
    ui::ScriptedConsole console;
    console.type("C");
    int code = 0;
    try {
      printer.printLine(std::string(40, 'X'));
      pollCancelKey(console, printer, 'C');
    } catch (const Failure& failure) {
      code = failure.code();
    }
    if (console.pendingKeys() != 1) ::_exit(251);
    int again = 0;
    try {
      printer.printLine("AGAIN");
      pollCancelKey(console, printer, 'C');
    } catch (const Failure& failure) {
      again = failure.code();
    }
    ::_exit(again == code ? code : 252);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), failureCodeForErrno(EFBIG));
  // What fitted was written, as when each line went out on its own.
  EXPECT_EQ(fileText(path), std::string(16, 'X'));
}

}  // namespace
}  // namespace tarven::reports
