#include "reports/item_visit.h"

#include <cstdint>
#include <string_view>
#include <vector>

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
    // Keys compare byte by byte, so the first later quote ends this one. Its
    // record is not loaded: the current item stays this quote's last, which
    // ITEM CHANGES offers next.
    const std::vector<std::uint8_t>& image = files.quoteItemFile.recordImage;
    if (std::string_view(reinterpret_cast<const char*>(image.data()), quoteNumber.size()) > quoteNumber) break;
    files.loadQuoteItemRecord();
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
