// The cost, overhead and price arithmetic, case by case. Every expected
// figure is worked out by hand. Most inputs are sums of powers of two, so
// that their figures are exact; the cases whose figures depend on rounding
// say how each rounding falls.

#include "costing/costing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "support/case_names.h"

namespace tarven::costing {

// Figures to the last bit, so that a failure shows which one differs.
std::string exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string exact(const std::optional<double>& value) { return value ? exact(*value) : "none"; }

void PrintTo(const ExtendedItem& e, std::ostream* out) {
  *out << "{extension " << exact(e.extension) << ", unit labor " << exact(e.unitLabor) << ", labor "
       << exact(e.labor) << ", equipment " << exact(e.equipment) << ", materials " << exact(e.materials)
       << ", outside " << exact(e.outside) << "}";
}

void PrintTo(const QuoteCosts& c, std::ostream* out) {
  *out << "{labor " << exact(c.labor) << ", equipment " << exact(c.equipment) << ", materials "
       << exact(c.materials) << ", sales taxes " << exact(c.salesTaxes) << ", outside " << exact(c.outside)
       << ", direct " << exact(c.directCosts) << ", overheads";
  for (const std::optional<double>& overhead : c.overheads) *out << " " << exact(overhead);
  *out << ", other " << exact(c.otherCosts) << ", profit " << exact(c.profit) << (c.isProfit ? " PROFIT}" : " LOSS}");
}

void PrintTo(const Analysis& a, std::ostream* out) {
  *out << "{extension " << exact(a.extension) << ", direct " << exact(a.direct) << ", other " << exact(a.other)
       << ", total " << exact(a.total) << ", profit " << exact(a.profit) << ", percent " << exact(a.percent)
       << (a.hasPercent ? "}" : " (none)}");
}

namespace {

using testing_support::NamedByWhat;

constexpr std::optional<double> none = std::nullopt;

// Rates of a power of two each, different for every overhead, so that each
// overhead shows which base it was taken of.
constexpr OverheadRates ratesOnTheirOwnBases{.payrollTax = 0.25,
                                             .laborInsurance = 0.125,
                                             .equipmentInsurance = 0.5,
                                             .outsideInsurance = 0.25,
                                             .quoteInsurance = 0.0625,
                                             .commission = 0.03125,
                                             .outsideOverhead = 0.5,
                                             .generalOverhead = 0.125};

// In the tables, items are {labor, equipment, materials, outside, price,
// quantity} and the figures in the order of their structs.

// ---- The estimate's item lines

struct ExtendCase {
  const char* what;
  Item item;
  double laborRate;
  ExtendedItem expected;
};

void PrintTo(const ExtendCase& c, std::ostream* out) { *out << c.what; }

class ExtendItem : public testing::TestWithParam<ExtendCase> {};

TEST_P(ExtendItem, GivesTheUnitLaborAndEachCostForTheQuantity) {
  const ExtendCase& c = GetParam();
  EXPECT_EQ(extendItem(c.item, c.laborRate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, ExtendItem,
    testing::Values(
        // 3 hours at 12.50 is 37.50 a unit, 75.00 for two; 2 x 150.00 is 300.00.
        ExtendCase{"the labor cost is priced by the quote's labor rate",
                   {3, 1.25, 4.5, 0.75, 150, 2}, 12.5, {300, 37.5, 75, 2.5, 9, 1.5}},
        ExtendCase{"a quantity of none extends to nothing but keeps the unit labor",
                   {2, 5, 10, 1, 99, 0}, 20, {0, 40, 0, 0, 0, 0}},
        // 0.1 x 0.2 is 0.020000000000000004 in doubles, and that times 0.3 is
        // 0.006000000000000001; 0.1 x (0.2 x 0.3) would be 0.006.
        ExtendCase{"the unit labor is taken first and then times the quantity",
                   {0.1, 0, 0, 0, 0, 0.3}, 0.2, {0, 0.020000000000000004, 0.006000000000000001, 0, 0, 0}}),
    NamedByWhat());

TEST(EstimateTotals, AddEachFigureOfEveryItemToItsOwnTotal) {
  EstimateTotals totals;
  totals.add({300, 37.5, 75, 2.5, 9, 1.5});
  totals.add({0.5, 99, 0.25, 16, 32, 64});
  EXPECT_EQ(totals, (EstimateTotals{300.5, 75.25, 18.5, 41, 65.5}));
}

// ---- The estimate's quote total page

struct QuoteCase {
  const char* what;
  EstimateTotals totals;
  OverheadRates rates;
  QuoteCosts expected;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.what; }

class CostQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(CostQuote, GivesTheDirectCostsTheOverheadsAndTheProfit) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(costQuote(c.totals, c.rates), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, CostQuote,
    testing::Values(
        // Direct 100 + 50 + 200 + 40 = 390. Overheads: a quarter and an
        // eighth of the labor (25, 12.5), half the equipment (25), a quarter
        // and a half of the outside costs (10, 20), a sixteenth and a
        // thirty-second of the quote (62.5, 31.25), an eighth of labor,
        // equipment and materials (43.75): 230 in all; 1000 - 620 = 380.
        QuoteCase{"every overhead is taken of its own base",
                  {1000, 100, 50, 200, 40},
                  ratesOnTheirOwnBases,
                  {100, 50, 200, none, 40, 390, {25, 12.5, 25, 10, 62.5, 31.25, 20, 43.75}, 230, 380, true}},
        // 5 per cent of 1000 is 50 (0.05 lies just above a twentieth, and
        // the product rounds to 50). Direct 200 + 1000 + 50; general overhead
        // an eighth of 200 + 1050, 156.25; 2000 - 1406.25 = 593.75.
        QuoteCase{"the sales tax on materials joins them in the general overhead's base",
                  {2000, 200, 0, 1000, 0},
                  {.materialSalesTax = 0.05, .generalOverhead = 0.125},
                  {200, none, 1000, 50, none, 1250, {none, none, none, none, none, none, none, 156.25}, 156.25, 593.75,
                   true}},
        QuoteCase{"a sales tax rate without materials shows neither",
                  {100, 10, 0, 0, 0},
                  {.materialSalesTax = 0.05},
                  {10, none, none, none, none, 10, {}, 0, 90, true}},
        // 0.001 in double precision lies below the limit, 0.001 in single
        // precision; the half sales tax is left out with the materials.
        QuoteCase{"totals and rates of 0.001 count as none",
                  {10, 1, 0.001, 0.001, 0.001},
                  {.payrollTax = 0.001, .materialSalesTax = 0.5, .generalOverhead = 0.001},
                  {1, none, none, none, none, 1, {}, 0, 9, true}},
        QuoteCase{"a rate above the limit shows its overhead on a base of none, and break-even is a loss",
                  {0, 0, 0, 0, 0},
                  {.payrollTax = 0.25, .commission = 0.5},
                  {0, none, none, none, none, 0, {0, none, none, none, none, 0, none, none}, 0, 0, false}},
        // The limit of a profit is 0.0001 in single precision, just below
        // 0.0001 in double precision.
        QuoteCase{"a profit of 0.0001 counts",
                  {0.0001, 0, 0, 0, 0},
                  {},
                  {0, none, none, none, none, 0, {}, 0, 0.0001, true}},
        // 7 and 6 per cent of 1.01: 0.07070000000000001 and 0.0606 once
        // rounded to doubles; their sum rounds to 0.13130000000000003, where
        // a fused multiply-add of the second would give 0.1313. Then
        // 1 - (0.13130000000000003 + 1.01) is -0.14129999999999998.
        QuoteCase{"each overhead is rounded before it is added",
                  {1, 1.01, 0, 0, 0},
                  {.payrollTax = 0.07, .laborInsurance = 0.06},
                  {1.01, none, none, none, none, 1.01, {0.07070000000000001, 0.0606, none, none, none, none, none, none},
                   0.13130000000000003, -0.14129999999999998, false}}),
    NamedByWhat());

// ---- The quote analysis

struct AnalysisCase {
  const char* what;
  Item item;
  double laborRate;
  OverheadRates rates;
  Analysis expected;
};

void PrintTo(const AnalysisCase& c, std::ostream* out) { *out << c.what; }

class AnalyseItem : public testing::TestWithParam<AnalysisCase> {};

TEST_P(AnalyseItem, GivesItsCostsProfitAndPercentage) {
  const AnalysisCase& c = GetParam();
  EXPECT_EQ(analyseItem(c.item, c.laborRate, c.rates), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, AnalyseItem,
    testing::Values(
        // Labor 1 x 5.00 x 10 = 50, materials 40 and 5 per cent tax, 42:
        // direct 92, profit 200 - 92 = 108, and 108 / 92 x 100 is
        // 117.391304347826..., 117.3913043478261 as a double.
        AnalysisCase{"labor at the quote's rate and materials with their sales tax",
                     {1, 0, 4, 0, 20, 10}, 5, {.materialSalesTax = 0.05},
                     {200, 92, 0, 92, 108, 117.3913043478261, true}},
        AnalysisCase{"a total below 0.001 takes no percentage", {0, 0, 0, 0, 100, 1}, 0, {},
                     {100, 0, 0, 0, 100, 0, false}},
        AnalysisCase{"a loss shows no percentage", {0, 0, 12, 0, 10, 1}, 0, {}, {10, 12, 0, 12, -2, 0, false}},
        // Labor (5 x 10) x 2 = 100, equipment 50, materials 200, outside 40:
        // direct 390. The overheads as on the quote total page, but the
        // general overhead an eighth of 390 - 40: 230 in all. 380 / 620 x 100
        // is 61.290322580645161..., 61.29032258064516 as a double.
        AnalysisCase{"every overhead is taken of the item's own base",
                     {5, 25, 100, 20, 500, 2}, 10, ratesOnTheirOwnBases,
                     {1000, 390, 230, 620, 380, 61.29032258064516, true}},
        // 1000 x 0.001 + 1000 = 1001 (the product rounds to 1); 999 / 1001
        // x 100 = 99.800199800199800..., 99.80019980019979 as a double.
        AnalysisCase{"the sales tax is added at any rate, even one of 0.001",
                     {0, 0, 1000, 0, 2000, 1}, 0, {.materialSalesTax = 0.001},
                     {2000, 1001, 0, 1001, 999, 99.80019980019979, true}},
        // 0.08 x 0.07 rounds to a double before 0.08 is added:
        // 0.08560000000000001, where a fused multiply-add gives 0.0856. Then
        // 1 - 0.08560000000000001 = 0.9144, and 0.9144 / 0.08560000000000001
        // x 100 = 1068.2242990654204.
        AnalysisCase{"the taxed materials are rounded before they are added",
                     {0, 0, 0.08, 0, 1, 1}, 0, {.materialSalesTax = 0.07},
                     {1, 0.08560000000000001, 0, 0.08560000000000001, 0.9144, 1068.2242990654204, true}}),
    NamedByWhat());

TEST(AnalysisTotals, AddEachItemsExtensionDirectAndOtherCosts) {
  AnalysisTotals totals;
  totals.add({200, 92, 0.5, 92.5, 107.5, 116, true});
  totals.add({1000, 390, 230, 620, 380, 61, true});
  EXPECT_EQ(totals, (AnalysisTotals{1200, 482, 230.5}));
}

struct SummaryCase {
  const char* what;
  AnalysisTotals totals;
  Analysis expected;
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.what; }

class SummariseAnalysis : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummariseAnalysis, GivesTheWholeQuotesProfitAndPercentage) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(summariseAnalysis(c.totals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, SummariseAnalysis,
    testing::Values(
        // 1000 - (390 + 230) = 380, 61.29032258064516 per cent as above.
        SummaryCase{"a profit with its percentage",
                    {1000, 390, 230},
                    {1000, 390, 230, 620, 380, 61.29032258064516, true}},
        SummaryCase{"break-even has no percentage", {100, 60, 40}, {100, 60, 40, 100, 0, 0, false}},
        SummaryCase{"a total below 0.001 has no percentage",
                    {5, 0.0005, 0},
                    {5, 0.0005, 0, 0.0005, 4.9995, 0, false}}),
    NamedByWhat());

// ---- New prices

struct PriceCase {
  const char* what;
  Item item;
  double laborRate;
  OverheadRates rates;
  double factor;
  double expected;
};

void PrintTo(const PriceCase& c, std::ostream* out) { *out << c.what; }

constexpr OverheadRates taxAndGeneralOverhead{.materialSalesTax = 0.05, .generalOverhead = 0.10};
constexpr OverheadRates withQuoteInsuranceAndCommission{
    .quoteInsurance = 0.03, .commission = 0.02, .materialSalesTax = 0.05, .generalOverhead = 0.10};
class NewPrice : public testing::TestWithParam<PriceCase> {};

TEST_P(NewPrice, IsTheMarkedUpCostRaisedAndKeptToThreeDecimals) {
  const PriceCase& c = GetParam();
  EXPECT_EQ(newPrice(c.item, c.laborRate, c.rates, c.factor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, NewPrice,
    testing::Values(
        // Materials 10.5, labor 40, cost 55.5 + 5.55 = 61.05, times 1.2 is
        // 73.26, raised by 0.25 per cent 73.44315...
        PriceCase{"labor at the quote's rate, taxed materials and the general overhead",
                  {2, 5, 10, 0, 99, 7}, 20, taxAndGeneralOverhead, 1.2, 73.443},
        // q = 0.05, m = 1.2 + 0.2 x 0.05 = 1.21; cost 61.05 + 61.05 x 1.21 x
        // 0.05 x 1.2 x 0.05 + 61.05 x 0.05 = 64.3241115, price 77.832174915,
        // raised 78.02675...
        PriceCase{"the quote insurance and commission mark the cost up twice",
                  {2, 5, 10, 0, 99, 7}, 20, withQuoteInsuranceAndCommission, 1.2, 78.027},
        // Labor 4, materials 16 + 4 = 20, cost 4 + 8 + 20 + 32 = 64; general
        // overhead half of 32, payroll tax and insurance a quarter and half
        // of 4, equipment insurance a quarter of 8, outside insurance and
        // overhead an eighth and a sixteenth of 32: 64 + 16 + 1 + 2 + 2 + 4 +
        // 2 = 91, raised 91.2275052...
        PriceCase{"every rate is taken of its own part of the cost",
                  {1, 8, 16, 32, 0, 0}, 4,
                  {.payrollTax = 0.25,
                   .laborInsurance = 0.5,
                   .equipmentInsurance = 0.25,
                   .outsideInsurance = 0.125,
                   .materialSalesTax = 0.25,
                   .outsideOverhead = 0.0625,
                   .generalOverhead = 0.5},
                  1, 91.227},
        // q = 0.5, m = 1: 10 + 10 x 1 x 0.5 x 1 x 0.5 + 10 x 0.5 = 17.5,
        // raised 17.543751...
        PriceCase{"a mark-up of 1 still adds the quote insurance and commission",
                  {0, 0, 0, 10, 0, 0}, 0, {.quoteInsurance = 0.25, .commission = 0.25}, 1, 17.544},
        // A general overhead of 0.001, and a quote insurance and commission
        // of 0.0005 each, whose sum 0.001 is no rate either: 10 x 1.5 = 15,
        // raised 15.0375008..., whose three decimals are 15.037.
        PriceCase{"rates and a sum of rates of 0.001 count as none",
                  {0, 0, 10, 0, 0, 0}, 0,
                  {.quoteInsurance = 0.0005, .commission = 0.0005, .generalOverhead = 0.001}, 1.5, 15.037},
        // A price that, raised, stays below 0.001 keeps its figure unrounded:
        // 0.0008 x 0.07 + 0.0008 = 0.000856, where a fused multiply-add
        // gives 0.0008560000000000001.
        PriceCase{"a price below the limit is kept unrounded",
                  {0, 0, 0.0008, 0, 0, 0}, 0, {.materialSalesTax = 0.07}, 1, 0.000856},
        // 0.0002 + 0.000014 (general overhead) + 0.000006 (payroll tax) +
        // 0.000003 (equipment insurance) = 0.000223 in this order; with the
        // payroll tax first the doubles give 0.00022300000000000003.
        PriceCase{"the overheads are added in their order",
                  {0.0001, 0.0001, 0, 0, 0, 0}, 1,
                  {.payrollTax = 0.06, .equipmentInsurance = 0.03, .generalOverhead = 0.07}, 1, 0.000223},
        PriceCase{"an item of no costs is priced at none",
                  {0, 0, 0, 0, 12, 3}, 20, withQuoteInsuranceAndCommission, 1.3, 0}),
    NamedByWhat());

struct ScaleCase {
  const char* what;
  double value;
  double factor;
  double expected;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.what; }

class ScaledValue : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledValue, IsKeptToThreeDecimals) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(scaledValue(c.value, c.factor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Costing, ScaledValue,
    testing::Values(ScaleCase{"10 by 1.05 is 10.5", 10, 1.05, 10.5},
                    // 3.49965 with the rounding's 0.00049 added is 3.50014.
                    ScaleCase{"3.333 by 1.05 is 3.49965, kept as 3.5", 3.333, 1.05, 3.5},
                    ScaleCase{"a zero stays zero", 0, 1.05, 0},
                    ScaleCase{"1.25 halved is 0.625", 1.25, 0.5, 0.625},
                    ScaleCase{"0.0006 doubled is 0.0012, kept as 0.001", 0.0006, 2, 0.001},
                    ScaleCase{"a result below 0.001 leaves the value as it was", 0.0005, 1.5, 0.0005}),
    NamedByWhat());

}  // namespace
}  // namespace tarven::costing
