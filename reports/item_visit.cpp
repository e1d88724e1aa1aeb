#include "reports/item_visit.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/printer.h"

namespace tarven::reports {

namespace {

// A page is continued once a record leaves more than this many lines on it.
constexpr int pageBreakAfter = 60;

// What follows each record printed: true when the cancel key ends the walk;
// otherwise a page that is full enough is completed and continued.
bool cancelledOrPageTurned(Program& program, const std::function<void()>& continuationHeading) {
  if (pollCancelKey(program.console, program.printer, 'C')) return true;
  if (program.printer.printedLineCount > pageBreakAfter) {
    program.printer.fillPage();
    continuationHeading();
  }
  return false;
}

}  // namespace

void nameCancellableReport(Program& program, std::string report, std::string quoteNumber) {
  program.printer.nameReport({std::move(report), std::move(quoteNumber), program.companyData.companyName});
  program.printer.takeCancelKeyWhileWaiting(program.console, 'C');
}

std::int16_t seekItemsOfQuote(store::DataFiles& files, std::string_view quoteNumber) {
  files.setItemKey(quoteNumber, "    ");
  return files.quoteItemFile.call(store::RecordOperation::getGreaterOrEqual);
}

bool loadItemOfQuote(store::DataFiles& files, std::string_view quoteNumber) {
  // Keys compare byte by byte, so the first later quote ends this one.
  const std::vector<std::uint8_t>& image = files.quoteItemFile.recordImage;
  if (std::string_view(reinterpret_cast<const char*>(image.data()), quoteNumber.size()) > quoteNumber) return false;
  files.loadQuoteItemRecord();
  return true;
}

bool printQuoteItems(Program& program, std::string_view quoteNumber,
                     const std::function<void(const store::QuoteItemRecord&)>& printItem,
                     const std::function<void()>& continuationHeading) {
  store::DataFiles& files = program.files;
  if (seekItemsOfQuote(files, quoteNumber) != 0) return false;
  do {
    // The current item that stays is the one ITEM CHANGES offers next.
    if (!loadItemOfQuote(files, quoteNumber)) break;
    printItem(files.currentQuoteItem);
    if (cancelledOrPageTurned(program, continuationHeading)) break;
  } while (files.quoteItemFile.call(store::RecordOperation::getNext) == 0);
  return true;
}

void printEveryRecord(Program& program, store::KeyedFile& file, std::string report,
                      const std::function<void(bool firstPage)>& printHeading,
                      const std::function<void()>& printRecord) {
  program.console.present();
  // A C typed before the listing starts leaves it unprinted.
  if (pollCancelKey(program.console, program.printer, 'C')) return;
  nameCancellableReport(program, std::move(report));
  ReportPrinter& printer = program.printer;
  printHeading(true);
  for (auto status = file.call(store::RecordOperation::getFirst); status == 0;
       status = file.call(store::RecordOperation::getNext)) {
    printRecord();
    if (cancelledOrPageTurned(program, [&] { printHeading(false); })) break;
  }
  printer.fillPage();
  printer.endReport();
}

}  // namespace tarven::reports
