// tarven-files as a user runs it: create, check and dump.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <limits>
#include <optional>
#include <thread>

#include "run_file_utility.h"
#include "store/file_format.h"
#include "store_fixture.h"
#include "support/case_names.h"
#include "support/lock_holder.h"

namespace tarven::store::testing_store {
namespace {

// Runs the utility with a list of arguments and judges it from outside by its exit status,
// standard output and standard error. The second argument of runFileUtility is the folder where
// bare file names are found, and is empty where the arguments carry whole paths. Each test works
// in a temporary folder of its own. Records are put in through DataFiles or straight through
// SQLite, and then the utility, or checkKeyedFile and inspectKeyedFile called directly, must read
// them back. Status 1 goes with a command that ran and met a bad or missing file, and 2 with a
// command line that was refused.
TEST(FileUtility, CreateLeavesAnExistingFileAloneAndStillCreatesTheOthers) {
  TempFolder folder;
  // TRVNNAM.DAT comes between the other two in the order that check lists them. Testing both
  // neighbours below therefore catches a create that stops at the first trouble, whichever end it
  // starts from.
  std::ofstream(folder / "TRVNNAM.DAT") << "NOT A KEYED FILE";
  const UtilityRun run = runFileUtility({"create"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("TRVNNAM.DAT"), std::string::npos) << run.err;
  // The whole content is compared, so a file cut short or given a new header would fail here even
  // if create had reported the trouble correctly.
  EXPECT_EQ(readWhole(folder / "TRVNNAM.DAT"), "NOT A KEYED FILE");
  EXPECT_TRUE(checkKeyedFile(folder / "TRVNMAST.DAT", keyedFileLayouts[0].description).passed());
  EXPECT_TRUE(checkKeyedFile(folder / "TRVNITM.DAT", keyedFileLayouts[2].description).passed());
}

TEST(FileUtility, CheckPassesFreshFilesAndCountsTheirRecords) {
  TempFolder folder;
  // The folder is an operand here and the data folder is left empty, so this also covers create
  // with an explicit folder.
  ASSERT_EQ(runFileUtility({"create", folder.path().string()}, "").exitStatus, 0);
  {
    // The block ends the life of both objects before the utility opens the same files. DataFiles
    // is built on the manager, so it is declared second and destroyed first.
    RecordManager manager(folder.path());
    DataFiles files(manager);
    ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
    insertItem(files, "1", "0001");
    files.closeDataFiles();
  }
  const UtilityRun run = runFileUtility({"check"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  // The text is compared whole, which fixes the order of the files and the wording of the counts:
  // "0 records" but "1 record".
  EXPECT_EQ(run.out, "TRVNMAST.DAT: 0 records\nTRVNNAM.DAT: 0 records\nTRVNITM.DAT: 1 record\n");
}

// Files that open as SQLite databases yet are wrong for their name.
void fileRecordUnderAnotherKey(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
  // file as it is.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The image has the right length for an item record, 5 + 4 + 30 + 2 bytes of text and six
  // doubles of 8, 89 in all. Its first nine bytes are zero while the key is "1    0001", so the
  // disagreement between key and record is what check has to find. The cast stores the key as
  // bytes, since SQLite keeps a text and a blob apart even when their bytes agree.
  const char* sql = "INSERT INTO records VALUES (CAST('1    0001' AS BLOB), zeroblob(89))";
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Leaves a well-formed keyed file whose records are 88 bytes long, one less than an item record.
// It opens without trouble and is wrong only when measured against the layout that belongs to its
// name.
void replaceWithShorterRecords(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  createKeyedFile(path, {88, 0, 9});
}

// The program holds a file only for the moment of a write; a check or a
// dump run beside it waits for the write to end instead of failing as locked.
TEST(FileUtility, CheckAndInspectionWaitForAWriteInAnotherProcessToEnd) {
  using namespace std::chrono_literals;
  TempFolder folder;
  createKeyedFiles(folder.path());
  const std::filesystem::path items = folder / "TRVNITM.DAT";
  // Held in an optional so that the lock can be given up in the middle of the test, while both
  // calls are still running.
  std::optional<testing_support::LockHolder> writer(items);
  // The async policy is needed: a deferred call would not start until get(), after the lock is
  // gone, and wait_for would answer deferred instead of timeout.
  auto check = std::async(std::launch::async, [&] { return checkKeyedFile(items, keyedFileLayouts[2].description); });
  auto inspection = std::async(std::launch::async, [&] { return inspectKeyedFile(items); });
  // Gives both threads time to reach the locked file. A call that failed at once instead of
  // waiting would be finished by now, and wait_for(0s) would answer ready.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(check.wait_for(0s), std::future_status::timeout) << "the check did not wait for the write";
  EXPECT_EQ(inspection.wait_for(0s), std::future_status::timeout) << "the inspection did not wait for the write";
  // The lock has to go before get() is called. The other way round, this thread would wait for
  // calls that are themselves waiting for the lock.
  writer.reset();
  const CheckReport report = check.get();
  EXPECT_TRUE(report.passed()) << report.fault;
  EXPECT_EQ(inspection.get().fault, "");
}

TEST(FileUtility, CheckNamesTheFaultOfABadFile) {
  const struct {
    const char* what;
    // A plain function pointer is enough for the table, because a lambda without captures converts
    // to one.
    void (*spoil)(const std::filesystem::path&);
    const char* fault;
  } cases[] = {
      {"a record filed under another key", fileRecordUnderAnotherKey, "another key"},
      {"another record length", replaceWithShorterRecords, "record length 88"},
      {"a missing file", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, "no such file"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.what);
    // A new folder for each row keeps the damage of one row out of the next.
    TempFolder folder;
    createKeyedFiles(folder.path());
    bad.spoil(folder / "TRVNITM.DAT");
    const UtilityRun run = runFileUtility({"check"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    // The fault is searched for from this position on, so the same words in the report of a file
    // listed earlier do not count.
    const auto line = run.out.find("TRVNITM.DAT: fault: ");
    ASSERT_NE(line, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(bad.fault, line), std::string::npos) << run.out;
  }
}

TEST_F(StoreTest, DumpPrintsEachRecordsFieldsTabSeparatedWithNumbersInFull) {
  // Record 12 goes in before record 10, yet the expected text begins with 10, so the dump must
  // follow the key and not the order of insertion. Number and description come out at their full
  // width: "12" with three blanks, CONCRETE with 22.
  files->storeMasterRecord({"12", "CONCRETE", "CY", 0.1, -0.0, 1e300, 2.5, 1.0 / 3});
  ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0);
  insertMaster(*files, "10");
  const std::string expected =
      "10   \t" + std::string(30, ' ') + "\t  \t0\t0\t0\t0\t0\n"
      "12   \tCONCRETE" + std::string(22, ' ') +
      "\tCY\t0.10000000000000001\t-0\t1.0000000000000001e+300\t2.5\t0.33333333333333331\n";

  const UtilityRun byName = runFileUtility({"dump", "TRVNMAST.DAT"}, folder.path());
  EXPECT_EQ(byName.exitStatus, 0) << byName.err;
  EXPECT_EQ(byName.out, expected);
  // The same file by its path and without a data folder must give the same text as by its bare
  // name.
  const UtilityRun byPath = runFileUtility({"dump", (folder / "TRVNMAST.DAT").string()}, "");
  EXPECT_EQ(byPath.out, expected);
  const UtilityRun missing = runFileUtility({"dump", (folder / "NONE.DAT").string()}, "");
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_FALSE(missing.err.empty());
}

// Doubles whose full text is easy to get wrong: subnormals, the extremes,
// signed zero and NaN, the switch between fixed and exponent notation, and
// values that round at the seventeenth digit, halves to the even neighbour
// (2^-25 and 3 * 2^-25 end in an exact 5 at the eighteenth). The expected
// text is that of printf's %.17g.
TEST_F(StoreTest, DumpGivesAwkwardDoublesInSeventeenSignificantDigits) {
  const double largest = std::numeric_limits<double>::max();
  const double infinity = std::numeric_limits<double>::infinity();
  // Sign bit, all exponent bits and the top fraction bit are set, which makes a quiet NaN with a
  // sign. It must print as -nan where quiet_NaN() prints as nan.
  const double negativeNan = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
  // The rows are already in key order, quote number first and then item number, so the expected
  // lines below stand in the same order. The literal 9007199254740993 is 2^53 + 1, which no double
  // holds; it becomes 9007199254740992 before it is ever stored.
  const QuoteItemRecord records[] = {
      {"1", "0001", "SUBNORMAL AND ZERO", "EA", 5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, -0.0,
       0.0, 12.345},
      {"1", "0002", "EXTREMES", "LF", largest, -largest, 1e23, 1e16, 1e17, 123456789012345678.0},
      {"2", "0001", "ROUNDING", "SF", 0.1, 1.0 / 3, 0x1p-25, 3 * 0x1p-25, 0.0001, 0.00001},
      {"2", "0002", "NOT A NUMBER", "HR", infinity, -infinity, std::numeric_limits<double>::quiet_NaN(),
       negativeNan, 9007199254740993.0, -2.5},
  };
  for (const QuoteItemRecord& record : records) {
    files->storeQuoteItemRecord(record);
    ASSERT_EQ(files->quoteItemFile.call(RecordOperation::insert), 0);
  }
  // The text must not be longer than the width, because the subtraction is unsigned and would wrap
  // to a huge count.
  auto pad = [](std::string text, std::size_t width) { return text + std::string(width - text.size(), ' '); };
  // To follow one rounding: 2^-25 is exactly 2.98023223876953125e-08, eighteen digits. The
  // seventeenth is 2, already even, so the final 5 is dropped. 3 * 2^-25 is
  // 8.94069671630859375e-08, where the seventeenth is 7, so it goes up to 8.
  const std::string expected =
      "1    \t0001\t" + pad("SUBNORMAL AND ZERO", 30) +
      "\tEA\t4.9406564584124654e-324\t2.2250738585072009e-308\t2.2250738585072014e-308\t-0\t0\t"
      "12.345000000000001\n"
      "1    \t0002\t" + pad("EXTREMES", 30) +
      "\tLF\t1.7976931348623157e+308\t-1.7976931348623157e+308\t9.9999999999999992e+22\t10000000000000000\t"
      "1e+17\t1.2345678901234568e+17\n"
      "2    \t0001\t" + pad("ROUNDING", 30) +
      "\tSF\t0.10000000000000001\t0.33333333333333331\t2.9802322387695312e-08\t8.9406967163085938e-08\t"
      "0.0001\t1.0000000000000001e-05\n"
      "2    \t0002\t" + pad("NOT A NUMBER", 30) + "\tHR\tinf\t-inf\tnan\t-nan\t9007199254740992\t-2.5\n";

  const UtilityRun run = runFileUtility({"dump", "TRVNITM.DAT"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// ---- The command line. ----

struct CommandLineCase {
  const char* what;
  // "@" in an argument stands for the data folder and a "/".
  std::vector<std::string> arguments;
  int status;
  std::string output;  // the start of standard output
  std::string errors;  // all of standard error
  // A file of the data folder that the command must have written, as CSV.
  const char* written = nullptr;
};

// googletest finds this by the argument's type, so it has to stay in the namespace of
// CommandLineCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.what; }

class FileUtilityCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Builds the complete error text, both lines. The test compares standard error whole, so a case
// that uses this also fails if the utility prints anything more.
std::string usageError(const std::string& what) {
  return "tarven-files: " + what + "\nTry 'tarven-files --help' for more information.\n";
}

TEST_P(FileUtilityCommandLine, IsReadAsGnuProgramsReadTheirs) {
  const CommandLineCase& c = GetParam();
  TempFolder folder;
  // The commands start from empty keyed files. That is why the dry run of prices.csv must report
  // item 12 as an addition and not as a change.
  createKeyedFiles(folder.path());
  std::ofstream(folder / "prices.csv") << "number,description\n12,CONCRETE\n";
  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    // The folder's name is not known until the test runs, so the table cannot spell it out. The
    // "@" may stand inside an argument: "--output=@out.csv" becomes "--output=", the folder, "/"
    // and "out.csv". One "@" is replaced in each argument.
    if (const std::size_t at = argument.find('@'); at != std::string::npos) {
      argument.replace(at, 1, folder.path().string() + "/");
    }
    arguments.push_back(argument);
  }
  const UtilityRun run = runFileUtility(arguments, folder.path());
  EXPECT_EQ(run.exitStatus, c.status);
  // An output expected empty must be empty, not only begin so.
  EXPECT_EQ(c.output.empty() ? run.out : run.out.substr(0, c.output.size()), c.output) << run.out;
  EXPECT_EQ(run.err, c.errors);
  if (c.written) {
    // rfind with position 0 can match at the very start and nowhere else, so the header must be
    // the first thing in the file; a byte order mark before it would fail.
    EXPECT_EQ(readWhole(folder / c.written).rfind("number,description,", 0), 0u) << c.written;
  }
}

// The cases run from help and version, through command lines refused with status 2, to one export
// spelt in five ways that must each write out.csv. In the last case "--help" after the two dashes
// is a file name, so dump runs and fails with status 1 instead of printing help.
INSTANTIATE_TEST_SUITE_P(
    FileUtility, FileUtilityCommandLine,
    testing::Values(
        CommandLineCase{"help lists every command", {"--help"}, 0, "Usage: tarven-files COMMAND", ""},
        CommandLineCase{"help after a command describes it",
                        {"export", "--help"},
                        0,
                        "Usage: tarven-files export masters|quotes|items [--output FILE] [--bom]\nWrites ",
                        ""},
        CommandLineCase{"help before a command describes it",
                        {"--help", "import"},
                        0,
                        "Usage: tarven-files import masters FILE | items QUOTE FILE [--dry-run] [--verbose]\nimport masters FILE adds ",
                        ""},
        CommandLineCase{"version", {"--version"}, 0, "tarven-files ", ""},
        CommandLineCase{"an unknown command", {"exprt", "masters"}, 2, "", usageError("unknown command 'exprt'")},
        CommandLineCase{"help for an unknown command", {"exprt", "--help"}, 2, "",
                        usageError("unknown command 'exprt'")},
        CommandLineCase{"no command", {}, 2, "", usageError("no command given")},
        CommandLineCase{"an unknown option", {"check", "--frobnicate"}, 2, "",
                        usageError("unknown option '--frobnicate'")},
        CommandLineCase{"an unknown short option", {"check", "-x"}, 2, "", usageError("unknown option '-x'")},
        CommandLineCase{"an option without its value", {"export", "masters", "--output"}, 2, "",
                        usageError("option '--output' needs a value")},
        CommandLineCase{"an empty file name", {"export", "masters", "--output="}, 2, "",
                        usageError("option '--output' needs a file name")},
        CommandLineCase{"a value for an option that takes none",
                        {"import", "masters", "@prices.csv", "--dry-run=yes"},
                        2,
                        "",
                        usageError("option '--dry-run' takes no value")},
        CommandLineCase{"another command's option", {"check", "--dry-run"}, 2, "",
                        usageError("check takes no option '--dry-run'")},
        CommandLineCase{"a missing operand", {"dump"}, 2, "",
                        usageError("dump: missing operand; usage: tarven-files dump FILE")},
        CommandLineCase{"an extra operand", {"copy", "a", "b", "c"}, 2, "",
                        usageError("copy: extra operand 'c'; usage: tarven-files copy FROM TO")},
        CommandLineCase{"an unknown list", {"export", "prices"}, 2, "",
                        usageError("export: unknown list 'prices'; masters, quotes or items")},
        CommandLineCase{"an unknown list to import", {"import", "prices", "@prices.csv"}, 2, "",
                        usageError("import: unknown list 'prices'; masters or items")},
        CommandLineCase{"a take-off sheet without its quote", {"import", "items", "@prices.csv"}, 2, "",
                        usageError("import items: missing operand; usage: tarven-files import items QUOTE FILE")},
        CommandLineCase{"a price list with an extra operand", {"import", "masters", "@prices.csv", "x"}, 2, "",
                        usageError("import masters: extra operand 'x'; usage: tarven-files import masters FILE")},
        CommandLineCase{"an option and its value apart, after the operands",
                        {"export", "masters", "--output", "@out.csv"}, 0, "", "", "out.csv"},
        CommandLineCase{"an option and its value joined", {"export", "masters", "--output=@out.csv"}, 0, "", "",
                        "out.csv"},
        CommandLineCase{"an option before the command", {"--output", "@out.csv", "export", "masters"}, 0, "", "",
                        "out.csv"},
        CommandLineCase{"an option between the operands", {"export", "--output=@out.csv", "masters"}, 0, "", "",
                        "out.csv"},
        CommandLineCase{"the beginning of an option's name", {"export", "masters", "--out=@out.csv"}, 0, "", "",
                        "out.csv"},
        CommandLineCase{"a flag before the command", {"--dry-run", "import", "masters", "@prices.csv"}, 0,
                        "add 12 CONCRETE\nwould add 1, change 0, leave 0 unchanged\n", ""},
        CommandLineCase{"two dashes end the options", {"dump", "--", "--help"}, 1, "",
                        "tarven-files: --help: no such file\n"}),
    testing_support::NamedByWhat());

}  // namespace
}  // namespace tarven::store::testing_store
