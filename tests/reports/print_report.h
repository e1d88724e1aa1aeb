#pragma once
// Printing a whole report through a port, for the tests of the printer
// destinations and their failures.

#include <string>

#include "reports/printer.h"
#include "ui/failure.h"

namespace tarven::reports {

// The failure a report met: its code, 0 when there was none, and its cause
// in words.
struct PrintFailure {
  int code = 0;
  std::string cause;
};

// Prints the line lineCount times as one report; the failure it met.
inline PrintFailure printReportFailure(PrinterPort& port, int lineCount, const std::string& line = "LINE") {
  ReportPrinter printer(port);
  try {
    for (int i = 0; i < lineCount; ++i) printer.printLine(line);
    printer.endReport();
  } catch (const Failure& failure) {
    return {failure.code(), failure.what()};
  }
  return {};
}

// The same, for the code alone.
inline int printReport(PrinterPort& port, int lineCount, const std::string& line = "LINE") {
  return printReportFailure(port, lineCount, line).code;
}

}  // namespace tarven::reports
