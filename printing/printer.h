#pragma once
// Printed lines: the printer port (where lines go), the report printer that
// assembles a line from texts, spaces and values formatted through pictures,
// the 66-line page count and the date texts.
//
// Other folders may use: ReportPrinter, PrinterPort, JobName, jobTitle,
// fileNameCharacters, makePrinterPort, printerSettingFault, Clock, SystemClock,
// dateText, currentDateText.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/picture.h"

namespace tarven::printing {

inline constexpr int pageLength = 66;

// What a job is: the report's name ("estimate", "master-list" ...), the
// quote number it is printed for, as typed, empty for reports of no quote,
// and the company it is printed for, as the company data names it. Ports
// that make one file a job name it after the first two.
struct JobName {
  std::string report;
  std::string quoteNumber;
  std::string company;
};

// The job's name as printer commands get it in TARVEN_JOB and PDF files are
// named and titled by: "proposal-1042", "estimate-7", "master-list". The
// quote number loses its trailing padding, and every character of it but an
// ASCII letter, digit or hyphen becomes "_", so that no quote number can name
// a file outside a folder or mean anything to a shell.
std::string jobTitle(const JobName& name);

// The text with every character but an ASCII letter, digit or hyphen as "_".
std::string fileNameCharacters(std::string_view text);

// Where printed lines go. A report is one job: beginJob before its first
// line, endJob after its last. Failures raise a Failure with the printer's
// failure code: 27 out of paper, 24 not ready (a time-out), 25 a write fault
// (a printer command that cannot start, has gone away or failed), 57 any
// other device failure, and the file-system codes for a printer file. A
// failure in sendLine, flush or endJob ends the job there: the port has let
// go of it, and the next line begins a new one. A port may hold lines back
// until flush or endJob, so a failure may belong to an earlier line of the
// job.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual void beginJob(const JobName& name) = 0;
  // The line without its ending; the port adds CR LF.
  virtual void sendLine(std::string_view line) = 0;
  virtual void endJob() = 0;
  // Hands over every line the port has held back so far; a port that takes
  // each line as it comes holds none. Failures as for sendLine.
  virtual void flush() {}

  // A port that gathers its lines in one text before it writes them may lend
  // it, so that a line is built at its end instead of built elsewhere and
  // copied there: the line appended to it, without its ending, is then
  // handed over by heldLineAppended as sendLine would hand it over, and
  // nothing else may be done to the text. Other ports lend nothing.
  virtual std::string* heldLines() { return nullptr; }
  virtual void heldLineAppended() {}

  // While set, a port that waits for a printer that takes nothing asks it
  // every tenth of a second or so; true ends the job at once, as the
  // time-out would (failure 24). Nothing, the default, waits the time-out.
  void setStopRequest(std::function<bool()> stopRequested) { stopRequest_ = std::move(stopRequested); }

 protected:
  const std::function<bool()>& stopRequest() const { return stopRequest_; }

 private:
  std::function<bool()> stopRequest_;
};

// How long a printer may refuse to take a line before it counts as not ready.
inline constexpr std::chrono::milliseconds printerTimeout{30'000};

// The port for a TARVEN_PRINTER setting: empty for PRINTER.TXT in the data
// folder, "|command" for a pipe to /bin/sh -c, one process for each job,
// "pdf:DIR" for a PDF file of each job in DIR (pdf_port.h), anything else a
// path whose file is appended to or whose device is written.
std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting, const std::filesystem::path& dataFolder,
                                             std::chrono::milliseconds timeout = printerTimeout);

// Why a TARVEN_PRINTER setting cannot work at all, in words; empty when it
// may. A command that is empty, a path longer than the system takes, a pdf:
// folder that is missing, not a folder or not to be written: each is said
// at start-up instead of ending the program at its first report.
std::string printerSettingFault(std::string_view setting);

class ReportPrinter {
 public:
  explicit ReportPrinter(PrinterPort& port);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  void printText(std::string_view text);
  void printSpaces(int count);
  void usePicture(const Picture& picture);
  void printValue(double number);
  void printValue(std::string_view text);
  void endLine();
  void printLine(std::string_view text);
  // One whole line of the picture, each field filled with the next value,
  // after whatever the line holds so far: one value a field, each of the
  // field's kind, as formatLine takes them.
  void printLine(const Picture& picture, std::initializer_list<PictureValue> values);
  // Prints 66 - printedLineCount blank lines; the count is left as it is.
  void fillPage();
  // Names the job that the next line opens; a report names itself before it
  // prints its first line.
  void nameReport(JobName name);
  // Ends the report's job; the next line opens a new one.
  void endReport();
  // From now until the report ends, a port that waits for a printer that
  // takes nothing asks stopRequested every tenth of a second or so, and true
  // ends the job there, as the printer's time-out would (failure 24). A
  // report that names itself starts without one.
  void stopWaitingWhen(std::function<bool()> stopRequested);
  // Hands the lines that the port holds back to the printer. The reports'
  // cancel poll does it before it reads a waiting key.
  void flushHeldLines();

  // Lines on the current page. The reports keep it: headings set it, items
  // add to it, and nothing here changes it.
  std::int16_t printedLineCount = 0;

 private:
  const PictureField& nextField(PictureField::Kind kind);
  void appendTail(const PictureField& field);
  void send(std::string_view line);
  template <typename PortCall>
  void callPort(PortCall portCall);

  PrinterPort& port_;
  // The line being built; its buffer is kept for the next.
  std::string line_;
  // Copies, so that a picture built on the spot can be used for the line.
  // The last few pictures used are kept, so that lines that take turns with
  // their pictures, as a report's item block does, copy none of them again.
  std::array<std::optional<Picture>, 4> pictures_;
  std::size_t nextPictureSlot_ = 0;
  const Picture* picture_ = nullptr;
  bool pictureInUse_ = false;
  // The field that the next value fills.
  std::size_t fieldIndex_ = 0;
  bool jobOpen_ = false;
  JobName jobName_{"report", "", ""};
};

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

// The date of this moment, read afresh each time it is printed.
std::string currentDateText(const Clock& clock);

}  // namespace tarven::printing
