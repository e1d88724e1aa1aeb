#include "reports/item_visit.h"

#include "reports/printer.h"

namespace tarven::reports {

namespace {

// A page is continued once an item leaves more than this many lines on it.
constexpr int pageBreakAfter = 60;

}  // namespace

bool printQuoteItems(Program& program, std::string_view quoteNumber,
                     const std::function<void(const store::QuoteItemRecord&)>& printItem,
                     const std::function<void()>& continuationHeading) {
  store::DataFiles& files = program.files;
  ReportPrinter& printer = program.printer;
  files.setItemKey(quoteNumber, "    ");
  if (files.quoteItemFile.call(store::RecordOperation::getGreaterOrEqual) != 0) return false;
  do {
    files.loadQuoteItemRecord();
    // Keys compare byte by byte, so the first later quote ends this one.
    if (files.currentQuoteItem.quoteNumber > quoteNumber) break;
    printItem(files.currentQuoteItem);
    if (pollCancelKey(program.console, 'C')) break;
    if (printer.printedLineCount > pageBreakAfter) {
      printer.fillPage();
      continuationHeading();
    }
  } while (files.quoteItemFile.call(store::RecordOperation::getNext) == 0);
  return true;
}

}  // namespace tarven::reports
