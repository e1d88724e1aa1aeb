#pragma once
// A printer port that keeps what it is sent, for tests of anything that
// prints: the lines without their CR LF, how many jobs were begun and ended,
// and a failure to raise, or a wait for a printer that takes nothing, on a
// chosen line, as a real printer would.
//
// Other folders may use this in tests only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/printer.h"

namespace tarven::reports {

class MemoryPrinter : public PrinterPort {
 public:
  void beginJob(const JobName& name) override;
  // Raises the failure set by failAfterLines when its line comes; the line is
  // not kept and the job ends there, as with a real port.
  void sendLine(std::string_view line) override;
  void endJob() override;

  // The line after goodLines more lines raises Failure(failureCode); 0 fails
  // the next line. Only once: the lines after it print again.
  void failAfterLines(std::size_t goodLines, int failureCode);

  // The line after goodLines more lines finds a printer that takes nothing:
  // it runs whileWaiting (where a test types keys), then asks the stop
  // request a few times, as a real port asks while it waits, and the job
  // ends there with failure 24, whether it was stopped or timed out. Only
  // once.
  void takeNothingAfter(std::size_t goodLines, std::function<void()> whileWaiting);

  bool jobOpen() const { return jobsBegun > jobsEnded; }

  // Whether the wait of takeNothingAfter ended by the stop request.
  bool stoppedWhileWaiting = false;

  std::vector<std::string> lines;
  std::vector<JobName> jobNames;  // of every job begun
  int jobsBegun = 0;
  int jobsEnded = 0;

 private:
  struct PlannedFailure {
    std::size_t goodLines;
    int failureCode;
  };
  std::optional<PlannedFailure> plannedFailure_;
  struct PlannedWait {
    std::size_t goodLines;
    std::function<void()> whileWaiting;
  };
  std::optional<PlannedWait> plannedWait_;
};

}  // namespace tarven::reports
