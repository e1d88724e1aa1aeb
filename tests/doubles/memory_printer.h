#pragma once
// A printer port that keeps what it is sent, for tests of anything that
// prints: the lines without their CR LF, how many jobs were begun and ended,
// and a failure to raise on a chosen line, as a real printer would.
//
// The tests and the benchmarks use it; nothing else links it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/printer.h"

namespace tarven::printing {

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

  bool jobOpen() const { return jobsBegun > jobsEnded; }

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
};

}  // namespace tarven::printing
