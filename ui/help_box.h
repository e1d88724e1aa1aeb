#pragma once
// The help box that F1 shows over a screen: the screen's title in the top
// frame, its lines inside. Any key closes it, and the screen comes back cell
// for cell, its cursor and colours too.
//
// Other folders may use everything here; the field editor shows the box of
// the form it runs.

#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/field_editor.h"

namespace tarven::ui {

// The widest and the most lines a help box holds inside its frame, each
// line with a blank on either side.
inline constexpr int helpLineWidth = 74;
inline constexpr int helpLineCount = 22;

struct HelpPage {
  std::string title;
  // At most helpLineCount lines of at most helpLineWidth characters; more is
  // cut off.
  std::vector<std::string> lines;
};

// Shows the page over the screen, waits for any key, and puts the screen
// back as it was.
void showHelpBox(Console& console, const HelpPage& page);

// Makes the page the one F1 shows on every form of the form's screen for as
// long as the scope lasts, and then the one shown before: a screen opened
// from another gives the other its help back when it returns.
class HelpScope {
 public:
  HelpScope(FieldForm& form, const HelpPage& page) : form_(form), previous_(form.help) { form.help = &page; }
  ~HelpScope() { form_.help = previous_; }
  HelpScope(const HelpScope&) = delete;
  HelpScope& operator=(const HelpScope&) = delete;

 private:
  FieldForm& form_;
  const HelpPage* previous_;
};

}  // namespace tarven::ui
