#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarven::ui {
namespace {

// Bytes as they arrive, in chunks with a quiet moment after each one.
struct DecodeCase {
  std::vector<std::string> chunks;
  std::vector<Key> keys;
};

std::string visible(const std::vector<std::string>& chunks) {
  std::string text;
  for (const std::string& chunk : chunks) {
    if (!text.empty()) text += " | ";
    for (unsigned char byte : chunk) {
      if (byte == 0x1B) {
        text += "ESC";
      } else if (byte < 0x20 || byte >= 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
      } else {
        text += static_cast<char>(byte);
      }
    }
  }
  return text;
}

std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (Key key : keys) {
    text += key.isExtended() ? "scan " + std::to_string(key.scan) : "char " + std::to_string(key.code);
    text += "; ";
  }
  return text.empty() ? "nothing" : text;
}

void expectDecodes(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& test : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& chunk : test.chunks) {
      const std::vector<Key> decoded = decoder.feed(chunk);
      keys.insert(keys.end(), decoded.begin(), decoded.end());
      decoder.pause();
    }
    EXPECT_EQ(describe(keys), describe(test.keys)) << "bytes: " << visible(test.chunks);
  }
}

Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key ext(std::uint8_t scan) { return Key::extended(scan); }
const Key enter = Key::character(keycode::enter);
const Key backspace = Key::character(keycode::backspace);

TEST(KeyDecoder, CharactersAndControlKeys) {
  expectDecodes({
      {{"a"}, {ch('a')}},
      {{"12\r"}, {ch('1'), ch('2'), enter}},
      {{"\n"}, {enter}},
      {{"\x7F"}, {backspace}},
      {{"\b"}, {backspace}},
      {{"\x04"}, {Key::character(keycode::ctrlD)}},
      {{"\t~ "}, {ch('\t'), ch('~'), ch(' ')}},
      // NUL would pose as the start of an extended key.
      {{std::string(1, '\0')}, {}},
  });
}

TEST(KeyDecoder, MultiByteCharactersAreDroppedWhole) {
  expectDecodes({
      {{"\xC3\xA9"}, {}},                        // é
      {{"a\xE2\x82\xAC" "b"}, {ch('a'), ch('b')}},  // €
      {{"\xF0\x9F\x98\x80" "1"}, {ch('1')}},     // an emoji
      {{"\xE2\x82", "x"}, {ch('x')}},            // cut short
      {{"\xA9"}, {}},                            // a stray continuation byte
  });
}

TEST(KeyDecoder, FunctionKeysOfTheTerminalFamilies) {
  expectDecodes({
      {{"\x1BOS"}, {ext(scan::f4)}},
      {{"\x1B[14~"}, {ext(scan::f4)}},
      {{"\x1B[[D"}, {ext(scan::f4)}},
      {{"\x1B[S"}, {ext(scan::f4)}},
      {{"\x1B[19~"}, {ext(scan::f8)}},
      {{"\x1B[21~"}, {ext(scan::f10)}},
      {{"\x1BOP"}, {ext(59)}},
      {{"\x1B[20~"}, {ext(67)}},
      {{"\x1B[24~"}, {ext(134)}},
  });
}

TEST(KeyDecoder, CursorAndEditingKeysInBothModes) {
  expectDecodes({
      {{"\x1B[A", "\x1BOA"}, {ext(scan::up), ext(scan::up)}},
      {{"\x1B[B", "\x1BOB"}, {ext(scan::down), ext(scan::down)}},
      {{"\x1B[C", "\x1BOC"}, {ext(scan::right), ext(scan::right)}},
      {{"\x1B[D", "\x1BOD"}, {ext(scan::left), ext(scan::left)}},
      {{"\x1B[H", "\x1BOH", "\x1B[1~", "\x1B[7~"}, {ext(scan::home), ext(scan::home), ext(scan::home), ext(scan::home)}},
      {{"\x1B[F", "\x1BOF", "\x1B[4~", "\x1B[8~"}, {ext(scan::end), ext(scan::end), ext(scan::end), ext(scan::end)}},
      {{"\x1B[5~\x1B[6~"}, {ext(scan::pageUp), ext(scan::pageDown)}},
      {{"\x1B[2~\x1B[3~"}, {ext(scan::insert), ext(scan::del)}},
      {{"\x1B[1;1A"}, {ext(scan::up)}},
  });
}

TEST(KeyDecoder, KeypadKeysWhereTheTerminalReportsThem) {
  expectDecodes({
      {{"\x1B[E", "\x1B[G", "\x1BOE"}, {ext(scan::keypad5), ext(scan::keypad5), ext(scan::keypad5)}},
      {{"\x1BOm\x1BOk"}, {ext(scan::keypadMinus), ext(scan::keypadPlus)}},
      {{"\x1BOM"}, {enter}},
      {{"\x1BOq\x1BOn\x1BOy"}, {ch('1'), ch('.'), ch('9')}},
  });
}

TEST(KeyDecoder, ModifiedAndUnknownSequencesGiveNothingAndSwallowNothingElse) {
  expectDecodes({
      {{"\x1B[1;5A"}, {}},
      {{"\x1B[21;2~"}, {}},
      {{"\x1B[1;2P"}, {}},
      {{"\x1BO5A"}, {}},
      {{"\x1B[2$x"}, {ch('x')}},
      {{"\x1B[200~x"}, {ch('x')}},
      {{"\x1B[?1;2cx"}, {ch('x')}},
      {{"\x1B[Zx"}, {ch('x')}},
      {{"\x1B[" + std::string(40, '1') + "Ax"}, {ch('x')}},
      // A byte that cannot belong to a sequence ends it and counts alone.
      {{"\x1B[1\r"}, {enter}},
      // The rest of a sequence that never came.
      {{"\x1B[1", "x"}, {ch('x')}},
      {{"\x1BO", "A"}, {ch('A')}},
  });
}

TEST(KeyDecoder, EscapeWithFourEightOrZeroIsAFunctionKey) {
  expectDecodes({
      {{"\x1B" "4"}, {ext(scan::f4)}},
      {{"\x1B" "8"}, {ext(scan::f8)}},
      {{"\x1B" "0"}, {ext(scan::f10)}},
      {{"\x1B", "0"}, {ext(scan::f10)}},
      {{"\x1B", "", "4"}, {ext(scan::f4)}},
  });
}

TEST(KeyDecoder, EscapeBeforeAnyOtherKeyIsDropped) {
  expectDecodes({
      {{"\x1B"}, {}},
      {{"\x1B" "5"}, {ch('5')}},
      {{"\x1Bx"}, {ch('x')}},
      {{"\x1B", "x"}, {ch('x')}},
      {{"\x1B\r"}, {enter}},
      // Typed after a lone Esc, a bracket is only a bracket.
      {{"\x1B", "["}, {ch('[')}},
      {{"\x1B", "\x1B[A"}, {ext(scan::up)}},
      {{"\x1B\x1B[A"}, {ext(scan::up)}},
      {{"\x1B\xC3\xA9" "a"}, {ch('a')}},
  });
}

TEST(KeyDecoder, SaysWhenASequenceIsOpen) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.midSequence());
  decoder.feed("\x1B");
  EXPECT_TRUE(decoder.midSequence());
  decoder.pause();
  EXPECT_FALSE(decoder.midSequence()) << "a lone Esc waits for a key, not for the terminal";
  decoder.feed("\x1B[1");
  EXPECT_TRUE(decoder.midSequence());
  decoder.pause();
  EXPECT_FALSE(decoder.midSequence());
}

}  // namespace
}  // namespace tarven::ui
