#pragma once
// The plain figures that the costing works on, taken from the item records
// and the company data that hold them.
//
// The screens and the reports use it.

#include "costing/costing.h"
#include "store/records.h"
#include "store/settings.h"

namespace tarven {

inline costing::Item costingItem(const store::QuoteItemRecord& item) {
  return {item.laborCost, item.equipmentCost, item.materialCost, item.outsideCost, item.price, item.quantity};
}

inline costing::OverheadRates overheadRates(const store::CompanyData& data) {
  costing::OverheadRates rates;
  rates.payrollTax = data.payrollTaxRate;
  rates.laborInsurance = data.laborInsuranceRate;
  rates.equipmentInsurance = data.equipmentInsuranceRate;
  rates.outsideInsurance = data.outsideInsuranceRate;
  rates.quoteInsurance = data.quoteInsuranceRate;
  rates.commission = data.commissionRate;
  rates.materialSalesTax = data.materialSalesTaxRate;
  rates.outsideOverhead = data.outsideOverheadRate;
  rates.generalOverhead = data.generalOverheadRate;
  return rates;
}

}  // namespace tarven
