/*
 * A console that takes its keys from a script and lets the caller look at the screen and sounds
 * afterwards. type, press and then append to one queue, in which keys and check functions stand in
 * the order they are to happen. Whenever a key is asked for, the checks at the front run first, so
 * a check sees the screen as the keys before it left it.
 */
#include "ui/scripted_console.h"

#include <algorithm>

namespace tarven::ui {

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

// The closing bracket keeps any name from being the start of another, as <F1> and <F10> show, so
// type finds at most one match.
constexpr NamedKey namedKeys[] = {
    {"<Enter>", Key::character(keycode::enter)}, {"<Esc>", Key::character(keycode::escape)},
    {"<BS>", Key::character(keycode::backspace)}, {"<^D>", Key::character(keycode::ctrlD)},
    {"<Left>", Key::extended(scan::left)},       {"<Right>", Key::extended(scan::right)},
    {"<Up>", Key::extended(scan::up)},           {"<Down>", Key::extended(scan::down)},
    {"<Home>", Key::extended(scan::home)},       {"<End>", Key::extended(scan::end)},
    {"<PgUp>", Key::extended(scan::pageUp)},     {"<PgDn>", Key::extended(scan::pageDown)},
    {"<Ins>", Key::extended(scan::insert)},      {"<Del>", Key::extended(scan::del)},
    {"<F1>", Key::extended(scan::f1)},           {"<F2>", Key::extended(scan::f2)},
    {"<F4>", Key::extended(scan::f4)},           {"<F8>", Key::extended(scan::f8)},
    {"<F10>", Key::extended(scan::f10)},         {"<Pad5>", Key::extended(scan::keypad5)},
};

}  // namespace

// A name not in the table is typed character by character: "<F3>" gives four keys, while "<F2>"
// gives one.
ScriptedConsole& ScriptedConsole::type(std::string_view script) {
  while (!script.empty()) {
    const NamedKey* named = nullptr;
    for (const NamedKey& candidate : namedKeys) {
      if (script.starts_with(candidate.name)) named = &candidate;
    }
    if (named) {
      script_.push_back(named->key);
      script.remove_prefix(named->name.size());
    } else {
      script_.push_back(Key::character(static_cast<std::uint8_t>(script.front())));
      script.remove_prefix(1);
    }
  }
  return *this;
}

ScriptedConsole& ScriptedConsole::press(Key key) {
  script_.push_back(key);
  return *this;
}

ScriptedConsole& ScriptedConsole::then(std::function<void()> check) {
  script_.push_back(std::move(check));
  return *this;
}

// A check leaves the queue before it runs, so one that asks for a key itself does not meet itself
// again.
void ScriptedConsole::runDueChecks() {
  while (!script_.empty() && std::holds_alternative<std::function<void()>>(script_.front())) {
    auto check = std::get<std::function<void()>>(std::move(script_.front()));
    script_.pop_front();
    check();
  }
}

std::size_t ScriptedConsole::pendingKeys() const {
  return static_cast<std::size_t>(
      std::count_if(script_.begin(), script_.end(), [](const auto& entry) { return std::holds_alternative<Key>(entry); }));
}

std::size_t ScriptedConsole::pendingChecks() const { return script_.size() - pendingKeys(); }

// Once the due checks have run, the front entry can only be a key.
std::optional<Key> ScriptedConsole::pollKey() {
  runDueChecks();
  if (script_.empty()) return std::nullopt;
  Key key = std::get<Key>(script_.front());
  script_.pop_front();
  return key;
}

// Merely asking runs the due checks too, though it takes no key.
bool ScriptedConsole::keyWaiting() {
  runDueChecks();
  return !script_.empty();
}

// With the script used up no key can ever come, so this throws, with the screen's rows in the
// message, instead of waiting. Checks at the end of the script still run before that.
Key ScriptedConsole::waitKey() {
  runDueChecks();
  if (script_.empty()) {
    std::string screen;
    for (int row = 1; row <= screenRows; ++row) screen += "\n|" + model_.rowText(row) + "|";
    throw ScriptExhausted("the screen waits for a key but the script has none left; the screen:" + screen);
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

// Columns count from 1 and both ends are included: 6 to 10 takes 5 characters from offset 5.
std::string ScriptedConsole::text(int row, int fromColumn, int toColumn) const {
  return model_.rowText(row).substr(fromColumn - 1, toColumn - fromColumn + 1);
}

}  // namespace tarven::ui
