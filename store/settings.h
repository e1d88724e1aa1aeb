#pragma once
// The two company settings files: one line of comma-separated values each,
// read whole and written whole, never kept open. Their bytes are files of the
// data folder, or rows of the shared database when the location names one,
// as its storage backend keeps them.
//
// Other folders may use everything here.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/storage_location.h"

namespace tarven::store {

class StorageBackend;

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

inline constexpr const char* settingsFileNames[] = {"TRVNCDTA.DAT", "TRVNNADR.DAT"};

class SettingsFiles {
 public:
  explicit SettingsFiles(const StorageLocation& location, SaveFaultHook faultHook = {});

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

  // The bytes of one of the two files as they are stored, none when it is
  // not there; and their replacement as saveCompanyData replaces a file.
  // For copying the files between locations.
  std::optional<std::string> storedBytes(const char* fileName) const { return readSettings(fileName); }
  void replaceStoredBytes(const char* fileName, const std::string& bytes) const { saveLine(fileName, bytes); }

 private:
  void saveLine(const char* fileName, const std::string& line) const;

  std::optional<std::string> readSettings(const char* fileName) const;

  std::shared_ptr<const StorageBackend> storage_;
  SaveFaultHook faultHook_;
};

}  // namespace tarven::store
