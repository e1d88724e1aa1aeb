// The real reports printed to PDF files: every printed page becomes one PDF
// page whose text is that page's lines, and the file is named after the report
// and its quote. The same report printed to the in-memory printer gives the
// lines to compare with; its layout is pinned by the reports' own tests.

#include <regex>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "program_fixture.h"
#include "reports/reports.h"
#include "support/pdf_text.h"

namespace tarven {
namespace {

using testing_support::asExtracted;
using testing_support::linesPerPage;
using testing_support::pdfInfo;
using testing_support::pdfPages;
using testing_support::ProgramFixture;
using Lines = std::vector<std::string>;

class ReportsAsPdf : public ProgramFixture {
 protected:
  ReportsAsPdf() {
    program->companyData.companyName = "Hillside Building Company";
    program->companyData.generalOverheadRate = 0.10;
    addQuote({"12   ", "Main Street", "Kitchen", 0.06, 12.5});
    // Enough items that both reports run to more than one page.
    for (int n = 1; n <= 30; ++n) {
      const std::string number = std::to_string(n);
      const double quantity = n;
      addQuoteItem({"12   ", number, "ITEM " + number, "EA", 1, 2, 3, 4, 10 * quantity, quantity});
    }
    std::filesystem::create_directory(folder / "pdf");
    pdfPort = reports::makePrinterPort("pdf:" + (folder / "pdf").string(), folder.path());
    pdfProgram = std::make_unique<Program>(console, pdfRecords, settings, *pdfPort, clock);
    pdfProgram->companyData = program->companyData;
    EXPECT_EQ(pdfProgram->files.openDataFiles().failed, store::OpenReport::Failed::None);
  }

  // Runs the report with the same keys on both printers and gives back the
  // one PDF file it made.
  std::filesystem::path printBoth(void (*report)(Program&), const std::string& keys) {
    console.type(keys);
    report(*program);
    console.type(keys);
    report(*pdfProgram);
    EXPECT_EQ(console.pendingKeys(), 0u);
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pdf")) made.push_back(entry.path());
    EXPECT_EQ(made.size(), 1u);
    return made.empty() ? std::filesystem::path() : made.front();
  }

  // The PDF holds one page for each 66 printed lines, and each page reads
  // back as that page's printed lines.
  void expectPagesOfThePrintedLines(const std::filesystem::path& pdf) {
    const Lines& printed = printer.lines;
    ASSERT_EQ(printed.size() % linesPerPage, 0u) << "the report did not end on a whole page";
    const std::size_t pageCount = printed.size() / linesPerPage;
    EXPECT_EQ(pdfInfo(pdf, "Pages"), std::to_string(pageCount));
    const std::vector<Lines> pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), pageCount);
    for (std::size_t p = 0; p < pageCount; ++p) {
      const auto begin = printed.begin() + static_cast<std::ptrdiff_t>(p * linesPerPage);
      EXPECT_EQ(pages[p], asExtracted(Lines(begin, begin + linesPerPage))) << "page " << p + 1;
    }
  }

  store::RecordManager pdfRecords{folder.path()};
  std::unique_ptr<reports::PrinterPort> pdfPort;
  std::unique_ptr<Program> pdfProgram;
};

// REPORT-QUOTE-YYYYMMDD-HHMMSS.pdf, the quote number without its padding;
// REPORT-QUOTE is also the file's title, and the company its author.
void expectNamed(const std::filesystem::path& pdf, const std::string& reportAndQuote) {
  EXPECT_TRUE(std::regex_match(pdf.filename().string(), std::regex(reportAndQuote + "-[0-9]{8}-[0-9]{6}\\.pdf")))
      << pdf.filename();
  EXPECT_EQ(pdfInfo(pdf, "Title"), reportAndQuote);
  EXPECT_EQ(pdfInfo(pdf, "Author"), "Hillside Building Company");
}

TEST_F(ReportsAsPdf, TheEstimateIsOnePdfPageForEachPrintedPage) {
  const std::filesystem::path pdf = printBoth(reports::printEstimate, "12<Enter>");
  expectNamed(pdf, "estimate-12");
  EXPECT_GT(printer.lines.size(), 2 * linesPerPage);
  expectPagesOfThePrintedLines(pdf);
}

TEST_F(ReportsAsPdf, TheProposalIsOnePdfPageForEachPrintedPage) {
  const std::filesystem::path pdf = printBoth(reports::printProposal, "12<Enter>N<Enter>");
  expectNamed(pdf, "proposal-12");
  EXPECT_GT(printer.lines.size(), linesPerPage);
  expectPagesOfThePrintedLines(pdf);
}

// The cancel key typed ahead stops the estimate after its first item; the
// file has the pages filled until then and no more.
TEST_F(ReportsAsPdf, ACancelledEstimateGivesOnlyItsFilledPages) {
  const std::filesystem::path pdf = printBoth(reports::printEstimate, "12<Enter>C");
  expectNamed(pdf, "estimate-12");
  EXPECT_EQ(printer.lines.size(), 2 * linesPerPage) << "the first page and the quote total page";
  expectPagesOfThePrintedLines(pdf);
}

}  // namespace
}  // namespace tarven
