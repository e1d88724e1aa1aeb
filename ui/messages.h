#pragma once
// The standard message box in the lower middle of the screen, and the error
// trap that names an unexpected failure there and ends the program.
//
// Other folders may use everything here.

#include <string>
#include <string_view>

#include "ui/console.h"
#include "ui/field_editor.h"

namespace tarven::ui {

// Beeps, shows the text (its first 30 characters) and waits until the user
// closes the box. Uses the program's one form; leaves colours at 7 on 0.
void showMessage(Console& console, FieldForm& form, std::string_view text);

// Blanks the message box area, rows 20 to 23, columns 24 to 57.
void clearMessageArea(Console& console);

// showMessage, then clearMessageArea: a refusal after which the screen goes
// on where it was.
void showAndClearMessage(Console& console, FieldForm& form, std::string_view text);

// The message the error trap shows for a failure code.
std::string errorTrapMessage(int failureCode);

// Shows the failure on a cleared screen and ends the program with status 1.
// Its cause, in words, is the farewell that main prints on standard error
// once the terminal is restored: the box has room for a code, not a reason.
[[noreturn]] void errorTrap(Console& console, FieldForm& form, int failureCode, std::string cause = {});

}  // namespace tarven::ui
