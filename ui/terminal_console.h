#pragma once
// The console on a real terminal, through ncursesw. The 80x25 screen sits at
// the top left of the terminal; a smaller terminal shows a notice instead
// until it is made large enough. Keys are read from standard input as bytes
// and decoded by KeyDecoder; waiting for a key sleeps in the kernel.
//
// The terminal is given back as it was (modes, colours, cursor) when the
// console is destroyed, and also when SIGINT, SIGTERM, SIGHUP, SIGQUIT or
// SIGABRT end the program: the handler restores the terminal, then lets the
// signal do what it did before the console took over.
//
// Only main uses TerminalConsole; terminalColor is here for its tests.

#include <memory>
#include <optional>
#include <stdexcept>

#include "ui/console.h"

namespace tarven::ui {

// The terminal cannot be used: its type is unknown, or a console already
// holds it.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A PC palette number as a terminal colour: the PC counts blue, green, red
// (1, 2, 4) where the terminal counts red, green, blue. Bright forms (8 to 15)
// use the terminal's bright colours when it has 16 or more, else bold.
struct TerminalColor {
  int color;
  bool bold;
  friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};
TerminalColor terminalColor(int pcColor, int terminalColors);

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on standard input and output.
  TerminalConsole();
  // Shows the screen as it is one last time, then restores the terminal.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  std::optional<Key> pollKey() override;
  bool keyWaiting() override;
  Key waitKey() override;
  void present() override;
  void beep() override;
  // There is no speaker to tune: a tone is the bell.
  void playTone(int frequency, int ticks) override;

 private:
  struct Terminal;
  std::optional<Key> readKey(bool wait);

  std::unique_ptr<Terminal> terminal_;
};

}  // namespace tarven::ui
