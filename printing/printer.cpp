#include "printing/printer.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "base/failure.h"

namespace tarven::printing {

ReportPrinter::ReportPrinter(PrinterPort& port) : port_(port) {}

void ReportPrinter::printText(std::string_view text) { line_ += text; }

void ReportPrinter::printSpaces(int count) {
  if (count > 0) line_.append(static_cast<std::size_t>(count), ' ');
}

void ReportPrinter::usePicture(const Picture& picture) {
  picture_ = nullptr;
  for (const std::optional<Picture>& held : pictures_) {
    if (held && held->identity() == picture.identity()) picture_ = &*held;
  }
  if (!picture_) {
    std::optional<Picture>& slot = pictures_[nextPictureSlot_];
    nextPictureSlot_ = (nextPictureSlot_ + 1) % pictures_.size();
    picture_ = &slot.emplace(picture);
  }
  pictureInUse_ = true;
  fieldIndex_ = 0;
}

namespace {

// Out of line, so that the few steps of each value stay small enough to be
// put in place where they are used.
[[noreturn]] void refuseValue(const char* why) { throw Failure(failure::badArgument, why); }

}  // namespace

// Moves past the next field, the literals before the first field going out
// first. At the end of the picture the scan starts over, leading literals
// included, for a line with more values than the picture has fields.
inline const PictureField& ReportPrinter::nextField(PictureField::Kind kind) {
  if (!pictureInUse_ || picture_->fields().empty()) refuseValue("a value printed without a picture");
  const std::vector<PictureField>& fields = picture_->fields();
  if (fieldIndex_ == fields.size()) fieldIndex_ = 0;
  const PictureField& field = fields[fieldIndex_];
  if (fieldIndex_ == 0) line_.append(picture_->text().data(), field.start);
  if (field.kind != kind) refuseValue("a value of the wrong kind for its picture field");
  ++fieldIndex_;
  return field;
}

// The literal tail of a field goes out with its value, so that text after the
// last field, such as a date, follows the last value directly.
inline void ReportPrinter::appendTail(const PictureField& field) {
  line_.append(picture_->text().data() + field.start + field.width, field.tail);
}

void ReportPrinter::printValue(double number) {
  const PictureField& field = nextField(PictureField::Kind::Number);
  appendNumber(line_, field, number);
  appendTail(field);
}

void ReportPrinter::printValue(std::string_view text) {
  const PictureField& field = nextField(PictureField::Kind::Text);
  appendText(line_, field, text);
  appendTail(field);
}

// A call that hands the job's lines to the port. One that fails has let go
// of the job, and the next line begins a new one; what was sent stays
// printed.
template <typename PortCall>
void ReportPrinter::callPort(PortCall portCall) {
  try {
    portCall();
  } catch (...) {
    jobOpen_ = false;
    throw;
  }
}

void ReportPrinter::endLine() {
  pictureInUse_ = false;
  // Handed over, the line is gone, whether the port took it or failed.
  struct ClearedAfter {
    std::string& line;
    ~ClearedAfter() { line.clear(); }
  } cleared{line_};
  send(line_);
}

void ReportPrinter::printLine(std::string_view text) {
  if (!line_.empty()) {
    printText(text);
    endLine();
    return;
  }
  // A line that is all text goes straight to the port.
  pictureInUse_ = false;
  send(text);
}

void ReportPrinter::printLine(const Picture& picture, std::initializer_list<PictureValue> values) {
  std::string* held = jobOpen_ && line_.empty() ? port_.heldLines() : nullptr;
  if (!held) {
    appendLine(line_, picture, values);
    endLine();
    return;
  }
  // Built in the text the port gathers its lines in, instead of copied
  // there; a line that fails leaves nothing in it. The job's first line
  // opens the job the usual way.
  appendLine(*held, picture, values);
  pictureInUse_ = false;
  callPort([this] { port_.heldLineAppended(); });
}

void ReportPrinter::fillPage() {
  for (int count = printedLineCount; count < pageLength; ++count) send("");
}

std::string fileNameCharacters(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    kept += letterOrDigit || c == '-' ? c : '_';
  }
  return kept;
}

std::string jobTitle(const JobName& name) {
  std::string_view quote = name.quoteNumber;
  quote = quote.substr(0, quote.find_last_not_of(' ') + 1);
  return quote.empty() ? name.report : name.report + "-" + fileNameCharacters(quote);
}

void ReportPrinter::nameReport(JobName name) {
  jobName_ = std::move(name);
  port_.setStopRequest(nullptr);
}

void ReportPrinter::stopWaitingWhen(std::function<bool()> stopRequested) {
  port_.setStopRequest(std::move(stopRequested));
}

void ReportPrinter::endReport() {
  // The request holds while the port waits for the job to finish.
  struct RequestEnds {
    PrinterPort& port;
    ~RequestEnds() { port.setStopRequest(nullptr); }
  } requestEnds{port_};
  if (!jobOpen_) return;
  jobOpen_ = false;
  port_.endJob();
}

void ReportPrinter::flushHeldLines() {
  if (!jobOpen_) return;
  callPort([this] { port_.flush(); });
}

// The job opens with the report's first line, so that a report that prints
// nothing sends no job at all.
void ReportPrinter::send(std::string_view line) {
  if (!jobOpen_) {
    port_.beginJob(jobName_);
    jobOpen_ = true;
  }
  callPort([this, line] { port_.sendLine(line); });
}

Date SystemClock::today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string dateText(Date date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string currentDateText(const Clock& clock) { return dateText(clock.today()); }

}  // namespace tarven::printing
