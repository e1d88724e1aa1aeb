#pragma once
// The console for tests: keys come from a queue, sounds go to a log, and the
// cell model is there to inspect. When a screen waits for a key and the queue
// is empty, waitKey throws ScriptExhausted, so a test fails with a message
// instead of hanging.
//
// Other folders may use this in tests only.

#include <deque>
#include <functional>
#include <variant>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"

namespace tarven::ui {

struct ScriptExhausted : std::logic_error {
  using std::logic_error::logic_error;
};

struct Sound {
  int frequency;  // 0 for a beep
  int ticks;
  friend bool operator==(const Sound&, const Sound&) = default;
};

class ScriptedConsole : public Console {
 public:
  // Queues the keys of a script: each character is one key, and a key name
  // in angle brackets is that key: <Enter> <Esc> <BS> <^D> <Left> <Right> <Up>
  // <Down> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1> <F2> <F4> <F8> <F10>
  // <Pad5>. A "<" that begins no known name is typed as it stands.
  ScriptedConsole& type(std::string_view script);
  ScriptedConsole& press(Key key);
  ScriptedConsole& enter() { return press(Key::character(keycode::enter)); }
  ScriptedConsole& f4() { return press(Key::extended(scan::f4)); }
  ScriptedConsole& f8() { return press(Key::extended(scan::f8)); }
  ScriptedConsole& f10() { return press(Key::extended(scan::f10)); }
  // Queues a check that runs when the screen asks for the key queued after
  // it, so a test can look at a screen in the middle of a run.
  ScriptedConsole& then(std::function<void()> check);

  std::optional<Key> pollKey() override;
  // Runs the checks due, as pollKey does.
  bool keyWaiting() override;
  Key waitKey() override;
  // Keeps a copy of the screen as it stands, as a terminal would show it.
  void present() override { presented.push_back(model_); }
  void beep() override { sounds.push_back({0, 0}); }
  void playTone(int frequency, int ticks) override { sounds.push_back({frequency, ticks}); }

  std::size_t pendingKeys() const;
  // Checks queued with then() that have not run yet: a test should end with
  // none, or it checked less than it says.
  std::size_t pendingChecks() const;
  int beepCount() const;
  int toneCount(int frequency) const;

  // The text of one row, 80 characters; or of the columns from..to of it.
  std::string row(int row) const { return model_.rowText(row); }
  std::string text(int row, int fromColumn, int toColumn) const;
  const Cell& cell(int row, int column) const { return model_.at(row, column); }

  std::vector<Sound> sounds;
  // The screen at each present(), in order.
  std::vector<ScreenModel> presented;

 private:
  void runDueChecks();
  std::deque<std::variant<Key, std::function<void()>>> script_;
};

}  // namespace tarven::ui
