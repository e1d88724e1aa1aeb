// The settings reader on any file. Whatever it accepts, the writer saves in a
// form that it reads back to the very same values, and saving those values
// again writes the very same bytes: a file that went through the program once
// is stable from then on. The input is the content of both settings files.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/settings.h"

namespace fs = std::filesystem;
namespace store = tarven::store;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// The folder of the two files, made once and removed when the run ends.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tarven-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& folder() {
  static const Folder made;
  return made.path();
}

void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(folder() / name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
}

std::string readFile(const char* name) {
  std::ifstream file(folder() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Every number of the company data, for comparing two of them rate by rate.
constexpr double store::CompanyData::*rates[] = {
    &store::CompanyData::payrollTaxRate,       &store::CompanyData::laborInsuranceRate,
    &store::CompanyData::equipmentInsuranceRate, &store::CompanyData::outsideInsuranceRate,
    &store::CompanyData::quoteInsuranceRate,   &store::CompanyData::commissionRate,
    &store::CompanyData::materialSalesTaxRate, &store::CompanyData::outsideOverheadRate,
    &store::CompanyData::generalOverheadRate,  &store::CompanyData::defaultLaborRate,
    &store::CompanyData::defaultSalesTaxRate};

template <typename SameNumber>
bool rateByRate(const store::CompanyData& a, const store::CompanyData& b, SameNumber sameNumber) {
  if (a.companyName != b.companyName) return false;
  for (const auto rate : rates) {
    if (!sameNumber(a.*rate, b.*rate)) return false;
  }
  return true;
}

bool sameData(const store::CompanyData& a, const store::CompanyData& b) {
  return rateByRate(a, b, [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

// The first save keeps 16 significant digits of each number.
bool nearData(const store::CompanyData& a, const store::CompanyData& b) {
  return rateByRate(a, b, [](double x, double y) { return std::fabs(x - y) <= std::fabs(x) * 1e-15; });
}

bool sameAddress(const store::CompanyAddress& a, const store::CompanyAddress& b) {
  return a.name == b.name && a.phone == b.phone && a.address == b.address && a.cityStateZip == b.cityStateZip;
}

// Values read from any file may carry more digits than the writer keeps, so
// the first save may round them, though no further than near allows; from
// then on nothing may change.
template <typename Values, typename Load, typename Save, typename Same, typename Near>
void checkStable(const char* fileName, Load load, Save save, Same same, Near near) {
  const store::SettingsFiles files(folder());
  Values first;
  if (!(files.*load)(first)) return;
  (files.*save)(first);
  const std::string firstSaved = readFile(fileName);
  Values second;
  require((files.*load)(second));
  require(near(first, second));
  (files.*save)(second);
  require(readFile(fileName) == firstSaved);
  Values third;
  require((files.*load)(third));
  require(same(second, third));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  writeFile("TRVNCDTA.DAT", data, size);
  writeFile("TRVNNADR.DAT", data, size);
  checkStable<store::CompanyData>("TRVNCDTA.DAT", &store::SettingsFiles::loadCompanyData,
                                  &store::SettingsFiles::saveCompanyData, sameData, nearData);
  checkStable<store::CompanyAddress>("TRVNNADR.DAT", &store::SettingsFiles::loadCompanyAddress,
                                     &store::SettingsFiles::saveCompanyAddress, sameAddress, sameAddress);
  return 0;
}
