#pragma once
// The two company settings files: one line of comma-separated values each,
// read whole and written whole, never kept open.
//
// Other folders may use everything here.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// For tests of a failing save: called before each system step of a save
// with the step's number (1, 2, ...); a result other than 0 is taken as the
// error number of that step in place of the real call.
using SaveFaultHook = std::function<int(int step)>;

// A text as the settings files can hold it: the format has no escape for a
// double quote, so one becomes an apostrophe rather than end the text early.
// The screens keep their texts in this form too, so that what a run shows
// and prints is what the next run reads back.
std::string settingsText(std::string_view text);

class SettingsFiles {
 public:
  explicit SettingsFiles(std::filesystem::path dataFolder, SaveFaultHook faultHook = {});

  // Reads TRVNCDTA.DAT. The line ends with CR LF, as it is written, or with
  // LF alone. Values read before a failure keep what was read; on any
  // failure (no file, too few values, a malformed line, no line end) it sets defaultLaborRate to 1, for the entry screen to offer, and
  // returns false.
  bool loadCompanyData(CompanyData& data) const;
  // Replaces TRVNCDTA.DAT atomically: a new file beside it, flushed to disk,
  // then renamed over it, so that a failure leaves the old file as it was. A
  // double quote in a text, which the format cannot hold, is saved as an
  // apostrophe. A failure raises a Failure (a full disk is 61).
  void saveCompanyData(const CompanyData& data) const;
  // Reads TRVNNADR.DAT as loadCompanyData does, with no default to set.
  bool loadCompanyAddress(CompanyAddress& address) const;
  // Replaces TRVNNADR.DAT as saveCompanyData does.
  void saveCompanyAddress(const CompanyAddress& address) const;

 private:
  void saveLine(const char* fileName, const std::string& line) const;

  std::filesystem::path dataFolder_;
  SaveFaultHook faultHook_;
};

}  // namespace tarven::store
