#pragma once
// The three records as the program holds them: texts at full width (padding
// kept once loaded), doubles as stored.
//
// Other folders may use everything here.

#include <string>
#include <string_view>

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

// A new item of a quote, made from a master item: the item keeps its own
// copy of the master's description, unit and five values as stored, so that
// later changes to the master leave the quote alone.
inline QuoteItemRecord quoteItemFromMaster(std::string_view quoteNumber, std::string_view itemNumber,
                                           const MasterRecord& master, double quantity) {
  return {std::string(quoteNumber), std::string(itemNumber), master.description, master.unit,
          master.laborCost,         master.equipmentCost,    master.materialCost, master.outsideCost,
          master.price,             quantity};
}

inline constexpr int masterRecordLength = 77;
inline constexpr int quoteNameRecordLength = 71;
inline constexpr int quoteItemRecordLength = 89;

}  // namespace tarven::store
