#pragma once
// The arithmetic of quotes: what an item costs and brings in, what the
// overheads add to a quote, its profit, and new unit prices. Pure functions
// of plain values. Every intermediate is a double and every product is
// formed left to right as written; the library is built without fused
// multiply-adds, which round differently, so that a figure comes out the
// same on every machine.
//
// Other folders may use everything here.

#include <array>
#include <cstddef>
#include <optional>

namespace tarven::costing {

// The company's rates, fractions (0.05 for 5 per cent). A rate not above
// presenceThreshold (base/text.h) counts as none.
struct OverheadRates {
  double payrollTax = 0;
  double laborInsurance = 0;
  double equipmentInsurance = 0;
  double outsideInsurance = 0;
  double quoteInsurance = 0;
  double commission = 0;
  double materialSalesTax = 0;
  double outsideOverhead = 0;
  double generalOverhead = 0;
};

// One item of a quote: its four unit costs (the labor cost is priced by the
// quote's labor rate), its unit price and its quantity.
struct Item {
  double laborCost = 0;
  double equipmentCost = 0;
  double materialCost = 0;
  double outsideCost = 0;
  double price = 0;
  double quantity = 0;
};

// An item as the estimate prints it: the extension (price x quantity), the
// labor of one unit (labor cost x the quote's labor rate), and each cost for
// the whole quantity.
struct ExtendedItem {
  double extension = 0;
  double unitLabor = 0;
  double labor = 0;
  double equipment = 0;
  double materials = 0;
  double outside = 0;

  friend bool operator==(const ExtendedItem&, const ExtendedItem&) = default;
};

ExtendedItem extendItem(const Item& item, double laborRate);

// What an estimate adds up over its items, in the order they come.
struct EstimateTotals {
  double quote = 0;
  double labor = 0;
  double equipment = 0;
  double materials = 0;
  double outside = 0;

  void add(const ExtendedItem& item);
  friend bool operator==(const EstimateTotals&, const EstimateTotals&) = default;
};

// The overheads, in the order the estimate's quote total page lists them.
enum class Overhead {
  PayrollTaxes,
  PayrollInsurance,
  EquipmentInsurance,
  OutsideInsurance,
  QuoteInsurance,
  Commissions,
  OutsideOverhead,
  GeneralOverhead,
};
inline constexpr std::size_t overheadCount = 8;

// An estimate's quote total page. A direct cost is there only when its total
// is above the threshold (labor always is), the sales taxes only with
// materials there and a tax rate above it; they count as materials from then
// on. An overhead is there when its rate is above the threshold, even on a
// base of zero.
struct QuoteCosts {
  double labor = 0;
  std::optional<double> equipment;
  std::optional<double> materials;
  std::optional<double> salesTaxes;
  std::optional<double> outside;
  double directCosts = 0;
  // Indexed by Overhead.
  std::array<std::optional<double>, overheadCount> overheads{};
  double otherCosts = 0;
  double profit = 0;
  // A profit above 0.0001 in single precision; break-even is a loss.
  bool isProfit = false;

  friend bool operator==(const QuoteCosts&, const QuoteCosts&) = default;
};

QuoteCosts costQuote(const EstimateTotals& totals, const OverheadRates& rates);

// The quote analysis of one item, or of a whole quote: what it brings in
// (the extension, or the quote total), its direct cost, its share of the
// overheads, the two together, the profit, and the profit as a percentage of
// that total. The percentage is only taken of a profit of at least 0.001 on
// a total of at least 0.001; otherwise it is 0, a loss included.
struct Analysis {
  double extension = 0;
  double direct = 0;
  double other = 0;
  double total = 0;
  double profit = 0;
  double percent = 0;
  bool hasPercent = false;

  friend bool operator==(const Analysis&, const Analysis&) = default;
};

// Unlike the estimate, the analysis always adds the sales tax to an item's
// materials, at whatever rate, and applies each overhead to the item alone.
Analysis analyseItem(const Item& item, double laborRate, const OverheadRates& rates);

// What the analysis adds up over a quote's items.
struct AnalysisTotals {
  double quote = 0;
  double direct = 0;
  double other = 0;

  void add(const Analysis& item);
  friend bool operator==(const AnalysisTotals&, const AnalysisTotals&) = default;
};

// The cost summary of the whole quote.
Analysis summariseAnalysis(const AnalysisTotals& totals);

// A new unit price from the item's four unit costs, the quote's labor rate
// and the company's rates, with the factor (1 or more) as mark-up; raised by
// a quarter per cent and kept to three decimals. The item's price and
// quantity play no part.
double newPrice(const Item& item, double laborRate, const OverheadRates& rates, double factor);

// A unit value times the factor, kept to three decimals; a result below the
// threshold leaves the value as it was, so a zero stays zero.
double scaledValue(double value, double factor);

}  // namespace tarven::costing
