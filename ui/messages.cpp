#include "ui/messages.h"

#include <utility>

#include "ui/failure.h"
#include "ui/kit.h"

namespace tarven::ui {

void showMessage(Console& console, FieldForm& form, std::string_view text) {
  console.beep();
  console.setColors(0, 7);
  drawBox(console, 20, 24, 33, 4);
  writeAt(console, 21, 25, " " + fitText(text, 30));
  writeAt(console, 22, 25, " Press  ENTER  to continue... ");
  describeForm(form, {{22, 55, 1, 'A'}});
  // The box may open at any moment of a screen, the error trap's included,
  // when the screen's own defaults are still in the form.
  form.defaultText[1].clear();
  runForm(console, form);
  console.setColors(7, 0);
}

void clearMessageArea(Console& console) {
  const std::string blanks(34, ' ');
  for (int row = 20; row <= 23; ++row) {
    writeAt(console, row, 24, blanks);
    console.moveCursor(row + 1, 1);
  }
}

void showAndClearMessage(Console& console, FieldForm& form, std::string_view text) {
  showMessage(console, form, text);
  clearMessageArea(console);
}

std::string errorTrapMessage(int failureCode) {
  switch (failureCode) {
    case failure::outOfPaper: return "PRINTER ERROR DETECTED!";
    case failure::fileNotFound: return "FILE NOT FOUND!";
    case failure::diskFull: return "DISK FULL ERROR!";
    default:
      // The code is written with the blank that stands for its sign.
      return "ERROR " + std::string(failureCode < 0 ? "" : " ") + std::to_string(failureCode) + " HAS OCCURRED!";
  }
}

void errorTrap(Console& console, FieldForm& form, int failureCode, std::string cause) {
  console.clearScreen();
  showMessage(console, form, errorTrapMessage(failureCode));
  throw ProgramExit{1, std::move(cause)};
}

}  // namespace tarven::ui
