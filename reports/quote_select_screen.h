#pragma once
// The quote number screen that the estimate, the analysis and the proposal
// open with, each in its own texts and colours.
//
// The reports of this folder use it; nothing else does.

#include <optional>
#include <string>
#include <string_view>

#include "state/program.h"

namespace tarven::reports {

// What differs between the reports' quote selection screens. Colours are
// foregrounds on black.
struct QuoteSelectLook {
  int frameColor;  // the boxes, and the colour the screen is cleared in
  std::string_view title;
  int titleColor;
  int titleColumn;
  int labelColor;  // "Quote Number:" and the F10 line
  std::string_view menuLine;
  int foundColor;  // the quote's name and the printing line, once found
  std::string_view printingLine;
};

// Asks for a quote number until one is found, then shows the quote's name,
// the printing line and the cancel hint and brings the terminal up to date,
// since printing follows at once. Gives back the quote number (5 characters)
// with currentQuoteName loaded; none when the user leaves with F10.
std::optional<std::string> selectQuote(Program& program, const QuoteSelectLook& look);

}  // namespace tarven::reports
