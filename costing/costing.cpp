/*
 * Works out what a quote's items bring in and cost, and what they should be priced at, from
 * quantities, unit costs and overhead rates passed in by the caller. An estimate goes from
 * extendItem through EstimateTotals::add to costQuote; an analysis goes from analyseItem through
 * AnalysisTotals::add to summariseAnalysis. Both keep unrounded doubles. Rounding to three
 * decimals happens only in re-pricing, by newPrice and scaledValue.
 */
#include "costing/costing.h"

#include <utility>

#include "base/text.h"

namespace tarven::costing {

namespace {

// A profit must be above this to count as one: 0.0001 in single precision.
constexpr double profitThreshold = static_cast<double>(0.0001f);

// What a new price is raised by before it is rounded, in single precision.
constexpr double priceAllowance = static_cast<double>(1.0025f);

// Strictly above: a rate equal to the threshold counts as absent, while roundedOrKept and
// hasPercent accept a value equal to it.
bool present(double rate) { return rate > presenceThreshold; }

// A value as its three-decimal text reads back; values below the threshold
// keep what they had.
double roundedOrKept(double value, double kept) {
  return value >= presenceThreshold ? threeDecimalValue(value) : kept;
}

bool hasPercent(double profit, double total) { return profit >= presenceThreshold && total >= presenceThreshold; }

// The profit of an analysis and its percentage, from its extension and costs.
Analysis withProfit(Analysis analysis) {
  analysis.total = analysis.direct + analysis.other;
  analysis.profit = analysis.extension - analysis.total;
  analysis.hasPercent = hasPercent(analysis.profit, analysis.total);
  // The percentage is taken on cost, not on the extension: 150 against a total of 120 is a profit
  // of 30, or 25 percent.
  if (analysis.hasPercent) analysis.percent = analysis.profit / analysis.total * 100;
  return analysis;
}

}  // namespace

ExtendedItem extendItem(const Item& item, double laborRate) {
  ExtendedItem extended;
  extended.extension = item.price * item.quantity;
  extended.unitLabor = item.laborCost * laborRate;
  extended.labor = extended.unitLabor * item.quantity;
  extended.equipment = item.quantity * item.equipmentCost;
  extended.materials = item.quantity * item.materialCost;
  extended.outside = item.quantity * item.outsideCost;
  return extended;
}

// Unit labor is left out, since only amounts already multiplied by quantity can be summed across
// items.
void EstimateTotals::add(const ExtendedItem& item) {
  quote += item.extension;
  labor += item.labor;
  equipment += item.equipment;
  materials += item.materials;
  outside += item.outside;
}

// Labor always enters the direct costs; the other kinds only when above the threshold. With labor
// 100, equipment 50, materials 200, outside 40 and a sales tax of 0.05, the tax is 10, direct
// costs are 400 and the general overhead base is 360.
QuoteCosts costQuote(const EstimateTotals& totals, const OverheadRates& rates) {
  QuoteCosts costs;
  costs.labor = totals.labor;
  costs.directCosts = totals.labor;
  if (present(totals.equipment)) {
    costs.equipment = totals.equipment;
    costs.directCosts += totals.equipment;
  }
  double materials = totals.materials;
  if (present(materials)) {
    costs.materials = materials;
    costs.directCosts += materials;
    // Sales tax is owed on materials only, and counts as part of them from
    // here on, in the general overhead base too.
    if (present(rates.materialSalesTax)) {
      const double salesTaxes = materials * rates.materialSalesTax;
      costs.salesTaxes = salesTaxes;
      costs.directCosts += salesTaxes;
      // Only the local grows; costs.materials keeps the amount before tax, as the tax is reported
      // in salesTaxes.
      materials += salesTaxes;
    }
  }
  if (present(totals.outside)) {
    costs.outside = totals.outside;
    costs.directCosts += totals.outside;
  }

  // A row's position is its index in costs.overheads, so reordering rows moves amounts to other
  // slots.
  const std::pair<double, double> rateAndBase[overheadCount] = {
      {rates.payrollTax, totals.labor},
      {rates.laborInsurance, totals.labor},
      {rates.equipmentInsurance, totals.equipment},
      {rates.outsideInsurance, totals.outside},
      {rates.quoteInsurance, totals.quote},
      {rates.commission, totals.quote},
      {rates.outsideOverhead, totals.outside},
      {rates.generalOverhead, totals.labor + totals.equipment + materials},
  };
  for (std::size_t i = 0; i < overheadCount; ++i) {
    const auto [rate, base] = rateAndBase[i];
    if (rate <= presenceThreshold) continue;
    const double amount = rate * base;
    costs.overheads[i] = amount;
    costs.otherCosts += amount;
  }

  costs.profit = totals.quote - (costs.otherCosts + costs.directCosts);
  costs.isProfit = costs.profit > profitThreshold;
  return costs;
}

// Unlike costQuote, this adds equipment, materials, sales tax and outside costs however small they
// are; only the overhead rates are tested against the threshold.
Analysis analyseItem(const Item& item, double laborRate, const OverheadRates& rates) {
  const double extension = item.price * item.quantity;
  const double labor = (item.laborCost * laborRate) * item.quantity;
  const double equipment = item.quantity * item.equipmentCost;
  double materials = item.quantity * item.materialCost;
  materials = materials * rates.materialSalesTax + materials;
  const double outside = item.quantity * item.outsideCost;

  Analysis analysis;
  analysis.extension = extension;
  analysis.direct = labor + equipment + materials + outside;
  const std::pair<double, double> rateAndBase[] = {
      {rates.payrollTax, labor},
      {rates.laborInsurance, labor},
      {rates.equipmentInsurance, equipment},
      {rates.outsideInsurance, outside},
      {rates.quoteInsurance, extension},
      {rates.commission, extension},
      {rates.outsideOverhead, outside},
      {rates.generalOverhead, analysis.direct - outside},
  };
  for (const auto& [rate, base] : rateAndBase) {
    if (present(rate)) analysis.other += rate * base;
  }
  return withProfit(analysis);
}

void AnalysisTotals::add(const Analysis& item) {
  quote += item.extension;
  direct += item.direct;
  other += item.other;
}

// Profit and percentage are derived afresh from the sums, because percentages don't add: profits
// of 10 and 30 on costs of 100 each make 20 percent, not 40.
Analysis summariseAnalysis(const AnalysisTotals& totals) {
  Analysis summary;
  summary.extension = totals.quote;
  summary.direct = totals.direct;
  summary.other = totals.other;
  return withProfit(summary);
}

double newPrice(const Item& item, double laborRate, const OverheadRates& rates, double factor) {
  const double materials = item.materialCost * rates.materialSalesTax + item.materialCost;
  const double labor = item.laborCost * laborRate;
  double cost = labor + item.equipmentCost + materials + item.outsideCost;
  // Taken before any overhead is added to cost, so that no overhead is charged on another.
  const double base = cost - item.outsideCost;
  if (present(rates.generalOverhead)) cost = cost + base * rates.generalOverhead;
  if (present(rates.payrollTax)) cost = cost + labor * rates.payrollTax;
  if (present(rates.laborInsurance)) cost = cost + labor * rates.laborInsurance;
  if (present(rates.equipmentInsurance)) cost = cost + item.equipmentCost * rates.equipmentInsurance;
  if (present(rates.outsideInsurance)) cost = cost + item.outsideCost * rates.outsideInsurance;
  if (present(rates.outsideOverhead)) cost = cost + item.outsideCost * rates.outsideOverhead;

  // The two rates that costQuote charges on the quote total are tested as one sum.
  const double q = rates.quoteInsurance + rates.commission;
  double price;
  if (present(q)) {
    // With cost 100, factor 1.2 and q 0.1, m is 1.22, cost becomes 100 + 1.464 + 10 = 111.464 and
    // price about 135.986, which the allowance and rounding bring to 136.326.
    const double m = factor + (factor - 1) * q;
    cost = (cost + cost * m * q * factor * q) + cost * q;
    price = cost * m;
  } else {
    price = cost * factor;
  }
  // If the raised price is below the threshold, the price is returned without allowance or
  // rounding.
  return roundedOrKept(price * priceAllowance, price);
}

// No allowance is added here, and a result below the threshold gives back the value unscaled.
double scaledValue(double value, double factor) { return roundedOrKept(value * factor, value); }

}  // namespace tarven::costing
