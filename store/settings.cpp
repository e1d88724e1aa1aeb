#include "store/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "store/storage_backend.h"

namespace tarven::store {

std::string settingsText(std::string_view text) {
  std::string held(text);
  std::replace(held.begin(), held.end(), '"', '\'');
  return held;
}

namespace {

constexpr const char* companyDataFileName = settingsFileNames[0];
constexpr const char* companyAddressFileName = settingsFileNames[1];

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

}  // namespace

SettingsFiles::SettingsFiles(const StorageLocation& location, SaveFaultHook faultHook)
    : storage_(makeStorageBackend(location)), faultHook_(std::move(faultHook)) {}

std::optional<std::string> SettingsFiles::readSettings(const char* fileName) const {
  return storage_->settingsBytes(fileName);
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

void SettingsFiles::saveLine(const char* fileName, const std::string& line) const {
  storage_->replaceSettingsBytes(fileName, line, faultHook_);
}

}  // namespace tarven::store
