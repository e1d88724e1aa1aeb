#include "store/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "store/postgres_settings.h"

namespace tarven::store {

std::string settingsText(std::string_view text) {
  std::string held(text);
  std::replace(held.begin(), held.end(), '"', '\'');
  return held;
}

namespace {

constexpr const char* companyDataFileName = settingsFileNames[0];
constexpr const char* companyAddressFileName = settingsFileNames[1];

// Far more than any line the writer makes (a name and eleven numbers of at
// most some 330 characters each), so that a huge or endless file is read no
// further than this.
constexpr std::size_t readLimit = 64 * 1024;

// The numbers of CompanyData after the name, in the order of the file.
constexpr double CompanyData::*companyNumbers[] = {
    &CompanyData::payrollTaxRate,       &CompanyData::laborInsuranceRate,  &CompanyData::equipmentInsuranceRate,
    &CompanyData::outsideInsuranceRate, &CompanyData::quoteInsuranceRate,  &CompanyData::commissionRate,
    &CompanyData::materialSalesTaxRate, &CompanyData::outsideOverheadRate, &CompanyData::generalOverheadRate,
    &CompanyData::defaultLaborRate,     &CompanyData::defaultSalesTaxRate,
};

constexpr std::string CompanyAddress::*addressTexts[] = {
    &CompanyAddress::name,
    &CompanyAddress::phone,
    &CompanyAddress::address,
    &CompanyAddress::cityStateZip,
};

// A text between double quotes, as the format can hold it.
std::string quotedText(std::string_view text) { return '"' + settingsText(text) + '"'; }

// A number in plain decimal form: trailing zeros dropped, no 0 before the
// point below 1 (.15), no point for a whole number (14), never an exponent.
// The digits are the fewest that read back as the same double (a rate typed
// as .072 is saved as .072), as long as 16 of them do; a double that needs
// 17 is rounded to 16, as files have always held it.
std::string numberText(double value) {
  if (!std::isfinite(value)) throw Failure(failure::overflow, "a settings value that is not a number");
  if (value == 0) return "0";
  // to_chars, unlike printf, ignores the locale, which could make the point a comma.
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, end - buffer);
  // d.ddd...e±x: the digits are all but the point.
  const std::size_t shortestDigits = scientific.find('e') - (scientific.find('.') == std::string_view::npos ? 0 : 1);
  if (shortestDigits > 16) {
    end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 15).ptr;
    scientific = std::string_view(buffer, end - buffer);
  }
  std::size_t e = scientific.find('e');
  std::string digits = std::string(1, scientific[0]) + std::string(scientific.substr(e > 1 ? 2 : 1, e > 1 ? e - 2 : 0));
  digits.erase(digits.find_last_not_of('0') + 1);
  int exponent = 0;
  std::string_view exponentText = scientific.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  // The digits are d0.d1d2..., so pointAt digits stand before the point.
  int pointAt = exponent + 1;
  int digitCount = static_cast<int>(digits.size());
  std::string text = value < 0 ? "-" : "";
  if (pointAt <= 0) {
    text += "." + std::string(-pointAt, '0') + digits;
  } else if (pointAt >= digitCount) {
    text += digits + std::string(pointAt - digitCount, '0');
  } else {
    text += digits.substr(0, pointAt) + "." + digits.substr(pointAt);
  }
  return text;
}

const std::string& largestNumberText() {
  static const std::string text = numberText(std::numeric_limits<double>::max());
  return text;
}

// Reads the values of one settings line in order. Every read gives back
// whether it succeeded and changes its target only when it did, so that a
// load that fails keeps the values read before the failure.
class LineReader {
 public:
  explicit LineReader(std::string_view content) : rest_(content) {}

  bool text(std::string& target) {
    if (!take('"')) return false;
    std::size_t closing = rest_.find('"');
    if (closing == std::string_view::npos) return false;
    target.assign(rest_.substr(0, closing));
    rest_.remove_prefix(closing + 1);
    return true;
  }

  // A "-" at most, then digits with at most one point, at least one digit;
  // so leading zeros and a bare "14." are read too, blanks and exponents not.
  bool number(double& target) {
    std::size_t length = 0;
    if (length < rest_.size() && rest_[length] == '-') ++length;
    bool digitSeen = false, pointSeen = false;
    for (; length < rest_.size(); ++length) {
      char c = rest_[length];
      if (c >= '0' && c <= '9') {
        digitSeen = true;
      } else if (c == '.' && !pointSeen) {
        pointSeen = true;
      } else {
        break;
      }
    }
    if (!digitSeen) return false;
    const std::string_view number = rest_.substr(0, length);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool negative = number.front() == '-';
    // At 16 digits the two largest doubles round up past the largest double,
    // so the text the writer makes of them reads as the largest double.
    if (error == std::errc::result_out_of_range && number.substr(negative ? 1 : 0) == largestNumberText()) {
      value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    } else if (error != std::errc() || end != number.data() + number.size()) {
      return false;
    }
    target = value;
    rest_.remove_prefix(length);
    return true;
  }

  bool separator() { return take(','); }

  // CR LF, or the LF alone of a file edited by hand, and nothing after it.
  bool lineEnd() { return rest_ == "\r\n" || rest_ == "\n"; }

 private:
  bool take(char expected) {
    if (rest_.empty() || rest_.front() != expected) return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::string_view rest_;
};

// The text that saves a number: the text of the double it reads back as. A
// value that needs more than 16 digits is written with 16, which read back
// as a neighbouring double (the double just above 1e23 comes back as the one
// nearest 1e23); saving that double's text means that the next save of what
// was loaded writes the same bytes. With the shortest texts numberText makes
// the two texts have been found to agree; the read-back keeps that promise
// whatever numberText writes.
std::string savedNumberText(double value) {
  std::string text = numberText(value);
  double readBack = value;
  LineReader(text + "\r\n").number(readBack);
  return numberText(readBack);
}

// The file's first bytes, up to one past the read limit, so that a longer
// file shows as one with something after its line. Nothing when it cannot be
// opened or read. Non-blocking, so that a pipe in the file's place cannot
// hang the program.
std::optional<std::string> readSettingsFile(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string content(readLimit + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    ssize_t got = ::read(descriptor, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  content.resize(filled);
  return content;
}

// Counts the system steps of a save and lets the fault hook fail any of them.
class SaveSteps {
 public:
  explicit SaveSteps(const SaveFaultHook& hook) : hook_(hook) {}

  // Runs one step, a call that returns a negative number with errno set when
  // it fails; gives back its error number, 0 when it succeeded.
  template <class SystemCall>
  int run(SystemCall call) {
    ++step_;
    if (hook_) {
      if (int injected = hook_(step_)) return injected;
    }
    return call() < 0 ? errno : 0;
  }

 private:
  const SaveFaultHook& hook_;
  int step_ = 0;
};

int writeWhole(int descriptor, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return -1;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

SettingsFiles::SettingsFiles(const StorageLocation& location, SaveFaultHook faultHook)
    : dataFolder_(location.dataFolder), database_(location.database), faultHook_(std::move(faultHook)) {}

std::optional<std::string> SettingsFiles::readSettings(const char* fileName) const {
  if (!database_.empty()) return postgres::readSettingsRow(database_, fileName);
  return readSettingsFile(dataFolder_ / fileName);
}

bool SettingsFiles::loadCompanyData(CompanyData& data) const {
  std::optional<std::string> content = readSettings(companyDataFileName);
  LineReader reader(content ? *content : std::string_view());
  bool loaded = content && reader.text(data.companyName);
  for (double CompanyData::*number : companyNumbers) {
    loaded = loaded && reader.separator() && reader.number(data.*number);
  }
  loaded = loaded && reader.lineEnd();
  if (!loaded) data.defaultLaborRate = 1;
  return loaded;
}

void SettingsFiles::saveCompanyData(const CompanyData& data) const {
  std::string line = quotedText(data.companyName);
  for (double CompanyData::*number : companyNumbers) line += "," + savedNumberText(data.*number);
  saveLine(companyDataFileName, line + "\r\n");
}

bool SettingsFiles::loadCompanyAddress(CompanyAddress& address) const {
  std::optional<std::string> content = readSettings(companyAddressFileName);
  LineReader reader(content ? *content : std::string_view());
  bool loaded = content.has_value();
  bool first = true;
  for (std::string CompanyAddress::*text : addressTexts) {
    loaded = loaded && (first || reader.separator()) && reader.text(address.*text);
    first = false;
  }
  return loaded && reader.lineEnd();
}

void SettingsFiles::saveCompanyAddress(const CompanyAddress& address) const {
  std::string line;
  for (std::string CompanyAddress::*text : addressTexts) {
    if (!line.empty()) line += ',';
    line += quotedText(address.*text);
  }
  saveLine(companyAddressFileName, line + "\r\n");
}

// A crash or a full disk halfway must never leave half a settings file, so
// the line goes to a new file beside the old one, reaches the disk, and only
// then takes the old file's name.
void SettingsFiles::saveLine(const char* fileName, const std::string& line) const {
  if (!database_.empty()) {
    postgres::writeSettingsRow(database_, fileName, line);
    return;
  }
  std::filesystem::path target = dataFolder_ / fileName;
  std::filesystem::path temporary = target;
  temporary += ".new";

  SaveSteps steps(faultHook_);
  int descriptor = -1;
  auto fail = [&](int error) {
    if (descriptor >= 0) ::close(descriptor);
    ::unlink(temporary.c_str());
    raiseSystemFailure(error, std::string("saving ") + fileName);
  };
  if (int error = steps.run([&] {
        return descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      })) {
    fail(error);
  }
  if (int error = steps.run([&] { return writeWhole(descriptor, line); })) fail(error);
  if (int error = steps.run([&] { return ::fsync(descriptor); })) fail(error);
  if (int error = steps.run([&] {
        int closed = ::close(descriptor);
        descriptor = -1;
        return closed < 0 && errno == EINTR ? 0 : closed;
      })) {
    fail(error);
  }
  if (int error = steps.run([&] { return ::rename(temporary.c_str(), target.c_str()); })) fail(error);

  // The rename itself reaches the disk with the folder. Should that fail,
  // the old file or the new one is there whole, so it is not a failure.
  int folder = ::open(dataFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace tarven::store
