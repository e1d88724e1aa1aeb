#include "reports/item_visit.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarven::reports {

namespace {

bool isLetterKey(const std::optional<ui::Key>& key, char letter) {
  if (!key || key->isExtended()) return false;
  return std::toupper(key->code) == std::toupper(static_cast<unsigned char>(letter));
}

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

bool pollCancelKey(ui::Console& console, printing::ReportPrinter& printer, char letter) {
  // With no key waiting the held lines stay held, to go in the port's own
  // large pieces; the keyboard is not read at all, so a key that comes now is
  // taken at the next poll, after a hand-over.
  if (!console.keyWaiting()) return false;
  // Lines held back go to the printer first; a failure among them stops the
  // report before the key is taken.
  printer.flushHeldLines();
  return isLetterKey(console.pollKey(), letter);
}

void nameCancellableReport(Program& program, std::string report, std::string quoteNumber) {
  program.printer.nameReport({std::move(report), std::move(quoteNumber), program.companyData.companyName});
  // Other keys typed while the printer waits are dropped, as while the report
  // prints.
  ui::Console& console = program.console;
  program.printer.stopWaitingWhen([&console] { return console.keyWaiting() && isLetterKey(console.pollKey(), 'C'); });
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
  printing::ReportPrinter& printer = program.printer;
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
