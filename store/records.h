#pragma once
// The three records as the program holds them: texts at full width (padding
// kept once loaded), doubles as stored.
//
// Other folders may use everything here.

#include <string>

namespace tarven::store {

struct MasterRecord {
  std::string masterNumber;  // 5, the key
  std::string description;   // 30
  std::string unit;          // 2
  double laborCost = 0;
  double equipmentCost = 0;
  double materialCost = 0;
  double outsideCost = 0;
  double price = 0;
};

struct QuoteNameRecord {
  std::string quoteNumber;  // 5, the key
  std::string name;         // 25
  std::string description;  // 25
  double salesTaxRate = 0;
  double laborRate = 0;
};

struct QuoteItemRecord {
  std::string quoteNumber;  // 5, first part of the key
  std::string itemNumber;   // 4, second part of the key
  std::string description;  // 30
  std::string unit;         // 2
  double laborCost = 0;
  double equipmentCost = 0;
  double materialCost = 0;
  double outsideCost = 0;
  double price = 0;
  double quantity = 0;
};

inline constexpr int masterRecordLength = 77;
inline constexpr int quoteNameRecordLength = 71;
inline constexpr int quoteItemRecordLength = 89;

}  // namespace tarven::store
