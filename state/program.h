#pragma once
// The program-wide state, one instance for the whole run: the console and
// its form, the keyed files, the company settings, the report printer and the
// clock. Screens receive it whole and use the parts they need.
//
// The screens (masters/, quotes/, the reports of reports/) and app/ use it;
// it sits below them and over store/, the printing layer of reports/ and ui/.

#include <string>

#include "reports/printer.h"
#include "store/keyed_files.h"
#include "store/settings.h"
#include "ui/console.h"
#include "ui/field_editor.h"

namespace tarven {

// The item entry screen's working values, kept for the whole run. The menu
// sets the first two afresh each time it opens the screen.
struct ItemEntryValues {
  // The quote number the user last accepted on the screen.
  std::string quoteNumber = "    ";
  // The item number the screen offers next; emptied when the screen is left
  // and once no further number fits.
  std::string nextItemNumber = "1";
  // The last quote number whose quote was found, so that a quote is looked up
  // only when its number changes; emptied when the screen is left.
  std::string lastFoundQuoteNumber;
};

struct Program {
  Program(ui::Console& console, store::RecordManager& records, const store::SettingsFiles& settings,
          reports::PrinterPort& printerPort, const reports::Clock& clock)
      : console(console), files(records), sharedDatabase(records.location().shared()), settings(settings),
        printer(printerPort), clock(clock),
        reportDate(reports::dateText(clock.today())) {}

  ui::Console& console;
  ui::FieldForm form;
  store::DataFiles files;
  // The files are in a database that other programs may change meanwhile.
  const bool sharedDatabase;
  const store::SettingsFiles& settings;
  store::CompanyData companyData;
  store::CompanyAddress companyAddress;
  ItemEntryValues itemEntry;
  reports::ReportPrinter printer;
  const reports::Clock& clock;
  // The date the program started, carried by two report headings.
  const std::string reportDate;
  // Where the reports go, in words, for the help of the screens that print.
  std::string reportDestination;
};

}  // namespace tarven
