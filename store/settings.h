#pragma once
// The two company settings files: one line of comma-separated values each,
// read whole and written whole, never kept open.
//
// Other folders may use everything here.

#include <filesystem>
#include <string>

namespace tarven::store {

struct CompanyData {
  std::string companyName;
  double payrollTaxRate = 0;
  double laborInsuranceRate = 0;
  double equipmentInsuranceRate = 0;
  double outsideInsuranceRate = 0;
  double quoteInsuranceRate = 0;
  double commissionRate = 0;
  double materialSalesTaxRate = 0;
  double outsideOverheadRate = 0;
  double generalOverheadRate = 0;
  double defaultLaborRate = 0;
  double defaultSalesTaxRate = 0;
};

struct CompanyAddress {
  std::string name;
  std::string phone;
  std::string address;
  std::string cityStateZip;
};

class SettingsFiles {
 public:
  explicit SettingsFiles(std::filesystem::path dataFolder);

  // Reads TRVNCDTA.DAT. Values read before a failure keep what was read; on
  // any failure (no file, too few values, a malformed line) returns false.
  bool loadCompanyData(CompanyData& data) const;
  // Replaces TRVNCDTA.DAT atomically; a failure raises a Failure.
  void saveCompanyData(const CompanyData& data) const;
  bool loadCompanyAddress(CompanyAddress& address) const;
  void saveCompanyAddress(const CompanyAddress& address) const;

 private:
  std::filesystem::path dataFolder_;
};

}  // namespace tarven::store
