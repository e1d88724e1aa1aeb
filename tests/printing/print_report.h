#pragma once
// Printing a whole report through a port, for the tests of the printer
// destinations and their failures.

#include <string>

#include "base/failure.h"
#include "printing/printer.h"

namespace tarven::printing {

// Prints the line lineCount times as one report and gives back the code of
// the failure it met, 0 when there was none.
inline int printReport(PrinterPort& port, int lineCount, const std::string& line = "LINE") {
  ReportPrinter printer(port);
  try {
    for (int i = 0; i < lineCount; ++i) printer.printLine(line);
    printer.endReport();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

}  // namespace tarven::printing
