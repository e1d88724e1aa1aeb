#pragma once
// The printed pieces that the quote reports share: rule lines, column
// headings, the pictures of the item line, the quote total and the money
// columns, and the routines that print the heading lines, the item line and
// the closing quote total from them; the name listing shares the heading's
// top. Each printing routine counts the lines it prints; headings set the
// count.
//
// The reports of this folder use it; nothing else does.

#include <string>
#include <string_view>

#include "base/picture.h"
#include "printing/printer.h"
#include "state/program.h"
#include "store/records.h"

namespace tarven::reports {

inline const std::string equalsRule(78, '=');
inline const std::string hyphenRule(78, '-');

inline constexpr std::string_view itemColumnHeading =
    " ITEM  DESCRIPTION                  UNIT    QUANTITY        PRICE    EXTENSION";
inline constexpr std::string_view costColumnHeading = "           LABOR   EQUIPMENT   MATERIALS     OUTSIDE";

// 14 characters, "###,###,###.##"; and 13, "##,###,###.##".
const Picture& money14Picture();
const Picture& money13Picture();

// The page starts with "   " and two blank lines, then the "=" rule; sets
// the count to those 4 lines.
void printHeadingTop(printing::ReportPrinter& printer);

// The heading of an estimate's or an analysis's later pages: the top, the
// item column heading over the report's own second one, the "=" rule and a
// blank line; sets the count to those 8 lines.
void printContinuationHeading(printing::ReportPrinter& printer, std::string_view secondColumnHeading);

// "EST NO. " with the current quote's number, name and description, then the
// date the program started; adds 1.
void printEstimateNumberLine(Program& program);

// The item's number (read as a number), description, unit, quantity, price
// and extension; adds 1.
void printItemLine(printing::ReportPrinter& printer, const store::QuoteItemRecord& item, double extension);

// The short rule over the extension column, in columns 66 to 78; adds 1.
void printExtensionRule(printing::ReportPrinter& printer);

// That rule and the quote total under it, in the money column; adds 2.
void printQuoteTotalLines(printing::ReportPrinter& printer, double quoteTotal);

// A text filled with blanks to 64 characters, then an amount in the 14-wide
// money column; adds 1.
void printAmountLine(printing::ReportPrinter& printer, std::string_view label, double amount);

// The ending of a quote report when the item file holds no record at or
// after the quote's key: the line, then the page is completed.
void printNoItemsEnding(printing::ReportPrinter& printer);

}  // namespace tarven::reports
