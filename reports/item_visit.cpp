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

bool visitQuoteItems(store::DataFiles& files, std::string_view quoteNumber,
                     const std::function<bool(const store::QuoteItemRecord&)>& visitItem) {
  files.setItemKey(quoteNumber, "    ");
  if (files.quoteItemFile.call(store::RecordOperation::getGreaterOrEqual) != 0) return false;
  do {
    // Keys compare byte by byte, so the first later quote ends this one. Its
    // record is not loaded: the current item stays this quote's last, which
    // ITEM CHANGES offers next.
    const std::vector<std::uint8_t>& image = files.quoteItemFile.recordImage;
    if (std::string_view(reinterpret_cast<const char*>(image.data()), quoteNumber.size()) > quoteNumber) break;
    files.loadQuoteItemRecord();
    if (!visitItem(files.currentQuoteItem)) break;
  } while (files.quoteItemFile.call(store::RecordOperation::getNext) == 0);
  return true;
}

bool printQuoteItems(Program& program, std::string_view quoteNumber,
                     const std::function<void(const store::QuoteItemRecord&)>& printItem,
                     const std::function<void()>& continuationHeading) {
  ReportPrinter& printer = program.printer;
  return visitQuoteItems(program.files, quoteNumber, [&](const store::QuoteItemRecord& item) {
    printItem(item);
    if (pollCancelKey(program.console, 'C')) return false;
    if (printer.printedLineCount > pageBreakAfter) {
      printer.fillPage();
      continuationHeading();
    }
    return true;
  });
}

}  // namespace tarven::reports
