#include "reports/memory_printer.h"

#include <stdexcept>

#include "ui/failure.h"

namespace tarven::reports {

// Misuse of the port is a fault of the printer under test, not a printer
// failure, so it is a logic_error that no error trap takes for a Failure.
void MemoryPrinter::beginJob(const JobName& name) {
  if (jobOpen()) throw std::logic_error("a job begun while another is open");
  jobNames.push_back(name);
  ++jobsBegun;
}

void MemoryPrinter::sendLine(std::string_view line) {
  if (!jobOpen()) throw std::logic_error("a line sent outside a job");
  if (plannedFailure_ && plannedFailure_->goodLines-- == 0) {
    int code = plannedFailure_->failureCode;
    plannedFailure_.reset();
    ++jobsEnded;
    throw Failure(code, "printer failure planned by a test");
  }
  if (plannedWait_ && plannedWait_->goodLines-- == 0) {
    const std::function<void()> whileWaiting = std::move(plannedWait_->whileWaiting);
    plannedWait_.reset();
    ++jobsEnded;
    if (whileWaiting) whileWaiting();
    for (int ask = 0; ask < 3 && !stoppedWhileWaiting; ++ask) stoppedWhileWaiting = stopRequest() && stopRequest()();
    throw Failure(failure::deviceTimeout, stoppedWhileWaiting ? "a wait stopped" : "a wait timed out");
  }
  lines.emplace_back(line);
}

void MemoryPrinter::endJob() {
  if (!jobOpen()) throw std::logic_error("a job ended that was not open");
  ++jobsEnded;
}

void MemoryPrinter::failAfterLines(std::size_t goodLines, int failureCode) {
  plannedFailure_ = PlannedFailure{goodLines, failureCode};
}

void MemoryPrinter::takeNothingAfter(std::size_t goodLines, std::function<void()> whileWaiting) {
  plannedWait_ = PlannedWait{goodLines, std::move(whileWaiting)};
}

}  // namespace tarven::reports
