#pragma once
// The master file and company data screens, each run from the main menu (or
// from start-up) and returning to it.
//
// app/ may use everything here.

#include "state/program.h"

namespace tarven::masters {

// QUOTES MASTER FILE: create, change and delete master items.
void masterMaintenance(Program& program);

// MATERIAL UPDATES: the unit material cost of one master item after another.
void updateMaterialCosts(Program& program);

// STANDARD DATA: the company data. Returns whether the user completed the
// form, so that the data was saved. Failures go to the caller.
bool editStandardData(Program& program);

// Start-up's load of the company data: when it cannot be read, the default
// labor rate becomes 1 and STANDARD DATA is shown; a failure while it is shown
// brings it back instead of reaching the error trap.
void loadCompanyDataAtStartUp(Program& program);

// The COMPANY DATA printout of the values held now.
void printCompanyData(Program& program);

// COMPANY NAME INFORMATION: the company's name and address.
void editCompanyAddress(Program& program);

// Reads the company address; when it cannot be read, COMPANY NAME
// INFORMATION is shown, and a failure while it is shown brings it back.
// Returns whether the file could be read.
bool loadCompanyAddress(Program& program);

// Menu choice 11: STANDARD DATA, then, once it was saved, the company's
// name and address: entered at once when none is saved, else changed when
// the user answers Y to the question at row 24.
void companyDataChoice(Program& program);

}  // namespace tarven::masters
