// A seeded keyboard monkey: runs the whole program again and again on the
// scripted console over one data folder, each run on the next stretch of one
// stream of random keys (menu choices, characters, pastes, function and
// editing keys), and after every run checks the keyed files as tarven-files
// check does. A run ends when its keys run out, at choice 12, or in the error
// trap; the trap is a fault here, since nothing typed can make a disk fail.
//
// TARVEN_MONKEY_SEED=n runs the stream of seed n, so a failure's seed replays
// it; TARVEN_MONKEY_KEYS=n types n keys in all, for a long run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "store/file_format.h"
#include "store/keyed_files.h"
#include "support/temp_folder.h"
#include "ui/scripted_console.h"

namespace tarven {
namespace {

using ui::Key;

constexpr unsigned defaultSeed = 1;
constexpr long defaultKeyCount = 40000;
constexpr int keysPerRun = 1000;

// Keys a user can press that are no character.
const Key specialKeys[] = {
    Key::character(ui::keycode::enter),   Key::character(ui::keycode::escape), Key::character(ui::keycode::backspace),
    Key::character(ui::keycode::ctrlD),   Key::character(3) /* Ctrl+C */,      Key::character(9) /* Tab */,
    Key::extended(ui::scan::f4),          Key::extended(ui::scan::f8),         Key::extended(ui::scan::f10),
    Key::extended(ui::scan::home),        Key::extended(ui::scan::up),         Key::extended(ui::scan::pageUp),
    Key::extended(ui::scan::keypadMinus), Key::extended(ui::scan::left),       Key::extended(ui::scan::keypad5),
    Key::extended(ui::scan::right),       Key::extended(ui::scan::keypadPlus), Key::extended(ui::scan::end),
    Key::extended(ui::scan::down),        Key::extended(ui::scan::pageDown),   Key::extended(ui::scan::insert),
    Key::extended(ui::scan::del),         Key::extended(ui::scan::f1),         Key::extended(67) /* F9 */,
    Key::extended(ui::scan::f2),
};

// Texts that screens treat specially, pasted whole.
const char* const pastes[] = {
    "99999", "00001", "1e308", "-0", ".5", "22.5625", "999999999999", "-99999.99", "0.0000001", "12,345",
    "Y",     "N",     "y",     "n",  " ",  "\"QUOTED\"", "A,B,C",    "      ",    "~!@#$%^&*()_+",
};

class Monkey {
 public:
  explicit Monkey(unsigned long seed) : random_(seed) {}

  std::vector<Key> keys(int count) {
    std::vector<Key> keys;
    while (static_cast<int>(keys.size()) < count) {
      switch (pick(10)) {
        case 0:
        case 1: {  // a menu choice, or a number field's entry
          for (char c : std::to_string(1 + pick(12))) keys.push_back(Key::character(c));
          keys.push_back(Key::character(ui::keycode::enter));
          break;
        }
        case 2:
        case 3: keys.push_back(specialKeys[pick(std::size(specialKeys))]); break;
        case 4: keys.push_back(Key::character(ui::keycode::enter)); break;
        case 5: {  // a paste of printable characters
          for (int n = 1 + pick(40); n > 0; --n) keys.push_back(Key::character(static_cast<std::uint8_t>(32 + pick(95))));
          break;
        }
        case 6: {
          for (const char* c = pastes[pick(std::size(pastes))]; *c; ++c) keys.push_back(Key::character(*c));
          break;
        }
        case 7: keys.push_back(Key::character(static_cast<std::uint8_t>(1 + pick(255)))); break;
        default: keys.push_back(Key::character(static_cast<std::uint8_t>("0123456789.-YN"[pick(14)]))); break;
      }
    }
    return keys;
  }

 private:
  int pick(std::size_t below) { return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, below - 1)(random_)); }
  std::mt19937 random_;
};

struct RunEnd {
  std::size_t keysTyped = 0;
  std::string trapped;  // the error trap's message, if the run ended there
};

// One run of the program, from start-up, on the given keys.
RunEnd runOnce(const std::filesystem::path& folder, const std::vector<Key>& keys) {
  ui::ScriptedConsole console;
  for (Key key : keys) console.press(key);
  RunSettings settings{folder, ""};
  std::string farewell;
  RunEnd end;
  try {
    if (runTarven(console, settings, farewell) != 0) {
      end.trapped = console.text(21, 26, 55) + " " + farewell;
    }
  } catch (const ui::ScriptExhausted&) {
    // The keys ran out; the run ends here as a user who stops typing.
  }
  end.keysTyped = keys.size() - console.pendingKeys();
  return end;
}

unsigned long fromEnvironment(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

TEST(KeyboardMonkey, RandomKeysOverEveryScreenLeaveSoundFiles) {
  const unsigned long seed = fromEnvironment("TARVEN_MONKEY_SEED", defaultSeed);
  const unsigned long keyCount = fromEnvironment("TARVEN_MONKEY_KEYS", defaultKeyCount);
  SCOPED_TRACE("monkey seed " + std::to_string(seed) + " (TARVEN_MONKEY_SEED=" + std::to_string(seed) +
               " replays it)");
  testing_support::TempFolder folder;
  store::createKeyedFiles(folder.path());
  Monkey monkey(seed);
  std::size_t typed = 0;
  for (int run = 1; typed < keyCount; ++run) {
    const RunEnd end = runOnce(folder.path(), monkey.keys(keysPerRun));
    typed += end.keysTyped;
    ASSERT_EQ(end.trapped, "") << "run " << run << " ended in the error trap";
    for (const store::KeyedFileLayout& layout : store::keyedFileLayouts) {
      const store::CheckReport report = store::checkKeyedFile(folder / std::string(layout.fileName), layout.description);
      ASSERT_TRUE(report.passed()) << layout.fileName << " after run " << run << ": " << report.fault;
    }
  }
}

}  // namespace
}  // namespace tarven
