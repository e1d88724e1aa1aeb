#include "ui/scripted_console.h"

#include <algorithm>

namespace tarven::ui {

ScriptedConsole& ScriptedConsole::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
  return *this;
}

ScriptedConsole& ScriptedConsole::press(Key key) {
  keys_.push_back(key);
  return *this;
}

std::optional<Key> ScriptedConsole::pollKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

Key ScriptedConsole::waitKey() {
  if (keys_.empty()) {
    throw ScriptExhausted("the screen waits for a key but the script has none left; screen row 1: \"" +
                          model_.rowText(1) + "\"");
  }
  return *pollKey();
}

int ScriptedConsole::beepCount() const {
  return static_cast<int>(std::count(sounds.begin(), sounds.end(), Sound{0, 0}));
}

int ScriptedConsole::toneCount(int frequency) const {
  return static_cast<int>(
      std::count_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.frequency == frequency; }));
}

std::string ScriptedConsole::text(int row, int fromColumn, int toColumn) const {
  return model_.rowText(row).substr(fromColumn - 1, toColumn - fromColumn + 1);
}

}  // namespace tarven::ui
