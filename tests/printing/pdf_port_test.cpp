// The PDF printer on real files, read back with poppler's tools: pages and
// their size, the printed lines as text, where a word stands on the page, the
// file names, and what a failing folder, disk or font leaves behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/failure.h"
#include "printing/pdf_port.h"
#include "printing/printer.h"
#include "small_disk.h"
#include "support/files.h"
#include "support/pdf_text.h"
#include "support/temp_folder.h"

namespace tarven::printing {
namespace {

using testing_support::TempFolder;
using testing_support::asExtracted;
using testing_support::commandOutput;
using testing_support::pdfInfo;
using testing_support::pdfPages;
using testing_support::quoted;
using testing_support::fileText;
using testing_support::writeFile;
using Lines = std::vector<std::string>;

constexpr Timestamp startOfJob{{1994, 3, 7}, 14, 5, 9};

struct WordBox {
  double xMin;
  double yMax;
};

// Where pdftotext finds a word on the first page, in points from the top left.
std::optional<WordBox> wordOnFirstPage(const std::filesystem::path& pdf, const std::string& word) {
  const std::string boxes = commandOutput("pdftotext -bbox -f 1 -l 1 " + quoted(pdf) + " -");
  const std::regex box("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), box); it != std::sregex_iterator(); ++it) {
    if ((*it)[3] == word) return WordBox{std::stod((*it)[1]), std::stod((*it)[2])};
  }
  return std::nullopt;
}

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Prints the lines as one report and gives back the code of the failure it
// met, 0 when there was none.
int printReport(PrinterPort& port, const Lines& lines, const std::string& report = "estimate",
                const std::string& quote = "00042") {
  ReportPrinter printer(port);
  try {
    printer.nameReport({report, quote, "GARC\x80" "A & SONS    "});
    for (const std::string& line : lines) printer.printLine(line);
    printer.endReport();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

Lines numberedLines(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back("LINE " + std::to_string(i) + std::string(60, '.'));
  return lines;
}

PdfSettings settingsFor(const std::filesystem::path& folder) {
  return {.folder = folder, .now = [] { return startOfJob; }};
}

std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

std::string spaces(std::size_t count) { return std::string(count, ' '); }

// An item line of the proposal: description, unit, quantity, price and
// extension in their fields.
std::string proposalItem(const std::string& description, const std::string& unit, const std::string& quantity,
                         const std::string& price, const std::string& extension) {
  return padded(description, 30) + spaces(4) + unit + spaces(4) + quantity + spaces(2) + price + spaces(2) + extension;
}

// A proposal's first page as the printer gets it, the company name with a
// letter and line-drawing characters of the PC character set.
Lines proposalPage() {
  const std::string rule(78, '=');
  Lines page = {
      "   ",
      "",
      "",
      rule,
      "",
      spaces(24) + "* * * * *  QUOTATION  * * * * *" + spaces(13) + "03-07-1994",
      spaces(26) + "GARC\x80" "A & SONS \xC4\xC4 BUILDERS",
      "",
      "No: 00042     Name: " + padded("SMITH KITCHEN", 25) + "   Ref: " + padded("NEW CABINETS, COUNTERTOP", 25),
      "",
      "DESCRIPTION                      UNIT     QUANTITY        PRICE      EXTENSION",
      rule,
      "",
      proposalItem("BASE CABINET 24 IN", "EA", "     6.000", "    310.000", "     1,860.00"),
      "",
      proposalItem("LAMINATE COUNTERTOP", "LF", "    14.500", "     42.750", "       619.88"),
      "",
      proposalItem("DEMOLITION, OLD KITCHEN", "LS", "     1.000", "    850.000", "       850.00"),
      "",
      spaces(65) + "-------------",
      spaces(64) + "      3,329.88",
      "",
      "SALES TAX    7.75 %" + spaces(46) + "       258.07",
      spaces(65) + "-------------",
      "TOTAL" + spaces(59) + "      3,587.94",
  };
  page.resize(pageLength, "");
  return page;
}

TEST(PdfPortTest, APrintedPageIsALetterPageWhoseTextReadsBackLineForLine) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  ASSERT_EQ(printReport(*port, proposalPage(), "proposal", "00042"), 0);

  ASSERT_EQ(namesIn(folder.path()), std::vector<std::string>{"proposal-00042-19940307-140509.pdf"});
  const std::filesystem::path pdf = folder / "proposal-00042-19940307-140509.pdf";
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
  EXPECT_EQ(pdfInfo(pdf, "Page size"), "612 x 792 pts (letter)");
  // A reader shows the job's title and the company as its author.
  EXPECT_EQ(pdfInfo(pdf, "Title"), "proposal-00042");
  EXPECT_EQ(pdfInfo(pdf, "Author"), "GARC\u00C7A & SONS");

  Lines expected = asExtracted(proposalPage());
  expected[3] = spaces(26) + "GARC\u00C7A & SONS \u2500\u2500 BUILDERS";
  const std::vector<Lines> pages = pdfPages(pdf);
  ASSERT_GE(pages.size(), 1u);
  EXPECT_EQ(pages[0], expected);

  // The grid itself: a column is a tenth of an inch from the 18-point margin
  // that centres 80 of them, a line a sixth of an inch from the top.
  const struct {
    const char* word;
    int column;
    int row;
  } placed[] = {{"QUOTATION", 36, 6}, {"03-07-1994", 69, 6}, {"No:", 1, 9}, {"3,587.94", 71, 25}};
  for (const auto& p : placed) {
    std::optional<WordBox> box = wordOnFirstPage(pdf, p.word);
    ASSERT_TRUE(box) << p.word;
    EXPECT_NEAR(box->xMin, 18 + (p.column - 1) * 7.2, 0.1) << p.word;
    EXPECT_GT(box->yMax, (p.row - 1) * 12.0) << p.word;
    EXPECT_LE(box->yMax, p.row * 12.0) << p.word;
  }

  // The font goes into the file, so the page looks the same everywhere.
  const std::string fonts = commandOutput("pdffonts " + quoted(pdf));
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
}

TEST(PdfPortTest, EveryPageOfTheReportIsOnePageBlankOnesIncluded) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  Lines lines(3 * pageLength, "");
  lines[0] = "FIRST";
  lines[2 * pageLength + 65] = "THIRD";
  ASSERT_EQ(printReport(*port, lines), 0);
  // A job that ends inside a page still ends with that page.
  ASSERT_EQ(printReport(*port, numberedLines(pageLength + 10), "name-list", ""), 0);

  const std::filesystem::path three = folder / "estimate-00042-19940307-140509.pdf";
  EXPECT_EQ(pdfInfo(three, "Pages"), "3");
  std::vector<Lines> pages = pdfPages(three);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[0], Lines{"FIRST"});
  EXPECT_EQ(pages[1], Lines{});
  EXPECT_EQ(pages[2], Lines{"THIRD"});

  const std::filesystem::path two = folder / "name-list-19940307-140509.pdf";
  EXPECT_EQ(pdfInfo(two, "Pages"), "2");
  pages = pdfPages(two);
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[1].front(), numberedLines(pageLength + 1).back());
  EXPECT_EQ(pages[1].size(), 10u);
}

// The codes that a PDF string must escape, or that a reader would take for
// line ends or blanks, are glyphs of the code page like any other: each
// reads back as its character, in its column. (Code 255, the no-break
// space, reads back as a blank, and 0 is one.)
TEST(PdfPortTest, EveryCodeOfTheCodePageReadsBackAsItsCharacter) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  Lines lines = {"COST (LABOR) \\ 5% (\\(\\) ))", "\x0D\x0A\x09\x0C\x08 \x01\x1F\x7F END"};
  for (int row = 0; row < 8; ++row) {
    std::string codes;
    for (int code = std::max(1, 32 * row); code < std::min(255, 32 * (row + 1)); ++code) codes += static_cast<char>(code);
    lines.push_back(codes);
  }
  ASSERT_EQ(printReport(*port, lines), 0);
  Lines expected;
  for (const std::string& line : lines) expected.push_back(codePageToUtf8(line));
  const std::vector<Lines> pages = pdfPages(folder / "estimate-00042-19940307-140509.pdf");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], asExtracted(expected));
}

// The job's title names the file, with the moment the job started, and is
// what a printer command gets in TARVEN_JOB.
TEST(PdfPortTest, FileNamesAndJobTitlesKeepQuoteNumbersInsideTheFolder) {
  const struct {
    JobName name;
    const char* title;
  } cases[] = {
      {{"estimate", "00042", ""}, "estimate-00042"},
      {{"proposal", "12   ", ""}, "proposal-12"},
      {{"analysis", "../..", ""}, "analysis-_____"},
      {{"proposal", "a/b c", ""}, "proposal-a_b_c"},
      {{"proposal", " -7\x80 ", ""}, "proposal-_-7_"},
      {{"proposal", "$(x)", ""}, "proposal-__x_"},
      {{"company-data", "", ""}, "company-data"},
      {{"master-list", "     ", ""}, "master-list"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jobTitle(c.name), c.title) << c.name.quoteNumber;
    EXPECT_EQ(pdfFileStem(c.name, startOfJob), std::string(c.title) + "-19940307-140509") << c.name.quoteNumber;
  }
  EXPECT_EQ(pdfFileStem({"name-list", "", ""}, {{2026, 12, 31}, 23, 59, 58}), "name-list-20261231-235958");
}

TEST(PdfPortTest, ANameThatIsTakenGetsTheNextNumberAndNothingIsOverwritten) {
  TempFolder folder;
  writeFile(folder / "proposal-7-19940307-140509.pdf", "KEEP");
  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  for (int job = 0; job < 3; ++job) ASSERT_EQ(printReport(*port, {"LINE"}, "proposal", "7    "), 0);

  EXPECT_EQ(namesIn(folder.path()),
            (std::vector<std::string>{"proposal-7-19940307-140509-2.pdf", "proposal-7-19940307-140509-3.pdf",
                                      "proposal-7-19940307-140509-4.pdf", "proposal-7-19940307-140509.pdf"}));
  EXPECT_EQ(fileText(folder / "proposal-7-19940307-140509.pdf"), "KEEP");
  EXPECT_EQ(pdfInfo(folder / "proposal-7-19940307-140509-4.pdf", "Pages"), "1");
}

// A disk that takes a number of bytes and then answers every write with an
// error.
std::function<int(int, std::string_view)> diskThatFailsAfter(std::size_t bytes, int error) {
  auto written = std::make_shared<std::size_t>(0);
  return [=](int descriptor, std::string_view data) {
    if (*written + data.size() > bytes) return error;
    *written += data.size();
    return ::write(descriptor, data.data(), data.size()) == static_cast<ssize_t>(data.size()) ? 0 : errno;
  };
}

TEST(PdfPortTest, AFailedJobLeavesNoFileAndTheNextJobPrints) {
  TempFolder folder;
  writeFile(folder / "a-file", "");
  const Lines short_ = numberedLines(10);
  // Enough pages that the disk fills while the lines still come, not only
  // when the file is finished: pages of such lines compress to a few
  // hundred bytes each.
  const Lines long_ = numberedLines(1000 * pageLength);
  const struct {
    const char* what;
    std::filesystem::path folder;
    const char* fontFamily;
    std::function<int(int, std::string_view)> disk;
    const Lines& lines;
    int code;
  } cases[] = {
      {"missing folder", folder / "no-such-folder", nullptr, nullptr, short_, failure::fileNotFound},
      {"a file, not a folder", folder / "a-file", nullptr, nullptr, short_, failure::pathNotFound},
      {"no such font", folder.path(), "No Such Family Mono", nullptr, short_, failure::deviceUnavailable},
      {"a proportional font", folder.path(), "DejaVu Sans", nullptr, short_, failure::deviceUnavailable},
      {"full at the first write", folder.path(), nullptr, diskThatFailsAfter(0, ENOSPC), short_, failure::diskFull},
      {"full while printing", folder.path(), nullptr, diskThatFailsAfter(0, ENOSPC), long_, failure::diskFull},
      {"device error", folder.path(), nullptr, diskThatFailsAfter(1000, EIO), short_, failure::deviceIoError},
  };
  for (const auto& c : cases) {
    PdfSettings settings = settingsFor(c.folder);
    if (c.fontFamily) settings.fontFamily = c.fontFamily;
    settings.writeBytes = c.disk;
    std::unique_ptr<PrinterPort> port = makePdfPort(settings);
    EXPECT_EQ(printReport(*port, c.lines), c.code) << c.what;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a-file"}) << c.what;
  }

  // A job that fails lets go of its file; the port prints the next one.
  PdfSettings settings = settingsFor(folder.path());
  settings.writeBytes = diskThatFailsAfter(1000, ENOSPC);
  std::unique_ptr<PrinterPort> port = makePdfPort(settings);
  ASSERT_EQ(printReport(*port, numberedLines(3 * pageLength)), failure::diskFull);
  settings.writeBytes = nullptr;
  port = makePdfPort(settings);
  EXPECT_EQ(printReport(*port, short_), 0);
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a-file", "estimate-00042-19940307-140509.pdf"}));
}

TEST(PdfPortTest, AFolderThatMayNotBeWrittenIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  TempFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0500), 0);
  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  EXPECT_EQ(printReport(*port, {"LINE"}), failure::permissionDenied);
  ::chmod(folder.path().c_str(), 0700);
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(PdfPortTest, AReportLeftUnfinishedLeavesNoFile) {
  TempFolder folder;
  {
    std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
    ReportPrinter printer(*port);
    printer.nameReport({"estimate", "00042", ""});
    printer.printLine("HALF A REPORT");
    // The port goes, as when the program ends in the error trap for a reason
    // of its own, with the job still open.
  }
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(PdfPortTest, TheTemporaryOfAKilledJobIsRemovedByTheNextJob) {
  TempFolder folder;
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
    ReportPrinter printer(*port);
    printer.nameReport({"estimate", "00042", ""});
    for (const std::string& line : numberedLines(3 * pageLength)) printer.printLine(line);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = namesIn(folder.path());
  ASSERT_EQ(left.size(), 1u) << "the killed job left no temporary to remove";
  // Beside it, temporaries that must stay: one of a job under way in a
  // process that runs, here, and one of another machine sharing the folder;
  // and a hidden file of the user's.
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(left[0], parts, std::regex(R"((\.estimate-00042-19940307-140509)\.(.+)\.([0-9]+)\.0\.part)")))
      << left[0];
  const std::string underWay = parts[1].str() + "." + parts[2].str() + "." + std::to_string(::getpid()) + ".0.part";
  const std::string elsewhere = parts[1].str() + ".another-machine." + parts[3].str() + ".0.part";
  for (const std::string& name : {underWay, elsewhere, std::string(".notes.part")}) writeFile(folder / name, "");

  std::unique_ptr<PrinterPort> port = makePdfPort(settingsFor(folder.path()));
  ASSERT_EQ(printReport(*port, {"LINE"}, "proposal", "7"), 0);
  std::vector<std::string> expected{underWay, elsewhere, ".notes.part", "proposal-7-19940307-140509.pdf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder.path()), expected);
}

// A real full disk of a few pages.
TEST(PdfPortTest, AFullDiskIsDiskFullAndLeavesNoFile) {
  TempFolder folder;
  const std::optional<int> status = onSmallDisk(folder.path(), "64k", [&] {
    std::unique_ptr<PrinterPort> port = makePdfPort({.folder = folder.path()});
    const int code = printReport(*port, numberedLines(1000 * pageLength));
    const bool left = !std::filesystem::is_empty(folder.path());
    return code == failure::diskFull && !left ? 0 : code == failure::diskFull ? 2 : 1;
  });
  if (!status) GTEST_SKIP() << "no namespaces here to mount a small file system in";
  EXPECT_NE(*status, 1) << "the full disk was not a disk full";
  EXPECT_NE(*status, 2) << "a file was left on the full disk";
  EXPECT_EQ(*status, 0);
}

TEST(PdfPortTest, ThePrinterSettingPdfChoosesAFolderOfPdfFiles) {
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePrinterPort("pdf:" + (folder / "out").string(), folder / "unused");
  std::filesystem::create_directory(folder / "out");
  ASSERT_EQ(printReport(*port, {"LINE"}, "company-data", ""), 0);
  const std::vector<std::string> names = namesIn(folder / "out");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("company-data-[0-9]{8}-[0-9]{6}\\.pdf"))) << names[0];
  EXPECT_FALSE(std::filesystem::exists(folder / "unused"));
}

}  // namespace
}  // namespace tarven::printing
