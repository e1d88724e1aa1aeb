#pragma once
// The main menu, run by runProgram once start-up is done.

#include "state/program.h"

namespace tarven {

// Draws the menu, reads a choice and runs the chosen screen, for ever: the
// only ways out are choice 12 and the error trap, both ProgramExit.
[[noreturn]] void mainMenu(Program& program);

}  // namespace tarven
