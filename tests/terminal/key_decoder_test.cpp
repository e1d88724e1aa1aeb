/*
 * Feeds terminal bytes to a KeyDecoder and checks which keys come out. Each DecodeCase pairs
 * chunks of input with the expected keys, and one parameterised test runs them all, calling feed
 * and then pause for every chunk. The tables below group the cases by kind of input, and
 * decodeCaseName turns each case into a readable test name. A last test, outside the tables,
 * follows midSequence through the same order of feed and pause.
 */
#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace tarven::ui {
namespace {

// Bytes as they arrive, in chunks with a quiet moment after each one.
struct DecodeCase {
  // An empty chunk adds no bytes but still brings its pause, so {"\x1B", "", "4"} is Esc, two
  // quiet moments, then 4.
  std::vector<std::string> chunks;
  // The keys of all chunks in one row; which chunk gave which key is not checked.
  std::vector<Key> keys;
};

std::string visible(const std::vector<std::string>& chunks) {
  std::string text;
  for (const std::string& chunk : chunks) {
    // An empty chunk in the middle still shows: Esc, nothing, 4 prints as "ESC |  | 4".
    if (!text.empty()) text += " | ";
    // The byte must be unsigned: as a negative char, 0xC3 would print as FFFFFFC3 and be cut off
    // by the buffer.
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

// Keys are compared as this text, so a failure reads in words. The prefix keeps a character and a
// scan code of the same number apart, and "nothing" keeps an empty list from showing as a blank.
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (Key key : keys) {
    text += key.isExtended() ? "scan " + std::to_string(key.scan) : "char " + std::to_string(key.code);
    text += "; ";
  }
  return text.empty() ? "nothing" : text;
}

Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key ext(std::uint8_t scan) { return Key::extended(scan); }
const Key enter = Key::character(keycode::enter);
const Key backspace = Key::character(keycode::backspace);

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << visible(c.chunks); }

// A case's name: its bytes, "then" for each quiet moment between chunks, and
// the keys they give: EscBrA_gives_Up, EscO_then_A_gives_A.
std::string byteName(unsigned char byte) {
  // GoogleTest accepts only letters, digits and underscores in a test name, which is why
  // punctuation becomes words below. The unsigned parameter also keeps the value within what
  // isalnum allows.
  if (std::isalnum(byte)) return std::string(1, static_cast<char>(byte));
  switch (byte) {
    case 0x1B: return "Esc";
    case '[': return "Br";
    case '~': return "Tilde";
    case ';': return "Semi";
    case '\r': return "CR";
    case '\n': return "LF";
    case ' ': return "Space";
    case '\t': return "Tab";
    case '\b': return "BS";
    case 0x7F: return "DEL";
    case '.': return "Dot";
    case '$': return "Dollar";
    case '?': return "Question";
    // Control bytes and the bytes of UTF-8 characters end here: 0xC3 becomes xC3.
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      return hex;
    }
  }
}

std::string keyName(Key key) {
  if (!key.isExtended()) {
    // These three come before byteName, which would name them after their bytes instead. Other
    // codes are named as bytes, so code 130 gives x82.
    if (key.code == keycode::enter) return "Enter";
    if (key.code == keycode::backspace) return "BS";
    if (key.code == keycode::ctrlD) return "CtrlD";
    return byteName(key.code);
  }
  switch (key.scan) {
    case scan::f1: return "F1";
    case scan::f2: return "F2";
    case 67: return "F9";
    case 134: return "F12";
    case scan::f4: return "F4";
    case scan::f8: return "F8";
    case scan::f10: return "F10";
    case scan::home: return "Home";
    case scan::up: return "Up";
    case scan::pageUp: return "PgUp";
    case scan::keypadMinus: return "PadMinus";
    case scan::left: return "Left";
    case scan::keypad5: return "Pad5";
    case scan::right: return "Right";
    case scan::keypadPlus: return "PadPlus";
    case scan::end: return "End";
    case scan::down: return "Down";
    case scan::pageDown: return "PgDn";
    case scan::insert: return "Ins";
    case scan::del: return "Del";
    // The number keeps two scan codes without a name of their own from sharing one.
    default: return "Scan" + std::to_string(key.scan);
  }
}

// Names must differ within a suite, so two cases with the same chunks and keys cannot stand in one
// table. {"\x1B", "", "4"} becomes Esc_then__then_4_gives_F4.
std::string decodeCaseName(const testing::TestParamInfo<DecodeCase>& info) {
  std::string name;
  for (std::size_t i = 0; i < info.param.chunks.size(); ++i) {
    if (i > 0) name += "_then_";
    for (unsigned char byte : info.param.chunks[i]) name += byteName(byte);
  }
  name += "_gives_";
  if (info.param.keys.empty()) name += "nothing";
  for (std::size_t i = 0; i < info.param.keys.size(); ++i) name += (i > 0 ? "_" : "") + keyName(info.param.keys[i]);
  return name;
}

// The bytes fed chunk by chunk, with a quiet moment after each.
class KeyDecoding : public testing::TestWithParam<DecodeCase> {};

// The decoder is new for each case but kept across its chunks, so what one chunk leaves open can
// affect the next. Only keys returned by feed are collected.
TEST_P(KeyDecoding, GivesTheKeys) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& chunk : GetParam().chunks) {
    const std::vector<Key> decoded = decoder.feed(chunk);
    keys.insert(keys.end(), decoded.begin(), decoded.end());
    decoder.pause();
  }
  EXPECT_EQ(describe(keys), describe(GetParam().keys));
}


INSTANTIATE_TEST_SUITE_P(
    CharactersAndControlKeys, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"a"}, {ch('a')}},
      {{"12\r"}, {ch('1'), ch('2'), enter}},
      {{"\n"}, {enter}},
      {{"\x7F"}, {backspace}},
      {{"\b"}, {backspace}},
      {{"\x04"}, {Key::character(keycode::ctrlD)}},
      {{"\t~ "}, {ch('\t'), ch('~'), ch(' ')}},
      // NUL would pose as the start of an extended key.
      {{std::string(1, '\0')}, {}},
    }),
    decodeCaseName);

// A character of the code page comes as its code; any other that UTF-8
// sends as several bytes is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    MultiByteCharactersAreTheirCodePageCodes, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\xC3\xA9"}, {Key::character(130)}},                 // é
      {{"\xC3\x89"}, {Key::character(144)}},                 // É
      {{"\xC3\x91" "a"}, {Key::character(165), ch('a')}},     // Ñ
      {{"\xC2\xBD"}, {Key::character(171)}},                 // ½
      {{"\xE2\x98\xBA"}, {}},                   // ☺, which the code page shows for code 1
      {{"a\xE2\x82\xAC" "b"}, {ch('a'), ch('b')}},  // €
      {{"\xF0\x9F\x98\x80" "1"}, {ch('1')}},     // an emoji
      {{"\xE2\x82", "x"}, {ch('x')}},            // cut short
      {{"\xA9"}, {}},                            // a stray continuation byte
      {{"\xC3\x1B[A"}, {ext(scan::up)}},         // broken off by a key
    }),
    decodeCaseName);

// A case with several chunks lists one key per sequence, so \x1BOP, \x1B[11~ and \x1B[[A must each
// give F1 on their own.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeysOfTheTerminalFamilies, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\x1BOS"}, {ext(scan::f4)}},
      {{"\x1B[14~"}, {ext(scan::f4)}},
      {{"\x1B[[D"}, {ext(scan::f4)}},
      {{"\x1B[S"}, {ext(scan::f4)}},
      {{"\x1B[19~"}, {ext(scan::f8)}},
      {{"\x1B[21~"}, {ext(scan::f10)}},
      {{"\x1BOP", "\x1B[11~", "\x1B[[A"}, {ext(scan::f1), ext(scan::f1), ext(scan::f1)}},
      {{"\x1BOQ", "\x1B[12~", "\x1B[Q"}, {ext(scan::f2), ext(scan::f2), ext(scan::f2)}},
      {{"\x1B[20~"}, {ext(67)}},
      {{"\x1B[24~"}, {ext(134)}},
    }),
    decodeCaseName);

// Parameter 1 after the semicolon means no modifier, so \x1B[1;1A is plain Up, while \x1B[1;5A
// gives nothing in a later table. Two sequences in one chunk check that the first ends at its
// tilde without a pause.
INSTANTIATE_TEST_SUITE_P(
    CursorAndEditingKeysInBothModes, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\x1B[A", "\x1BOA"}, {ext(scan::up), ext(scan::up)}},
      {{"\x1B[B", "\x1BOB"}, {ext(scan::down), ext(scan::down)}},
      {{"\x1B[C", "\x1BOC"}, {ext(scan::right), ext(scan::right)}},
      {{"\x1B[D", "\x1BOD"}, {ext(scan::left), ext(scan::left)}},
      {{"\x1B[H", "\x1BOH", "\x1B[1~", "\x1B[7~"}, {ext(scan::home), ext(scan::home), ext(scan::home), ext(scan::home)}},
      {{"\x1B[F", "\x1BOF", "\x1B[4~", "\x1B[8~"}, {ext(scan::end), ext(scan::end), ext(scan::end), ext(scan::end)}},
      {{"\x1B[5~\x1B[6~"}, {ext(scan::pageUp), ext(scan::pageDown)}},
      {{"\x1B[2~\x1B[3~"}, {ext(scan::insert), ext(scan::del)}},
      {{"\x1B[1;1A"}, {ext(scan::up)}},
    }),
    decodeCaseName);

// After \x1BO the last letter is the key's character plus 0x40: q is 0x71 and gives 1 (0x31), M is
// 0x4D and gives CR (0x0D). Minus and plus follow the same sum but are expected as extended keys,
// not characters.
INSTANTIATE_TEST_SUITE_P(
    KeypadKeysWhereTheTerminalReportsThem, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\x1B[E", "\x1B[G", "\x1BOE"}, {ext(scan::keypad5), ext(scan::keypad5), ext(scan::keypad5)}},
      {{"\x1BOm\x1BOk"}, {ext(scan::keypadMinus), ext(scan::keypadPlus)}},
      {{"\x1BOM"}, {enter}},
      {{"\x1BOq\x1BOn\x1BOy"}, {ch('1'), ch('.'), ch('9')}},
    }),
    decodeCaseName);

// The x after a sequence shows where it ended: one byte too many swallowed and x is lost, one too
// few and a stray character appears. The forty digits check that an overlong parameter is still
// followed to its final A.
INSTANTIATE_TEST_SUITE_P(
    ModifiedAndUnknownSequencesGiveNothingAndSwallowNothingElse, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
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
    }),
    decodeCaseName);

// The literals are split because a hex escape takes every hex digit after it, so "\x1B1" would be
// a single escape. Unlike an open bracket sequence, a lone Esc outlasts pauses, even two of them.
INSTANTIATE_TEST_SUITE_P(
    EscapeWithADigitOfAFunctionKeyIsThatKey, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\x1B" "1"}, {ext(scan::f1)}},
      {{"\x1B", "2"}, {ext(scan::f2)}},
      {{"\x1B" "4"}, {ext(scan::f4)}},
      {{"\x1B" "8"}, {ext(scan::f8)}},
      {{"\x1B" "0"}, {ext(scan::f10)}},
      {{"\x1B", "0"}, {ext(scan::f10)}},
      {{"\x1B", "", "4"}, {ext(scan::f4)}},
    }),
    decodeCaseName);

// Only the Esc is lost, not the key after it. The digit 5 belongs here because it names no
// function key in this scheme, and a second Esc still opens a sequence of its own.
INSTANTIATE_TEST_SUITE_P(
    EscapeBeforeAnyOtherKeyIsDropped, KeyDecoding,
    testing::ValuesIn(std::vector<DecodeCase>{
      {{"\x1B"}, {}},
      {{"\x1B" "5"}, {ch('5')}},
      {{"\x1Bx"}, {ch('x')}},
      {{"\x1B", "x"}, {ch('x')}},
      {{"\x1B\r"}, {enter}},
      // Typed after a lone Esc, a bracket is only a bracket.
      {{"\x1B", "["}, {ch('[')}},
      {{"\x1B", "\x1B[A"}, {ext(scan::up)}},
      {{"\x1B\x1B[A"}, {ext(scan::up)}},
      {{"\x1B\xC3\xA9" "a"}, {Key::character(130), ch('a')}},
    }),
    decodeCaseName);

TEST(KeyDecoder, SaysWhenASequenceIsOpen) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.midSequence());
  decoder.feed("\x1B");
  EXPECT_TRUE(decoder.midSequence());
  decoder.pause();
  // The Esc is still remembered at this point, as the case {"\x1B", "2"} giving F2 shows;
  // midSequence just no longer reports it.
  EXPECT_FALSE(decoder.midSequence()) << "a lone Esc waits for a key, not for the terminal";
  // This Esc arrives while the earlier one is still held, and must open a sequence all the same.
  // The next pause gives up the unfinished \x1B[1.
  decoder.feed("\x1B[1");
  EXPECT_TRUE(decoder.midSequence());
  decoder.pause();
  EXPECT_FALSE(decoder.midSequence());
}

}  // namespace
}  // namespace tarven::ui
