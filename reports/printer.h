#pragma once
// Printed lines: the printer port (where lines go), the report printer that
// assembles a line from texts, spaces and values formatted through pictures,
// the 66-line page count, the cancel key and the date texts.
//
// Other folders may use: ReportPrinter, PrinterPort, makePrinterPort,
// pollCancelKey, Clock, dateText.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "reports/picture.h"
#include "ui/console.h"

namespace tarven::reports {

inline constexpr int pageLength = 66;

// Where printed lines go. A report is one job: beginJob before its first
// line, endJob after its last. Failures raise a Failure with the printer's
// failure code.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual void beginJob() = 0;
  // The line without its ending; the port adds CR LF.
  virtual void sendLine(std::string_view line) = 0;
  virtual void endJob() = 0;
};

// The port for a TARVEN_PRINTER setting: empty for PRINTER.TXT in the data
// folder, "|command" for a pipe to /bin/sh -c, anything else a path.
std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting, const std::filesystem::path& dataFolder);

class ReportPrinter {
 public:
  explicit ReportPrinter(PrinterPort& port);

  void printText(std::string_view text);
  void printSpaces(int count);
  void usePicture(const Picture& picture);
  void printValue(double number);
  void printValue(std::string_view text);
  void endLine();
  void printLine(std::string_view text);
  // Prints 66 - printedLineCount blank lines; the count is left as it is.
  void fillPage();
  // Ends the report's job; the next line opens a new one.
  void endReport();

  std::int16_t printedLineCount = 0;

 private:
  PrinterPort& port_;
  std::string line_;
  const Picture* picture_ = nullptr;
  std::size_t scan_ = 0;
  bool jobOpen_ = false;
};

// True when a key was waiting and it is the letter, in either case. Any other
// key is consumed. Never waits.
bool pollCancelKey(ui::Console& console, char letter);

struct Date {
  int year;
  int month;
  int day;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
};

// The operating system's calendar date.
class SystemClock : public Clock {
 public:
  Date today() const override;
};

// "MM-DD-YYYY".
std::string dateText(Date date);

}  // namespace tarven::reports
